#include "acquire/FrameDecoder.h"

#include "acquire/MultiSweep.h"
#include "acquire/SingleSweep.h"

namespace {

class CallGuard {
public:
    explicit CallGuard(bool &inCall) : m_inCall(inCall) { m_inCall = true; }
    ~CallGuard() { m_inCall = false; }
    CallGuard(const CallGuard &) = delete;
    CallGuard &operator=(const CallGuard &) = delete;

private:
    bool &m_inCall;
};

} // namespace

void FrameDecoder::singleSweep(ScopeState &state, DecoderHost &host)
{
    if (m_inCall)
        return;
    const CallGuard guard{m_inCall};
    acquire::SingleSweep plotter{state, host, m_frame, m_counters};
    acquire::runDecoderCall(state, host, m_frame, plotter, m_counters);
}

void FrameDecoder::multiSweep(ScopeState &state, DecoderHost &host, int n)
{
    if (m_inCall || (n != 2 && n != 5 && n != 10))
        return;
    const CallGuard guard{m_inCall};
    acquire::MultiSweep plotter{state, host, m_frame, m_counters, n};
    acquire::runDecoderCall(state, host, m_frame, plotter, m_counters);
}
