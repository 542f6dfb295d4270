#pragma once
// The text of the analysis window's readout: the cursors, the measurements
// of the sweep on show and the spectrum's strongest peak, one item a line,
// as the window shows it and as "Copy readout" puts it on the clipboard:
//
//   A 5.000 ms 2.40 V          time cursor A and the trace's voltage there
//   B 6.000 ms 4.80 V
//   ΔT 1.000 ms                B - A
//   1/ΔT 1.000 kHz
//   V1 1.00 V                  voltage cursors and V2 - V1
//   V2 4.00 V
//   ΔV 3.00 V
//   frequency 1.000 kHz        every quantity of analysis::measureAll, with
//   ...                        the flags of its reading: "(few samples)",
//                              "— (generator above fs/2)", "< one sample (20.00 μs)"
//   peak 1.000 kHz -10.2 dBV   strongest peak of the spectrum
//
// An unknown value reads "—" (U+2014); nothing reads "nan" or "inf".
// Pure functions; no state, callable from any thread.

#include "analysis/CursorReadout.h"
#include "analysis/FrequencyDomain.h"
#include "analysis/MeasurementSet.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace AnalysisReadout {

// A time of the time axis (in its unit) in seconds with an SI prefix:
// "5.000 ms", "-250.0 μs".
QString timeText(double axisValue, sweeps::TimeUnit unit);
// "2.40 V", or "—".
QString voltText(std::optional<double> volts);
// "1.000 kHz -10.2 dBV", or "—".
QString peakText(const std::optional<analysis::SpectrumPeak> &peak);

QStringList cursorLines(const analysis::CursorReadout &r, sweeps::TimeUnit unit);
// The three differences alone, as the panel's chart gives them beside its
// numbers: "ΔT 1.000 ms", "1/ΔT 1.000 kHz", "ΔV 3.00 V". ΔT and 1/ΔT read
// "—" unless both time cursors are placed, ΔV unless both voltage cursors are.
QStringList deltaLines(const analysis::CursorReadout &r, sweeps::TimeUnit unit, bool timesPlaced,
                       bool voltsPlaced);
QStringList measurementLines(const analysis::Reading &reading);
// "peak 1.000 kHz -10.2 dBV"; with the generator above half the sample rate
// the line is an alias and says so: "peak 5.000 kHz -3.3 dBV (generator
// above fs/2)".
QString peakLine(const std::optional<analysis::SpectrumPeak> &peak,
                 const SamplingContext &sampling);

} // namespace AnalysisReadout
