#pragma once
// What a response's curve says, in the words every view of it uses (the
// window's line under its plot, the command line's closing lines): the −3 dB
// frequencies, the slopes, the peak and a band's Q, each with the doubt its
// points leave, and "grid too coarse" where its points do not locate it.
//
// Only a run that measured its whole plan has a curve to speak of: with part
// of the plan measured, the passband's maximum, and so every −3 dB level,
// may lie among the points not measured, and none is given.
//
// Pure functions; no state; any thread.

#include "response/Gain.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace response {

// Frequency with its unit at a sensible resolution: "31 Hz", "1.81 kHz".
QString frequencyText(double hz);

// One item a feature: "−3 dB at 1.810 kHz ±0.3 %", "slope −19.9 ± 0.3
// dB/decade (3.16 kHz to 20 kHz)", "peak −0.01 dB at 2.000 kHz ±1.0 %, Q 5.01
// ±2.4 %"; a feature its points do not locate says "(grid too coarse:
// between 1.78 and 2.24 kHz)"; then how many points are not measured or
// only bounded. Empty without a feature and without such points.
QStringList curveSummary(const std::vector<ResponsePoint> &points);

// The duration line of a run: the points measured, those added to locate
// the curve, the time taken and, for a whole run, the least time of its
// points beside it; a partial one says "stopped after N of M points" and
// compares nothing with the plan.
QString durationSummary(std::size_t done, std::size_t planned, std::size_t total,
                        double elapsedSeconds, double minimumSeconds);

} // namespace response
