#pragma once
// The multi-sweep display, for time bases at which a sweep spans n times the
// time axis: each frame is cut into n windows (SweepWindows) and one window
// is shown, drawn from x = 0: the one holding the trigger sample, with its
// marker, or else the last one.

#include "acquire/FrameSync.h"
#include "acquire/SweepWindows.h"

#include <array>

namespace acquire {

class MultiSweep final : public SweepPlotter {
public:
    // n is 2, 5 or 10. All references must outlive the object, which lives
    // for one call: its window bounds start from the nominal ones each call.
    MultiSweep(ScopeState &state, DecoderHost &host, FrameInProgress &kept,
               DecoderCounters &counters, int n);

    // Nothing: the waveform is cleared window by window.
    void frameStart() override {}
    Flow continueFrame(const Continuation &frame) override;
    Flow frameInRead(const FrameInRead &frame) override;
    // A frame cut inside its last window left part of it on the chart,
    // drawing off: cleared. Cut earlier, it drew nothing and the chart keeps
    // the window on show.
    void frameGivenUp(std::int32_t sampleIndex) override;

private:
    static constexpr int kMaxWindows = 10;

    void startWindow();
    void appendWindow(int j, int from, int to, Read sweep);
    Flow windowShown(int j, bool honourStop, std::optional<int> trigger, Read sweep,
                     Read resumeRange);

    ScopeState &m_state;
    DecoderHost &m_host;
    FrameInProgress &m_kept;
    DecoderCounters &m_counters;
    SweepWindows m_windows;
    // Per window j (index j, 1-based): the first sample a continuation draws
    // and the last sample a frame found in the read draws.
    std::array<int, kMaxWindows + 1> m_drawFrom{};
    std::array<int, kMaxWindows + 1> m_drawTo{};
};

} // namespace acquire
