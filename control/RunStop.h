#pragma once
// Run/stop of acquisition: the mode a start sets. Header-only and free of Qt,
// so that the decoders' tests and fuzz target run the panel's own rule.
// Pure; callable from any thread.

#include "rules/VoltageRange.h"
#include "state/ScopeState.h"

// The mode a start of acquisition sets: kAcqModeNoTrigger when the trigger
// level (tenths of a volt) lies above the top of the range (fullScaleLevel),
// else kAcqModeTrigger. An unset range counts as 10 V.
inline char acqModeOnStart(int triggerLevel, int voltRange)
{
    return triggerLevel > fullScaleLevel(voltRange) ? kAcqModeNoTrigger : kAcqModeTrigger;
}
