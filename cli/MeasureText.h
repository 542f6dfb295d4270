#pragma once
// One row of measure: the panel's measurements of a sweep with the analysis
// window's RMS and rise/fall, told by the sampling as the box and the
// analysis window tell them, as a CSV row or a JSON line.
//
// Pure functions; callable from any thread.

#include "analysis/MeasurementSet.h"
#include "sweep/Sweep.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace cli {

// --every: no sweep was captured in the interval; the row has no values.
inline constexpr char kFlagNoNewSweep[] = "no new sweep";

struct MeasureRow {
    QDateTime when;
    // The sweep measured (its number in this run); nullopt for no sweep.
    std::optional<std::uint64_t> sweep;
    // Frequency (Hz), period (s), duty (%), max, min, p-p, mean, RMS (V),
    // rise and fall (s); nullopt where unknown.
    analysis::MeasurementValues values{};
    std::optional<double> sampleRateHz;
    QStringList flags;
};

// The measurements of all 500 samples of sweep, told by the sampling with
// the analysis window's rule and words (analysis::Reading::notes()): with
// the generator set above half the sample rate no frequency, period or duty
// can be right (they are unknown, flagged "generator above fs/2"); else a
// frequency with fewer than four samples a period is flagged "few samples";
// a rise or fall time shorter than one sample spacing is kept as measured
// (a bound, not a time) and flagged "rise < one sample", "fall < one sample".
MeasureRow measureRow(const sweeps::Sweep &sweep, std::uint64_t number, const QDateTime &when);
// A row of an interval without a new sweep, flagged "no new sweep".
MeasureRow noSweepRow(const QDateTime &when, const sweeps::CaptureSettings &settings);

// "time,sweep,frequency_hz,period_s,duty_percent,max_v,min_v,pp_v,mean_v,
// rms_v,rise_s,fall_s,sample_rate_hz,flags\n".
QByteArray measureCsvHeader();
// The row in the header's columns: the local time with its offset, numbers
// in plain notation, empty where unknown, the flags joined by "; ".
QByteArray measureCsvRow(const MeasureRow &row);
// {"time":"...","sweep":12,"frequency_hz":1000.0,...,"sample_rate_hz":25000,
//  "flags":["few samples"]}: the same fields, null where unknown, on one line.
QByteArray measureJsonLine(const MeasureRow &row);

} // namespace cli
