#pragma once
// The single-sweep display: each frame of a read is drawn in turn as 500
// points across the whole time axis; the last frame of the read, or the one
// at which acquisition stopped, stays on the chart.

#include "acquire/FrameSync.h"

namespace acquire {

class SingleSweep final : public SweepPlotter {
public:
    // All references must outlive the object, which lives for one call.
    SingleSweep(ScopeState &state, DecoderHost &host, FrameInProgress &kept,
                DecoderCounters &counters)
        : m_state(state)
        , m_host(host)
        , m_kept(kept)
        , m_counters(counters)
    {
    }

    // Drawing off, waveform cleared, pending events run.
    void frameStart() override;
    // Appends the rest of the frame, shows it, then the stop checks.
    Flow continueFrame(const Continuation &frame) override;
    // Appends what the read holds; a whole sweep is shown and checked.
    Flow frameInRead(const FrameInRead &frame) override;
    // A frame cut inside its samples left them on the chart, drawing off: cleared.
    void frameGivenUp(std::int32_t sampleIndex) override;

private:
    void appendSamples(Read sweep, int from, int to);
    Flow sweepShown(Read sweep, std::optional<int> trigger, Read resumeRange);

    ScopeState &m_state;
    DecoderHost &m_host;
    FrameInProgress &m_kept;
    DecoderCounters &m_counters;
};

} // namespace acquire
