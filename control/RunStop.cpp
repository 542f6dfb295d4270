/*
 * Chooses the acquisition mode at start; a level exactly at full scale still selects
 * kAcqModeTrigger.
 */
#include "control/RunStop.h"

#include "display/VoltageRange.h"

char acqModeOnStart(int triggerLevel, int voltRange)
{
    return triggerLevel > fullScaleLevel(voltRange) ? kAcqModeNoTrigger : kAcqModeTrigger;
}
