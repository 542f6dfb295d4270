#pragma once
// Saving what the chart shows, while running or held: the sweep on show as
// CSV, the chart as a PNG at the screen's pixel density, the chart image on
// the clipboard. Failures throw std::runtime_error with the reason; the
// window's error report shows it.

#include <QString>

class ChartView;

namespace ChartExport {

// Writes the waveform's points as plotted (time in the axis's unit, volts).
void saveSweepCsv(const ChartView &chart, const QString &path);
// Writes the chart as drawn on screen, at the screen's pixel density.
void saveImagePng(ChartView &chart, const QString &path);
// Puts the chart image on the clipboard.
void copyImage(ChartView &chart);

} // namespace ChartExport
