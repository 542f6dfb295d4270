/*
 * Runs the shared decoder call with a plotter built afresh each time; the frame in progress,
 * counters and re-entry flag outlive it and serve both methods.
 */
#include "acquire/FrameDecoder.h"

#include "acquire/MultiSweep.h"
#include "acquire/SingleSweep.h"
#include "state/ScopeGuard.h"

void FrameDecoder::singleSweep(ScopeState &state, DecoderHost &host)
{
    // A nested call, started by a handler inside a host call, could overwrite m_frame while the
    // outer one still draws from it.
    if (m_inCall)
        return;
    const ScopeGuard guard{m_inCall};
    acquire::SingleSweep plotter{state, host, m_frame, m_counters};
    acquire::runDecoderCall(state, host, m_frame, plotter, m_counters);
}

void FrameDecoder::multiSweep(ScopeState &state, DecoderHost &host, int n)
{
    if (m_inCall || (n != 2 && n != 5 && n != 10))
        return;
    const ScopeGuard guard{m_inCall};
    acquire::MultiSweep plotter{state, host, m_frame, m_counters, n};
    acquire::runDecoderCall(state, host, m_frame, plotter, m_counters);
}
