/*
 * Gives the mean spacing of a trace's points in seconds, from its end points and the axis unit's
 * factor.
 */
#include "analysis/SweepUnits.h"

#include <cmath>

namespace analysis {

double secondsPerAxisUnit(bool micro) { return micro ? 1e-6 : 1e-3; }

std::optional<double> pointSpacingSeconds(const QList<QPointF> &points, bool micro)
{
    if (points.size() < 2)
        return std::nullopt;
    const double first = points.front().x();
    const double last = points.back().x();
    // For x = 0, 0.04, 0.08 ms: 0.08 / 2 * 1e-3 = 4e-5 s.
    const double spacing = (last - first) / double(points.size() - 1) * secondsPerAxisUnit(micro);
    if (!std::isfinite(spacing) || !(spacing > 0.0))
        return std::nullopt;
    return spacing;
}

} // namespace analysis
