#include "acquire/MultiSweep.h"

#include <algorithm>

namespace acquire {

MultiSweep::MultiSweep(ScopeState &state, DecoderHost &host, FrameInProgress &kept,
                       DecoderCounters &counters, int n)
    : m_state(state)
    , m_host(host)
    , m_kept(kept)
    , m_counters(counters)
    , m_windows(std::clamp(n, 1, kMaxWindows))
{
    for (int j = 1; j <= m_windows.count(); ++j) {
        m_drawFrom[static_cast<std::size_t>(j)] = m_windows.first(j);
        m_drawTo[static_cast<std::size_t>(j)] = m_windows.last(j);
    }
}

void MultiSweep::startWindow()
{
    m_host.suspendDrawing();
    m_host.waveClear();
    m_host.processEvents();
}

void MultiSweep::appendWindow(int j, int from, int to, Read sweep)
{
    const int start = m_windows.first(j);
    const int end = std::min(to, static_cast<int>(sweep.size()) - 1);
    for (int i = from; i <= end; ++i)
        m_host.waveAppend(sampleTime(i - start, m_state.TimeScale),
                          sampleVolts(sweep[static_cast<std::size_t>(i)]));
}

// Window j has been drawn through its last sample: show it, honour a stop
// request, and stop at a trigger when the window is alone on the chart (in
// normal trigger mode: mark it and go on).
Flow MultiSweep::windowShown(int j, bool honourStop, std::optional<int> trigger, Read sweep,
                             Read resumeRange)
{
    m_host.resumeDrawing();
    m_host.processEvents();
    if (honourStop && stopRequestCheck(m_state, m_host) == Flow::End)
        return Flow::End;
    if (!trigger || *trigger >= kTriggerNone || m_host.waveCount() != m_windows.width())
        return Flow::Go;
    const auto triggerSample = static_cast<std::size_t>(*trigger);
    if (triggerSample >= sweep.size())
        return Flow::Go;
    return triggerStop(m_state, m_host,
                       sampleTime(*trigger - m_windows.first(j), m_state.TimeScale),
                       sampleVolts(sweep[triggerSample]), resumeRange, m_counters);
}

Flow MultiSweep::continueFrame(const Continuation &frame)
{
    const Read sweep = m_kept.samples();
    const int n = m_windows.count();
    const int first = frame.first;
    for (int j = 1; j <= m_windows.holding(first); ++j)
        m_drawFrom[static_cast<std::size_t>(j)] = first;
    const int triggerSample = frame.triggerIndex;
    bool drawn = false;
    for (int j = 1; j <= n; ++j) {
        const int from = m_drawFrom[static_cast<std::size_t>(j)];
        if (drawn && !m_windows.contains(j, triggerSample) && j != n)
            continue;
        // The first window drawn goes on from what the previous call drew of
        // it. When that is the last window and nothing of it was drawn before,
        // no later window would clear the chart: it is cleared here, or the
        // chart would keep growing by a window per frame cut just before it.
        const bool lastWindowAfresh = j == n && !drawn && from <= m_windows.first(j);
        // A chart left by the other display (the time base changed while a
        // stop was pending) may hold up to a whole sweep: it is cleared rather
        // than grown past 500 points.
        const bool overfull =
            !drawn && m_host.waveCount() + (m_windows.last(j) - from + 1) > kSampleCount;
        if (drawn || lastWindowAfresh || overfull)
            startWindow();
        if (from <= m_windows.last(j)) {
            appendWindow(j, from, m_windows.last(j), sweep);
            drawn = true;
        }
        if (from <= m_windows.first(j)
            && windowShown(j, m_state.SyncSeen == kSyncSeen, triggerSample, sweep,
                           frame.resumeRange)
                == Flow::End)
            return Flow::End;
    }
    m_state.SampleIndex = kNoFrameInProgress;
    return Flow::Go;
}

void MultiSweep::frameGivenUp(std::int32_t sampleIndex)
{
    if (sampleIndex >= m_windows.first(m_windows.count()))
        m_host.waveClear();
}

Flow MultiSweep::frameInRead(const FrameInRead &frame)
{
    const Read sweep = frame.samples;
    const int n = m_windows.count();
    const int last = static_cast<int>(sweep.size()) - 1;
    for (int j = m_windows.holding(last); j <= n; ++j)
        m_drawTo[static_cast<std::size_t>(j)] = last;
    const std::optional<int> triggerSample = frame.triggerIndex;
    for (int j = 1; j <= n; ++j) {
        const int start = m_windows.first(j);
        const int to = m_drawTo[static_cast<std::size_t>(j)];
        const bool holdsTrigger = triggerSample && start <= *triggerSample && *triggerSample <= to;
        if (!holdsTrigger && j != n)
            continue;
        if (start <= to) {
            startWindow();
            appendWindow(j, start, to, sweep);
        }
        if (to == m_windows.last(j)
            && windowShown(j, true, triggerSample, sweep, frame.resumeRange) == Flow::End)
            return Flow::End;
    }
    m_state.SampleIndex = m_drawTo[static_cast<std::size_t>(n)];
    m_kept.keep(sweep);
    return Flow::Go;
}

} // namespace acquire
