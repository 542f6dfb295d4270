#pragma once
// The measurements of the sweeps over time, for the trend (a strip chart of
// one measurement over minutes to hours: a data logger for signals slower
// than the slowest time base).
//
// Each sweep adds the values statistics take (Reading::counted(): flagged
// values left out) at its time. Up to kMaxPoints points each point is one
// sweep, so the trend's points are the log's rows. When the trend is full,
// every two neighbouring points merge into one (the mean of their values,
// their least and greatest value, the middle of their times): the trend
// keeps its whole span at half the resolution, and later points gather as
// many sweeps each as the merged ones hold. Memory stays bounded however
// long it runs.
//
// Pure data; user-interface thread (no locking).

#include "analysis/MeasurementSet.h"

#include <array>
#include <optional>
#include <vector>

namespace analysis {

class MeasurementTrend {
public:
    static constexpr std::size_t kMaxPoints = 4096;

    // One point of the trend: the sweeps merged into it.
    struct Point {
        double firstSeconds = 0; // since the trend's first sweep
        double lastSeconds = 0;
        int sweeps = 0;
        // Per quantity: the sum, count, least and greatest of the values taken.
        std::array<double, kQuantityCount> sum{};
        std::array<int, kQuantityCount> count{};
        std::array<double, kQuantityCount> lo{};
        std::array<double, kQuantityCount> hi{};

        double seconds() const { return (firstSeconds + lastSeconds) / 2; }
        // The mean of q over the point's sweeps; nullopt where none had one.
        std::optional<double> mean(Quantity q) const;
        std::optional<double> least(Quantity q) const;
        std::optional<double> greatest(Quantity q) const;
    };

    // Adds one sweep's values (nullopt: not taken) captured at `seconds` of
    // a monotonic clock. A time before the last one counts as the last one.
    void add(double seconds, const MeasurementValues &values);
    void clear();

    const std::vector<Point> &points() const { return m_points; }
    // Sweeps a new point gathers: 1 until the trend was first halved.
    int sweepsPerPoint() const { return m_perPoint; }
    // Sweeps taken since the last clear.
    long long sweeps() const { return m_sweeps; }

private:
    void halve();

    std::vector<Point> m_points;
    std::optional<double> m_start;
    double m_lastSeconds = 0;
    int m_perPoint = 1;
    long long m_sweeps = 0;
};

} // namespace analysis
