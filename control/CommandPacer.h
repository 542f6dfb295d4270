#pragma once
// When the next settings command may leave. The board never sees two
// commands closer than the time base's tick (300 ms; 500 ms at 100 and
// 200 μs/div): a change made sooner waits, and every change made while it
// waits goes out merged into that one command (the scope state's
// SettingsDirty is the merge: it says only that the settings shown differ
// from those sent).
//
// Plain logic on a millisecond clock the caller passes in; no timers.
// Any thread, one owner.

#include <cstdint>
#include <optional>

class CommandPacer {
public:
    // A command left at nowMs.
    void sent(std::int64_t nowMs) { m_lastMs = nowMs; }
    // No command has left on this line yet (a new line, a board found again).
    void forget() { m_lastMs.reset(); }

    // Whether a command may leave at nowMs, commands spacingMs apart.
    bool mayLeave(std::int64_t nowMs, int spacingMs) const { return waitMs(nowMs, spacingMs) == 0; }
    // How long until it may, 0 when it may now.
    std::int64_t waitMs(std::int64_t nowMs, int spacingMs) const
    {
        if (!m_lastMs)
            return 0;
        const std::int64_t due = *m_lastMs + spacingMs;
        return due > nowMs ? due - nowMs : 0;
    }
    std::optional<std::int64_t> lastMs() const { return m_lastMs; }

private:
    std::optional<std::int64_t> m_lastMs;
};
