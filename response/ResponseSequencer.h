#pragma once
// The run of a frequency-response plan: a state machine that has its host
// apply each point's settings, takes the sweeps captured with them, measures
// the point from the plan's number of sweeps, records it and moves on.
//
// It never blocks, holds no timer and reads no clock: every call that
// concerns time is given the time (seconds on any one monotonic clock), so
// the host drives it with the sweep feed and a timer of its own, and tests
// with a fake clock.
//
// A sweep counts for the point under way only when it was published after
// the point's command (its number above the one applyPoint returned) and was
// captured with the point's settings (generator frequency and duty, trigger
// level, time-base code and sample spacing); every other sweep is passed
// over. A frame captured before a point's command therefore never counts for
// it.
//
// A point that does not get all its sweeps within kPointTimeoutFactor times
// its least time plus kPointTimeoutSlackSeconds (checked by poll()) is
// applied once more, keeping the sweeps it has; if it times out again it is
// measured from the sweeps it got ("fewer-sweeps"), or, with none, recorded
// as not measured ("no-sweep"), and the run goes on: a step is never
// dropped without a mark.
//
// Once the plan's points are measured, the run locates what a coarse grid
// leaves uncertain: while a −3 dB frequency, or the peak of a band, lies
// between points too far apart (ResponseCurve's nextRefinement), one more
// point is measured there, up to kMaxRefinementPoints, within the plan's
// span. These follow the plan's points in the order measured.
//
// However a run ends (the last point, stop(), lineLost()), the host is told
// once to restore the panel's own settings, then that the run finished. The
// points measured so far are kept; a point whose sweeps were still being
// collected is not recorded.
//
// User-interface thread (or any one thread). Host calls may re-enter
// (stop() from pointMeasured, a sweep delivered while a point is applied):
// a sweep taken while a point is being applied is passed over.

#include "response/Gain.h"
#include "response/ResponsePlan.h"
#include "sweep/Sweep.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace response {

inline constexpr double kPointTimeoutFactor = 4.0;
inline constexpr double kPointTimeoutSlackSeconds = 2.0;
inline constexpr int kPointAttempts = 2;
inline constexpr int kMaxRefinementPoints = 16;

enum class RunEnd { Completed, Stopped, LineLost };

// What the sequencer needs of the panel (and of whoever shows the run).
class ResponseHost {
public:
    virtual ~ResponseHost() = default;
    // Sets the panel's generator to the point's frequency and duty, its time
    // base to the point's row and its trigger level and edge to the point's
    // (a level that never triggers), and has its settings command sent in
    // the model's own framing (now or at its next tick). Returns the number
    // of the last sweep published so far (sweeps::SweepFeed::count()).
    virtual std::uint64_t applyPoint(const PlannedPoint &point) = 0;
    // Puts back the settings the panel had before the run and sends them
    // while the line is up. Called once when a run ends, however it ends.
    virtual void restore() = 0;
    // A point recorded (measured, or marked not measured); index in the plan.
    virtual void pointRecorded(std::size_t index, const ResponsePoint &point)
    {
        (void)index;
        (void)point;
    }
    // The run ended; called after restore().
    virtual void finished(RunEnd end) { (void)end; }
};

struct Progress {
    std::size_t pointsDone = 0;
    std::size_t pointsTotal = 0;   // the plan's and those added so far
    std::size_t pointsPlanned = 0; // the plan's own
    double elapsedSeconds = 0;
    double minimumSeconds = 0; // the least time of pointsTotal's points
    // Every point of the plan measured (or marked): the curve is the whole
    // span's, and the time taken may be set beside the least time.
    bool whole() const { return pointsDone >= pointsPlanned && pointsPlanned > 0; }
    // The least time of the points left, at the pace measured so far (the
    // time taken over the least time of the points done; 1 before the first).
    double estimatedLeftSeconds = 0;
};

class ResponseSequencer {
public:
    explicit ResponseSequencer(ResponseHost &host);

    // Starts a run of plan: applies its first point. Gains are taken against
    // calibration, or against the ideal square wave without one. Returns
    // false, doing nothing, while a run is under way or for an empty plan.
    bool start(const Plan &plan, std::optional<Calibration> calibration, double nowSeconds);
    // A sweep as captured (the sweep feed's `captured`).
    void takeSweep(const sweeps::Sweep &sweep, double nowSeconds);
    // Lets a point that waits too long be applied again or marked.
    void poll(double nowSeconds);
    // Ends the run at the user's word. Nothing when no run is under way.
    void stop(double nowSeconds);
    // The line to the instrument went (unplug): ends the run.
    void lineLost(double nowSeconds);

    bool running() const { return m_running; }
    // How the last run ended; nullopt before one ended and while one runs.
    std::optional<RunEnd> end() const { return m_end; }
    // The plan, with the points added to locate corners and peaks after its own.
    const Plan &plan() const { return m_plan; }
    const std::vector<ResponsePoint> &points() const { return m_points; }
    Progress progress(double nowSeconds) const;
    // Sweeps passed over in this run: published before their point's
    // command or captured with other settings.
    int sweepsPassedOver() const { return m_passedOver; }

private:
    void beginPoint(double now);
    void recordPoint(const ResponsePoint &point, double now);
    void finish(RunEnd end, double now);
    bool matches(const sweeps::Sweep &sweep) const;
    // The point under way measured from the sweeps collected for it.
    ResponsePoint measuredPoint() const;

    ResponseHost &m_host;
    Plan m_plan;
    std::optional<Calibration> m_calibration;
    std::vector<ResponsePoint> m_points;
    std::vector<sweeps::Sweep> m_collected;
    std::size_t m_index = 0;
    std::size_t m_planned = 0;
    std::int32_t m_spanFromHz = 0;
    std::int32_t m_spanToHz = 0;
    std::uint64_t m_publishedBefore = 0;
    bool m_running = false;
    bool m_applying = false;
    int m_attempt = 0;
    int m_passedOver = 0;
    double m_startTime = 0;
    double m_deadline = 0;
    double m_lastDoneTime = 0;
    double m_minimumDone = 0;
    std::optional<double> m_endTime;
    std::optional<RunEnd> m_end;
};

} // namespace response
