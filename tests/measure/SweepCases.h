#pragma once
// The table of synthetic sweeps for the measurement test: square waves of
// several frequencies and duties at every time base and model, less than two
// periods, noisy levels, a trace above the 5 V axis, sines, flat lines, a
// part of a sweep and uneven spacing; each with what it must measure.
//
// Tolerances. A crossing's time is interpolated between the two points on
// either side of the mid level, so it is off the true edge by a share of one
// sample spacing dt: with clean square levels it lands in the middle, within
// dt / 2; noise of k steps on levels L apart moves it by up to k / L of dt
// more; on a sine of slope s steps per sample, noise may pick a neighbouring
// crossing up to k / s samples away. With e the error of one crossing in
// spacings, the period, pooled over at least P = floor(span on show / T) - 1
// whole periods of each direction, is within 2 e dt / P. The duty adds one
// crossing error per edge to the high time: it is within
// 100 (dt + period error) / T percentage points. Max and min are within the
// noise; the mean of the points is compared with the wave's own mean over the
// time sampled, within the bounds given with the cases.

inline constexpr double kNotKnown = -1.0;

// What a sweep must measure; kNotKnown where the value must be absent.
struct SweepExpected {
    double frequencyHz = kNotKnown;
    double periodTolerance = 0.0; // in the axis unit
    double dutyPercent = kNotKnown;
    double dutyTolerance = 0.0; // percentage points
    double maxV = 0.0;
    double minV = 0.0;
    double voltTolerance = 0.0;
    double meanV = 0.0;
    double meanTolerance = 0.0;
};

// Adds the rows to the current Qt Test table, whose columns are
// points (QList<QPointF>), unit (sweeps::TimeUnit) and expected (SweepExpected).
void addSweepCases();
