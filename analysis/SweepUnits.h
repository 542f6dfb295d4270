#pragma once
// The time axis's unit and the spacing of a sweep's points in seconds.
//
// Pure functions; no state, callable from any thread.

#include <QList>
#include <QPointF>

#include <optional>

namespace analysis {

// Seconds per unit of the time axis: 1e-6 when micro (the axis counts
// microseconds), 1e-3 otherwise (milliseconds).
double secondsPerAxisUnit(bool micro);

// The mean spacing of the points in seconds: the span from the first to the
// last point over (count - 1). nullopt for fewer than 2 points, a coordinate
// of the first or last point that is not finite, or a span that is not > 0.
std::optional<double> pointSpacingSeconds(const QList<QPointF> &points, bool micro);

} // namespace analysis
