#pragma once
// The trigger level as the panel shows it beside the slider. Apart from the
// range arithmetic of VoltageRange.h, which stays free of Qt for the
// decoders' fuzz target. Pure; callable from any thread.

#include <QString>

// The level in force: "3.5 V" within the range; "off" above 10 V, where
// nothing can trigger; between the top of the 5 V range and 10 V (levels
// 51..55) "5.5 V (above)": no line is drawn, yet a signal above it still
// triggers; "—" while the range is unset.
QString levelText(int triggerLevel, int voltRange);
