#pragma once
// The time-base table: for each of the seven time bases, the code the
// instrument is sent, the time a sweep of 500 samples spans, the time axis's
// maximum and unit caption, and the acquisition timer's period. Where the
// instrument's model matters, a model below 2 (none identified) and a model
// of 2 or more have their own values.
//
// Pure functions of their arguments; no state, callable from any thread.

#include "sweep/Sweep.h"

#include <QString>

#include <array>
#include <cstdint>

struct ScopeState;

// The seven time-base buttons, in table order (fastest first).
enum class TimeBase { Us100, Us200, Us500, Ms1, Ms2, Ms5, Ms10 };
inline constexpr int kTimeBaseCount = 7;

// Unit captions of the time axis. The mu of the microsecond caption is
// U+03BC (Greek small letter mu), not the micro sign U+00B5: the tick's
// decoder choice compares the caption with this text exactly.
extern const QString kCaptionMicro; // "時間(μs)"
extern const QString kCaptionMilli; // "時間(ms)"

struct TimeBaseRow {
    char code;              // time-base code '0'..'4' for the settings command
    std::int32_t timeScale; // time a sweep of 500 samples spans, in the axis unit
    double axisMax;         // time-axis maximum: 20 divisions, in the axis unit
    QString caption;        // unit caption of the time axis
    sweeps::TimeUnit unit;  // the time axis's unit, which the caption names
    int timerMs;            // acquisition timer period in milliseconds
};

// The row of time base tb for that instrument model (below 2, or 2 or more).
// tb must be one of the seven enumerators.
TimeBaseRow timeBaseRow(TimeBase tb, int deviceModel);

// The time-base code rule. checked holds the checked states of the seven
// buttons in table order; the buttons are tested in that order and each
// checked one sets its row's code, so with the one checked button of the
// radio group the result is that button's code. With none checked the
// result is current.
char timeBaseCodeRule(const std::array<bool, kTimeBaseCount> &checked, int deviceModel,
                      char current);

// The settings a sweep is captured with once `state`'s settings command has
// gone out with time base tb applied (its axis, unit and time scale): the
// time-base code, model, time scale, range (an unset range counts as 10 V),
// generator and trigger of the state, the unit and axis of tb's row.
sweeps::CaptureSettings captureSettings(TimeBase tb, const ScopeState &state);
