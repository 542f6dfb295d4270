#pragma once
// Under "Keep running on trigger" each triggered frame is taken as it comes.
// A board may instead wait to be re-armed after a triggered frame: when the
// line has been silent for longer than two frames' time after one, the
// settings command goes out again (as the single-shot path's re-arm sends
// it). One re-arm per triggered frame: a board that answers no re-arm is not
// sent one command after another. The frame passed over after a command
// counts as triggered (it is not looked into): a board that holds after it
// is re-armed too. Silence is of the line: bytes of a frame still coming
// are no silence, and the line is judged only after what waits was read.
//
// Plain logic on a millisecond clock the caller passes in. One owner.

#include <cstdint>

class SilenceRearm {
public:
    // A whole frame arrived at nowMs, triggered or not.
    void frame(bool triggered, std::int64_t nowMs)
    {
        m_lastHeardMs = nowMs;
        m_afterTrigger = triggered;
    }
    // What a read at nowMs brought: bytes or none, and the decoder's count
    // of frames passed over after a command (a new one is a frame heard).
    void afterRead(bool bytesCame, std::uint64_t framesPassedOver, std::int64_t nowMs)
    {
        if (bytesCame)
            m_lastHeardMs = nowMs;
        if (framesPassedOver != m_passedOver) {
            m_passedOver = framesPassedOver;
            frame(true, nowMs);
        }
    }
    // Whether the line has been silent after a triggered frame for longer
    // than two frames of frameMs each.
    bool due(std::int64_t nowMs, std::int64_t frameMs) const
    {
        return m_afterTrigger && nowMs - m_lastHeardMs > 2 * frameMs;
    }
    // Under keepRunning, when due: the re-arm is under way (the caller
    // marks the settings for sending; they leave under the spacing rule)
    // and counted. Returns whether it is.
    bool rearmNow(bool keepRunning, std::int64_t nowMs, std::int64_t frameMs)
    {
        if (!keepRunning || !due(nowMs, frameMs))
            return false;
        m_afterTrigger = false;
        m_rearmPending = true;
        ++m_count;
        return true;
    }
    // A settings command left at nowMs: a frame it waits for is counted from
    // here, and no re-arm is owed until a triggered frame comes again.
    // Returns whether it was the re-arm (the command repeats the settings in
    // force, unless the user changed one meanwhile).
    bool commandSent(std::int64_t nowMs)
    {
        m_lastHeardMs = nowMs;
        m_afterTrigger = false;
        const bool rearm = m_rearmPending;
        m_rearmPending = false;
        return rearm;
    }
    // Re-arms since the owner was made.
    std::uint64_t count() const { return m_count; }

private:
    std::int64_t m_lastHeardMs = 0;
    bool m_afterTrigger = false;
    bool m_rearmPending = false;
    std::uint64_t m_passedOver = 0;
    std::uint64_t m_count = 0;
};
