#pragma once
// Tick marks of a plot axis at round values (steps of 1, 2 or 5 times a
// power of ten) and their labels in plain notation, at any zoom.
//
// Pure functions; no state, callable from any thread.

#include <QString>

#include <vector>

struct AxisTicks {
    double step = 0;            // distance between ticks; 0 when there are none
    int decimals = 0;           // decimals every label of this step needs
    std::vector<double> values; // ascending, within [lo, hi]
};

// Ticks for the visible range [lo, hi] with about `wanted` intervals (at
// least 2): the step is the 1-2-5 value nearest to (hi - lo) / wanted from
// above, or a finer one where that leaves fewer than two ticks in the range.
// A range that is empty, reversed or not finite has no ticks.
AxisTicks niceTicks(double lo, double hi, int wanted);

// The label of a tick: the value with the step's decimals, '.' as decimal
// point, never an exponent, "0" rather than "-0".
QString tickText(double value, int decimals);
