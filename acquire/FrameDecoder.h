#pragma once
// The two frame decoders the acquisition tick calls. Each call reads every
// byte waiting through the host, finds and completes frames, draws their
// sweeps and stops at triggers, changing the scope state in place.
//
// Runs on the user-interface thread. Host calls may run other handlers
// (processEvents, setToggleChecked): the decoders read the scope state afresh
// after them. A call that starts while another call of the same decoder is
// running inside a host call does nothing and reads nothing. Bad input never
// throws and is never read past its end; an error thrown by the host (a
// closed port) leaves the call where it stands.

#include "acquire/DecoderHost.h"
#include "acquire/FrameSync.h"
#include "state/ScopeState.h"

class FrameDecoder {
public:
    // SerialRxData: every frame of the read drawn as a whole sweep.
    void singleSweep(ScopeState &state, DecoderHost &host);
    // SerialRxData1: each frame shown as one of n windows; n is 2, 5 or 10,
    // any other n makes the call do nothing.
    void multiSweep(ScopeState &state, DecoderHost &host, int n);

    // What the decoders did with the bytes they read, since construction.
    const acquire::DecoderCounters &counters() const { return m_counters; }

private:
    // Samples of the frame that SampleIndex says is in progress.
    acquire::FrameInProgress m_frame;
    acquire::DecoderCounters m_counters;
    bool m_inCall = false;
};
