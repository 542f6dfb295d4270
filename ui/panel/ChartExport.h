#pragma once
// Saving the sweep and the chart, while running or held: the last sweep
// captured as CSV (all its samples, from the sweep feed, not read back out
// of the chart), the chart as a PNG at the screen's pixel density, the chart
// image on the clipboard. Failures throw std::runtime_error with the
// reason; the window's error report shows it.

#include <QString>

class ChartView;
namespace sweeps {
class SweepFeed;
}

namespace ChartExport {

// Writes the last sweep captured: its 500 samples, time from its first
// sample in its own unit, volts, after a line with its sample period and
// trigger (analysis::sweepCsv). No sweep yet: an error that says so.
void saveSweepCsv(const sweeps::SweepFeed &feed, const QString &path);
// Writes the chart as drawn on screen, at the screen's pixel density.
void saveImagePng(ChartView &chart, const QString &path);
// Puts the chart image on the clipboard.
void copyImage(ChartView &chart);

} // namespace ChartExport
