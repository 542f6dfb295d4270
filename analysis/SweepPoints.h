#pragma once
// A captured sweep as the analysis window plots and measures it: its 500
// samples as points (time in the sweep's unit, volts), from its first
// sample or aligned on its trigger, and the grid on which aligned sweeps
// are averaged.
//
// Pure functions; no state, callable from any thread.

#include "sweep/Sweep.h"

#include <QList>
#include <QPointF>

namespace analysis {

// Every sample of the sweep: x = time(i) + offset (the sweep's unit), y =
// volts(i). offset is 0 for a sweep drawn from its first sample, or
// Sweep::alignmentOffset for one aligned on its trigger.
QList<QPointF> sweepPoints(const sweeps::Sweep &sweep, double offset = 0.0);

// The points of a triggered sweep aligned on its trigger at `pretrigger` of
// the time axis, on a grid that every sweep of the same settings shares:
// 2 × 500 - 1 slots, slot k at pretrigger × axisMax + (k - 499) sample
// spacings, so that the trigger sample always falls in slot 499. A slot the
// sweep does not cover holds NaN (the averager leaves it out). Empty for a
// sweep that did not trigger.
QList<QPointF> alignedGrid(const sweeps::Sweep &sweep, double pretrigger);

// Where the points of sweeps with these settings can lie on the time axis,
// in its unit: [0, time of 500 samples] from the first sample, or either
// side of the trigger's place when aligned.
struct TimeSpan {
    double lo = 0;
    double hi = 0;
};
TimeSpan recordSpan(const sweeps::CaptureSettings &settings, std::optional<double> pretrigger);

} // namespace analysis
