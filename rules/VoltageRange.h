#pragma once
// Voltage range and trigger-level arithmetic. The range (VoltRange, full
// scale in volts, 10 or 5) sets how a position of the trigger-level track bar
// (0..110) becomes a trigger level in tenths of a volt, and where the top of
// the range lies in the same unit. Integer arithmetic with truncating
// division throughout, as the front panel has always computed it.
//
// A range that is not set yet (VoltRange 0, before the first time base is
// applied) or has any value but 5 counts as 10 V, so nothing here divides by
// zero. Pure functions; callable from any thread.

#include <optional>

// Span of the trigger-level track bar.
inline constexpr int kTrackBarMin = 0;
inline constexpr int kTrackBarMax = 110;

// Positions of the track bar per step of the level: 10 div VoltRange, that is
// 1 at 10 V and 2 at 5 V.
inline int rangeDivisor(int voltRange)
{
    // 10 div VoltRange; anything but 5 counts as 10 V.
    return voltRange == 5 ? 2 : 1;
}

// The top of the range in tenths of a volt: 100 div rangeDivisor, that is
// 100 at 10 V and 50 at 5 V. A level above it has no trigger line.
inline int fullScaleLevel(int voltRange) { return 100 / rangeDivisor(voltRange); }

// The track bar's new position when 10 V is chosen: a position up to 100 is
// halved (truncating), one of 101..110 is left as it is.
int positionFor10V(int position);

// The track bar's new position when 5 V is chosen: the position doubled,
// limited to the track bar's span 0..110.
int positionFor5V(int position);

// The trigger level for a track-bar position: position div rangeDivisor.
int levelFromPosition(int position, int voltRange);

// Height of the trigger line in volts (level / 10, in floating point) when
// the level lies within the range (at most fullScaleLevel); no line above it.
std::optional<double> triggerLineVolts(int triggerLevel, int voltRange);

// The track-bar position that puts the level at volts (rounded to a tenth of
// a volt) in the range, within 0 and the top of the range: where a drag of
// the trigger-level line on the chart leaves the slider.
int positionForVolts(double volts, int voltRange);


// The track-bar position for a level typed in volts, rounded to a tenth of a
// volt (the slider's step in both ranges) and kept within the track bar's
// span: the top of the field is the slider's top (11.0 V at 10 V, 5.5 V at
// 5 V, both above the range). A value that is not a number is 0.
int positionForTypedVolts(double volts, int voltRange);

// The level at the slider's top in volts: 11.0 at 10 V, 5.5 at 5 V.
double trackBarTopVolts(int voltRange);

// Whether the level lies above the 10 V range, where no sweep triggers: the
// settings command's "trigger off".
inline bool isTriggerOff(int triggerLevel) { return triggerLevel > 100; }
