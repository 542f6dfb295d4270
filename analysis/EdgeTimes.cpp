#include "analysis/EdgeTimes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace analysis {

namespace {

constexpr double kLowFraction = 0.1;
constexpr double kHighFraction = 0.9;

bool finite(const QPointF &p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// The x where the segment from a to b passes level (values already mirrored
// for a falling edge); va != vb.
double crossingX(const QPointF &a, double va, const QPointF &b, double vb, double level)
{
    return a.x() + (level - va) * (b.x() - a.x()) / (vb - va);
}

// A falling edge is a rising edge of the mirrored trace: v = -y.
std::optional<double> edgeTime(const QList<QPointF> &points, bool rising)
{
    std::vector<QPointF> pts;
    pts.reserve(std::size_t(points.size()));
    std::copy_if(points.begin(), points.end(), std::back_inserter(pts), finite);
    if (pts.size() < 2)
        return std::nullopt;

    const auto [lowest, highest] = std::minmax_element(
        pts.begin(), pts.end(), [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); });
    const double base = lowest->y();
    const double top = highest->y();
    const double span = top - base;
    if (span < kFlatPeakToPeakV)
        return std::nullopt;

    const double sign = rising ? 1.0 : -1.0;
    const double startLevel = rising ? base + kLowFraction * span : -(base + kHighFraction * span);
    const double endLevel = rising ? base + kHighFraction * span : -(base + kLowFraction * span);
    auto value = [&](std::size_t i) { return sign * pts[i].y(); };

    std::size_t lastStart = pts.size(); // last point at or beyond the start level
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const double v = value(i);
        if (v <= startLevel) {
            lastStart = i;
        } else if (v >= endLevel && lastStart < pts.size()) {
            // Every point between lastStart and i lies between the two levels.
            const std::size_t a = lastStart;
            const double from = crossingX(pts[a], value(a), pts[a + 1], value(a + 1), startLevel);
            const double to = crossingX(pts[i - 1], value(i - 1), pts[i], v, endLevel);
            return to - from;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<double> riseTime(const QList<QPointF> &points) { return edgeTime(points, true); }

std::optional<double> fallTime(const QList<QPointF> &points) { return edgeTime(points, false); }

std::optional<double> rmsVolts(const QList<QPointF> &points)
{
    double sumOfSquares = 0.0;
    std::size_t n = 0;
    for (const QPointF &p : points) {
        if (finite(p)) {
            sumOfSquares += p.y() * p.y();
            ++n;
        }
    }
    if (n == 0)
        return std::nullopt;
    return std::sqrt(sumOfSquares / double(n));
}

} // namespace analysis
