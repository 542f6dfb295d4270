#pragma once
// Who runs a frequency-response run on the instrument, as the window that
// asks for it and shows it sees it: the panel starts and stops the run, owns
// its sequencer and its clock, and knows the model found. The window learns
// of each point and of the run's end through its own slots, connected by the
// panel that made it.
// User-interface thread only.

#include "response/Gain.h"
#include "response/ResponsePlan.h"
#include "response/ResponseSequencer.h"

#include <optional>

namespace response {

class ResponseRunner {
public:
    // The model of the instrument found (0: none), for the plan's limits.
    virtual int runnerDeviceModel() const = 0;
    // Starts a run; false, doing nothing, while a run is on, the line is
    // down or a search runs.
    virtual bool startResponse(const Plan &plan, std::optional<Calibration> calibration) = 0;
    virtual void stopResponse() = 0;
    virtual const ResponseSequencer &responseRun() const = 0;
    // Seconds on the run's monotonic clock.
    virtual double responseNow() const = 0;

protected:
    ~ResponseRunner() = default;
};

} // namespace response
