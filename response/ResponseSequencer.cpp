/*
 * Moves a run forward one planned point at a time, driven by incoming sweeps and by timeouts.
 * beginPoint applies the settings and arms a deadline; takeSweep collects matching sweeps until
 * there are enough, and poll steps in when they don't come. Both paths end in recordPoint, which
 * starts the next point, appends a refinement point or finishes the run. Host calls can re-enter,
 * so m_running is tested again after applyPoint and pointRecorded.
 */
#include "response/ResponseSequencer.h"

#include "response/ResponseCurve.h"
#include "response/ToneFit.h"

#include <algorithm>
#include <cmath>

namespace response {

ResponseSequencer::ResponseSequencer(ResponseHost &host)
    : m_host(host)
{
}

bool ResponseSequencer::start(const Plan &plan, std::optional<Calibration> calibration,
                              double nowSeconds)
{
    if (m_running || plan.points.empty())
        return false;
    m_plan = plan;
    // Kept apart from the plan's size, which grows as refinement points are appended.
    m_planned = plan.points.size();
    m_spanFromHz = plan.points.front().frequencyHz;
    m_spanToHz = plan.points.back().frequencyHz;
    m_calibration = std::move(calibration);
    m_points.clear();
    m_collected.clear();
    m_index = 0;
    m_passedOver = 0;
    // Must be set before beginPoint, which takes a false value after applyPoint to mean that the
    // host ended the run.
    m_running = true;
    m_startTime = nowSeconds;
    m_lastDoneTime = nowSeconds;
    m_minimumDone = 0;
    m_endTime.reset();
    m_end.reset();
    m_attempt = 0;
    beginPoint(nowSeconds);
    return true;
}

// Also used for the second attempt: m_collected is left alone, so sweeps from the first attempt
// still count.
void ResponseSequencer::beginPoint(double now)
{
    const PlannedPoint &point = m_plan.points[m_index];
    ++m_attempt;
    m_applying = true;
    const std::uint64_t before = m_host.applyPoint(point);
    m_applying = false;
    if (!m_running)
        return; // the host ended the run meanwhile
    m_publishedBefore = before;
    // With a least time of 0.5 s the point gets 4 × 0.5 + 2 = 4 s for this attempt.
    m_deadline = now + kPointTimeoutFactor * point.minimum.total() + kPointTimeoutSlackSeconds;
}

bool ResponseSequencer::matches(const sweeps::Sweep &sweep) const
{
    const PlannedPoint &p = m_plan.points[m_index];
    const sweeps::CaptureSettings &s = sweep.settings;
    // Settings compare exactly, but the spacing is a computed double and needs a tolerance.
    return sweep.number > m_publishedBefore && s.genFrequency == p.frequencyHz
        && s.genDuty == p.dutyPercent && s.triggerLevel == p.triggerLevel
        && s.timeBaseCode == p.timeBaseCode
        && std::abs(s.samplePeriodSeconds() - p.samplePeriodSeconds) < 1e-12;
}

void ResponseSequencer::takeSweep(const sweeps::Sweep &sweep, double nowSeconds)
{
    if (!m_running)
        return;
    if (m_applying || !matches(sweep)) {
        ++m_passedOver;
        return;
    }
    m_collected.push_back(sweep);
    if (static_cast<int>(m_collected.size()) < m_plan.sweepsPerPoint)
        return;
    recordPoint(measuredPoint(), nowSeconds);
}

ResponsePoint ResponseSequencer::measuredPoint() const
{
    const PlannedPoint &p = m_plan.points[m_index];
    const PointMeasurement measured = measureSweeps(m_collected, p.frequencyHz);
    ResponsePoint point = gainPoint(p.frequencyHz, measured, p.fewSamples, m_calibration);
    // Only the timeout path in poll gets here short of sweeps; takeSweep waits for the full
    // number.
    if (static_cast<int>(m_collected.size()) < m_plan.sweepsPerPoint)
        point.flags |= kFewerSweeps;
    return point;
}

void ResponseSequencer::poll(double nowSeconds)
{
    if (!m_running || m_applying || nowSeconds < m_deadline)
        return;
    // m_attempt is 1 at the first timeout, so the point is applied again; at the second it is 2
    // and the point is recorded with what there is.
    if (m_attempt < kPointAttempts) {
        beginPoint(nowSeconds);
        return;
    }
    const PlannedPoint &p = m_plan.points[m_index];
    recordPoint(m_collected.empty() ? missingPoint(p.frequencyHz, p.fewSamples) : measuredPoint(),
                nowSeconds);
}

void ResponseSequencer::recordPoint(const ResponsePoint &point, double now)
{
    m_points.push_back(point);
    // Read before m_index moves on, so the least time added belongs to the point just recorded.
    m_minimumDone += m_plan.points[m_index].minimum.total();
    m_lastDoneTime = now;
    m_collected.clear();
    const std::size_t index = m_index++;
    m_attempt = 0;
    m_host.pointRecorded(index, point);
    if (!m_running)
        return; // stopped from pointRecorded
    if (m_index == m_plan.points.size()) {
        // A plan of 28 points can grow to 44; after that the run completes even if a corner is
        // still loosely located.
        const std::optional<std::int32_t> more =
            m_plan.points.size() < m_planned + kMaxRefinementPoints
            ? nextRefinement(m_points, m_spanFromHz, m_spanToHz)
            : std::nullopt;
        if (!more) {
            finish(RunEnd::Completed, now);
            return;
        }
        // extraPoint takes the frame in flight from the plan's last point, here the one just
        // measured.
        m_plan.points.push_back(extraPoint(m_plan, *more));
    }
    beginPoint(now);
}

void ResponseSequencer::stop(double nowSeconds)
{
    if (m_running)
        finish(RunEnd::Stopped, nowSeconds);
}

void ResponseSequencer::lineLost(double nowSeconds)
{
    if (m_running)
        finish(RunEnd::LineLost, nowSeconds);
}

void ResponseSequencer::finish(RunEnd end, double now)
{
    // Cleared before the host is called, so a stop or lineLost from within restore does nothing
    // and the run ends once.
    m_running = false;
    m_applying = false;
    m_collected.clear();
    m_end = end;
    m_endTime = now;
    m_host.restore();
    m_host.finished(end);
}

Progress ResponseSequencer::progress(double nowSeconds) const
{
    Progress p;
    p.pointsDone = m_points.size();
    p.pointsTotal = m_plan.points.size();
    p.pointsPlanned = m_planned;
    p.minimumSeconds = m_plan.minimumSeconds();
    // After the end the clock is frozen at the end time, so elapsed time stops growing.
    const double now = m_endTime.value_or(nowSeconds);
    p.elapsedSeconds = now - m_startTime;
    if (!m_running)
        return p;
    double left = 0;
    for (std::size_t i = m_points.size(); i < m_plan.points.size(); ++i)
        left += m_plan.points[i].minimum.total();
    const double pace = m_minimumDone > 0 ? (m_lastDoneTime - m_startTime) / m_minimumDone : 1.0;
    // If points worth 2 s took 3 s, the pace is 1.5; 4 s of least time left then gives 6 s, less
    // the time since the last point was recorded. A point that overruns would make this negative,
    // hence the floor at zero.
    p.estimatedLeftSeconds = std::max(0.0, left * pace - (now - m_lastDoneTime));
    return p;
}

} // namespace response
