#include "acquire/SingleSweep.h"

namespace acquire {

void SingleSweep::appendSamples(Read sweep, int from, int to)
{
    const int end = std::min(to, static_cast<int>(sweep.size()) - 1);
    for (int i = from; i <= end; ++i)
        m_host.waveAppend(sampleTime(i, m_state.TimeScale),
                          sampleVolts(sweep[static_cast<std::size_t>(i)]));
}

// The sweep has all its 500 points on the chart: a trigger below 500 stops
// (in normal trigger mode it is marked and the read goes on).
Flow SingleSweep::sweepShown(Read sweep, std::optional<int> trigger, Read resumeRange)
{
    if (!trigger || *trigger >= kTriggerNone || m_host.waveCount() != kSampleCount)
        return Flow::Go;
    const auto triggerSample = static_cast<std::size_t>(*trigger);
    if (triggerSample >= sweep.size())
        return Flow::Go;
    return triggerStop(m_state, m_host, sampleTime(*trigger, m_state.TimeScale),
                       sampleVolts(sweep[triggerSample]), resumeRange, m_counters);
}

void SingleSweep::frameStart()
{
    m_host.suspendDrawing();
    m_host.waveClear();
    m_host.processEvents();
}

Flow SingleSweep::continueFrame(const Continuation &frame)
{
    const Read sweep = m_kept.samples();
    // The chart holds the frame's first samples from the previous call, unless
    // the time base changed while a stop was pending and another display drew
    // in between: then those samples are drawn again from the kept frame.
    if (m_host.waveCount() != frame.first) {
        m_host.suspendDrawing();
        m_host.waveClear();
        appendSamples(sweep, 0, frame.first - 1);
    }
    appendSamples(sweep, frame.first, kLastSample);
    m_host.resumeDrawing();
    if (m_state.SyncSeen == kSyncSeen && stopRequestCheck(m_state, m_host) == Flow::End)
        return Flow::End;
    if (sweepShown(sweep, frame.triggerIndex, frame.resumeRange) == Flow::End)
        return Flow::End;
    m_state.SampleIndex = kNoFrameInProgress;
    m_state.SyncSeen = kSyncSeen;
    return Flow::Go;
}

void SingleSweep::frameGivenUp(std::int32_t sampleIndex)
{
    if (sampleIndex >= 0)
        m_host.waveClear();
}

Flow SingleSweep::frameInRead(const FrameInRead &frame)
{
    const Read sweep = frame.samples;
    const int last = static_cast<int>(sweep.size()) - 1;
    appendSamples(sweep, 0, last);
    if (last == kLastSample) {
        m_host.resumeDrawing();
        m_host.processEvents();
        if (stopRequestCheck(m_state, m_host) == Flow::End)
            return Flow::End;
        if (sweepShown(sweep, frame.triggerIndex, frame.resumeRange) == Flow::End)
            return Flow::End;
    }
    m_state.SampleIndex = last;
    m_state.SyncSeen = kSyncSeen;
    m_kept.keep(sweep);
    return Flow::Go;
}

} // namespace acquire
