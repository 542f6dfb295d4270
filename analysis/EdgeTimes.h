#pragma once
// Rise and fall time of a sweep's edges, and its RMS voltage.
//
// Pure functions of the points; no state, callable from any thread. Points
// with a coordinate that is not finite are left out; x must increase.

#include <QList>
#include <QPointF>

#include <optional>

namespace analysis {

// A trace whose p-p is below this is flat: it has no edges (five steps of the
// instrument, as the panel's measurements judge it).
inline constexpr double kFlatPeakToPeakV = 0.2;

// 10–90 % rise and fall time of the first full edge of each kind.
// Levels from the sweep's min and max (top/base = max/min); interpolated crossings.
// A full rising edge starts at the last point at or below the 10 % level
// before the trace first reaches the 90 % level; an edge already under way
// at the first point is not full. The time runs from the 10 % crossing to the
// 90 % crossing, each interpolated linearly between the points around it.
// nullopt for a flat trace (p-p < 0.2 V), no full edge, fewer than 2 points.
// Result in the time axis's unit.
std::optional<double> riseTime(const QList<QPointF> &points);
std::optional<double> fallTime(const QList<QPointF> &points);

// RMS of the points' voltages (plain, all points); nullopt for no points.
std::optional<double> rmsVolts(const QList<QPointF> &points);

} // namespace analysis
