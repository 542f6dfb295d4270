/*
 * Collects sweeps into time-ordered points, coarsening the whole trend when it is full. add()
 * turns a sweep into a one-sweep point, then merges it into the last point or appends it. halve()
 * joins neighbours and doubles the sweeps per point, so old and new points keep the same weight.
 */
#include "analysis/MeasurementTrend.h"

#include <algorithm>
#include <cmath>

namespace analysis {

namespace {

// Expects `from` to follow `into` in time: the first time stays and only the last one moves.
void merge(MeasurementTrend::Point &into, const MeasurementTrend::Point &from)
{
    into.lastSeconds = from.lastSeconds;
    into.sweeps += from.sweeps;
    for (std::size_t q = 0; q < std::size_t(kQuantityCount); ++q) {
        if (from.count[q] == 0)
            continue;
        // With a count of 0 the stored bounds are placeholder zeros, which must not enter the
        // minimum or maximum.
        into.lo[q] = into.count[q] ? std::min(into.lo[q], from.lo[q]) : from.lo[q];
        into.hi[q] = into.count[q] ? std::max(into.hi[q], from.hi[q]) : from.hi[q];
        into.sum[q] += from.sum[q];
        into.count[q] += from.count[q];
    }
}

} // namespace

std::optional<double> MeasurementTrend::Point::mean(Quantity q) const
{
    const auto i = std::size_t(q);
    if (count[i] == 0)
        return std::nullopt;
    return sum[i] / count[i];
}

std::optional<double> MeasurementTrend::Point::least(Quantity q) const
{
    const auto i = std::size_t(q);
    return count[i] ? std::optional<double>(lo[i]) : std::nullopt;
}

std::optional<double> MeasurementTrend::Point::greatest(Quantity q) const
{
    const auto i = std::size_t(q);
    return count[i] ? std::optional<double>(hi[i]) : std::nullopt;
}

void MeasurementTrend::add(double at, const MeasurementValues &values)
{
    if (!m_start)
        m_start = at;
    const double seconds = std::max(m_lastSeconds, at - *m_start);
    m_lastSeconds = seconds;
    ++m_sweeps;

    Point sweep;
    sweep.firstSeconds = sweep.lastSeconds = seconds;
    sweep.sweeps = 1;
    for (std::size_t q = 0; q < std::size_t(kQuantityCount); ++q) {
        if (!values[q] || !std::isfinite(*values[q]))
            continue;
        sweep.sum[q] = sweep.lo[q] = sweep.hi[q] = *values[q];
        sweep.count[q] = 1;
    }
    if (!m_points.empty() && m_points.back().sweeps < m_perPoint) {
        merge(m_points.back(), sweep);
        return;
    }
    // Reached only when the last point is full. 4096 points of one sweep become 2048 of two, and
    // this sweep opens the next point.
    if (m_points.size() == kMaxPoints)
        halve();
    m_points.push_back(sweep);
}

void MeasurementTrend::halve()
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_points.size(); i += 2) {
        Point p = m_points[i];
        if (i + 1 < m_points.size())
            merge(p, m_points[i + 1]);
        // Compacts in place: kept never passes i, so no unread point is overwritten.
        m_points[kept++] = p;
    }
    m_points.resize(kept);
    m_perPoint *= 2;
}

void MeasurementTrend::clear()
{
    m_points.clear();
    m_start.reset();
    m_lastSeconds = 0;
    m_perPoint = 1;
    m_sweeps = 0;
}

} // namespace analysis
