#pragma once
// Statistics of measured quantities over the sweeps since a reset: current,
// min, max, mean, standard deviation and how many values were taken.
//
// Constant memory and time per sweep (Welford's running mean and sum of
// squared deviations, stable over millions of sweeps). User-interface thread.

#include "analysis/MeasurementSet.h"

#include <array>
#include <optional>

namespace analysis {

// Statistics of one quantity over sweeps (Welford).
class RunningStats {
public:
    void reset();
    // nullopt counts as a sweep without a value: not in stats. A value that
    // is not finite counts the same.
    void add(std::optional<double> v);
    std::optional<double> current() const; // the last value added (nullopt if last was unknown)
    std::optional<double> min() const, max() const, mean() const; // nullopt before any value
    std::optional<double> stddev() const; // population; nullopt below 2 values
    long long count() const;              // values taken (known ones)

private:
    std::optional<double> m_current;
    long long m_count = 0;
    double m_min = 0.0;
    double m_max = 0.0;
    double m_mean = 0.0;
    double m_squares = 0.0; // sum of squared deviations from the mean
};

// The statistics of every quantity at once.
class MeasurementStats {
public:
    void reset();
    void add(const MeasurementValues &v);
    const RunningStats &of(Quantity q) const;
    long long sweeps() const; // sweeps added since reset

private:
    std::array<RunningStats, kQuantityCount> m_stats;
    long long m_sweeps = 0;
};

} // namespace analysis
