#pragma once
// Run/stop of acquisition: the acquisition modes and the mode a start sets.
// Pure functions; callable from any thread.

// Acquisition modes (ScopeState::AcqMode).
inline constexpr char kAcqModeStop = 'X';      // stop requested; the decoders honour it
inline constexpr char kAcqModeNoTrigger = '%'; // trigger level above the range
inline constexpr char kAcqModeTrigger = 'T';   // trigger level within the range

// The mode a start of acquisition sets: '%' when the trigger level (tenths of
// a volt) lies above the top of the range (fullScaleLevel), else 'T'. An
// unset range counts as 10 V.
char acqModeOnStart(int triggerLevel, int voltRange);
