/*
 * Places two time and two voltage cursors on a plot and reads a trace at the time cursors. When
 * the axes change, times are rescaled to the new unit before the range test, and values that fall
 * off return to their starting places. The readout interpolates the trace at each time cursor,
 * then derives the differences and the inverse time.
 */
#include "analysis/CursorReadout.h"

#include <cmath>

namespace analysis {

CursorPlaces firstCursorPlaces(double timeMax, double voltMax)
{
    return {timeMax / 4, timeMax * 3 / 4, voltMax / 4, voltMax * 3 / 4};
}

CursorPlaces keptCursorPlaces(const CursorPlaces &c, sweeps::TimeUnit from, sweeps::TimeUnit to,
                              double timeMax, double voltMax)
{
    const double toNewUnit = sweeps::secondsPerUnit(from) / sweeps::secondsPerUnit(to);
    const CursorPlaces first = firstCursorPlaces(timeMax, voltMax);
    const auto kept = [](double v, double max, double place) {
        // NaN fails both comparisons, so it too falls back to the first place.
        return v >= 0 && v <= max ? v : place;
    };
    return {kept(c.timeA * toNewUnit, timeMax, first.timeA),
            kept(c.timeB * toNewUnit, timeMax, first.timeB), kept(c.voltA, voltMax, first.voltA),
            kept(c.voltB, voltMax, first.voltB)};
}

std::optional<double> voltageAt(const QList<QPointF> &points, double t)
{
    if (!std::isfinite(t))
        return std::nullopt;
    const QPointF *before = nullptr;
    for (const QPointF &p : points) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            continue;
        if (p.x() == t)
            return p.y();
        // Between (1, 2) and (3, 6), t = 2 gives 2 + 1 * 4 / 2 = 4.
        if (before && before->x() < t && t < p.x())
            return before->y() + (t - before->x()) * (p.y() - before->y()) / (p.x() - before->x());
        // As x increases, no later point can enclose t; this also ends the search when t precedes
        // the first finite point.
        if (p.x() > t)
            return std::nullopt;
        before = &p;
    }
    return std::nullopt;
}

CursorReadout readCursors(const QList<QPointF> &points, sweeps::TimeUnit unit, double timeA,
                          double timeB, double voltA, double voltB)
{
    CursorReadout r;
    r.timeA = timeA;
    r.timeB = timeB;
    r.voltsAtA = voltageAt(points, timeA);
    r.voltsAtB = voltageAt(points, timeB);
    r.deltaT = timeB - timeA;
    const double seconds = std::abs(r.deltaT) * sweeps::secondsPerUnit(unit);
    const double inverse = 1.0 / seconds;
    // A tiny positive time can still overflow the inverse, so both are tested.
    if (std::isfinite(seconds) && seconds > 0.0 && std::isfinite(inverse))
        r.inverseDeltaTHz = inverse;
    r.voltA = voltA;
    r.voltB = voltB;
    r.deltaV = voltB - voltA;
    return r;
}

} // namespace analysis
