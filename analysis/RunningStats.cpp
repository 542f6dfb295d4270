/*
 * Updates statistics one value at a time without storing the values. MeasurementStats feeds each
 * slot of a sweep to its own RunningStats, missing values included, so that current() reflects the
 * latest sweep.
 */
#include "analysis/RunningStats.h"

#include <algorithm>
#include <cmath>

namespace analysis {

void RunningStats::reset() { *this = RunningStats(); }

void RunningStats::add(std::optional<double> v)
{
    if (!v || !std::isfinite(*v)) {
        // Only the current value is cleared; the accumulated statistics stay as they were.
        m_current.reset();
        return;
    }
    const double x = *v;
    m_current = x;
    ++m_count;
    if (m_count == 1) {
        m_min = m_max = m_mean = x;
        m_squares = 0.0;
        return;
    }
    m_min = std::min(m_min, x);
    m_max = std::max(m_max, x);
    // delta uses the old mean and the second factor below the new one, so the order matters. For 2
    // then 4: delta 2, mean 3, squares 2 * 1 = 2, deviation sqrt(2 / 2) = 1.
    const double delta = x - m_mean;
    m_mean += delta / double(m_count);
    m_squares += delta * (x - m_mean);
}

std::optional<double> RunningStats::current() const { return m_current; }

std::optional<double> RunningStats::min() const
{
    return m_count > 0 ? std::optional(m_min) : std::nullopt;
}

std::optional<double> RunningStats::max() const
{
    return m_count > 0 ? std::optional(m_max) : std::nullopt;
}

std::optional<double> RunningStats::mean() const
{
    return m_count > 0 ? std::optional(m_mean) : std::nullopt;
}

std::optional<double> RunningStats::stddev() const
{
    if (m_count < 2)
        return std::nullopt;
    const double deviation = std::sqrt(std::max(0.0, m_squares) / double(m_count));
    if (!std::isfinite(deviation))
        return std::nullopt;
    return deviation;
}

long long RunningStats::count() const { return m_count; }

void MeasurementStats::reset()
{
    for (RunningStats &s : m_stats)
        s.reset();
    m_sweeps = 0;
}

void MeasurementStats::add(const MeasurementValues &v)
{
    for (std::size_t i = 0; i < m_stats.size(); ++i)
        m_stats[i].add(v[i]);
    // Counts sweeps without values too, so it can exceed the count of a single quantity.
    ++m_sweeps;
}

const RunningStats &MeasurementStats::of(Quantity q) const { return m_stats[std::size_t(q)]; }

long long MeasurementStats::sweeps() const { return m_sweeps; }

} // namespace analysis
