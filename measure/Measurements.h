#pragma once
// Automatic measurements of the sweep on show, and the lines of text that the
// measurement box of the chart shows for them.
//
// Pure functions of their arguments; no state, callable from any thread.
//
// How the values are found:
// - max, min, p-p and mean come from every point given, including points the
//   chart does not draw because they lie above the voltage axis. The mean is
//   the plain average of the points (a sweep's samples are evenly spaced),
//   not of whole periods only: it is the mean of what is on show.
// - The mid level is (max + min) / 2. The trace crosses it upwards once it
//   rises above mid + 15 % of p-p after having been below mid - 15 % of p-p,
//   and downwards the other way round; noise smaller than that band makes no
//   crossing. The time of a crossing is interpolated linearly between the two
//   points on either side of the mid level.
// - A trace whose p-p is below 0.2 V (five steps of the instrument) is flat:
//   it has no frequency, period or duty.
// - The period is the mean distance between consecutive crossings of the same
//   direction, rising and falling pooled, over every whole period on show. It
//   needs at least two crossings of one direction. The crossings must also be
//   regular: if any distance between consecutive crossings of one direction
//   differs from the period by more than two point spacings (the widest gap
//   between neighbouring points) plus 10 % of the period, the trace is noise
//   rather than a wave, and frequency, period and duty are unknown.
// - Duty is the share of time above the mid level over whole periods, from
//   the first to the last crossing of one direction (rising when there are
//   two rising crossings, else falling). It is reported only for a square-ish
//   trace, one with at least 80 % of its points within 25 % of p-p of the
//   maximum or of the minimum (a sine has about 67 %), and only when a period
//   spans at least 20 point spacings, so that the edges, each known to within
//   a spacing, put it off by at most 5 percentage points.

#include "sweep/Sweep.h"

#include <QList>
#include <QPointF>
#include <QStringList>

#include <optional>

// Why a duty is unknown though the period is known.
enum class DutyGap {
    None,       // the duty is known, or so is nothing of the period
    FewSamples, // a period spans fewer than 20 point spacings
    NotSquare,  // the trace is not square-ish
};

struct SweepMeasurements {
    std::optional<double> frequencyHz;      // unknown: flat, irregular or under two crossings
    std::optional<double> periodInAxisUnit; // known exactly when frequencyHz is
    std::optional<double> dutyPercent;      // 0 to 100; unknown also when not square-ish
    std::optional<double> maxV, minV, peakToPeakV, meanV; // unknown only for no points
    // Point spacings in a period (the widest spacing), known with the period:
    // what the duty's edges resolve.
    std::optional<double> spacingsPerPeriod;
    DutyGap dutyGap = DutyGap::None;
};

// A duty as the samples resolve it: to one decimal where a sample is under
// 1 % of the period; else to whole percent followed by what one sample is
// of the period, rounded, as the edges are each known to a sample:
// "50.0 %", "48 % ±4 %". Without the spacings, to one decimal.
QString dutyText(double percent, std::optional<double> spacingsPerPeriod);

// points: the sweep on show as plotted, in order: x in the time axis's unit,
// increasing; y in volts. They need not start at 0 nor be evenly spaced.
// Points with a coordinate that is not finite are left out.
// unit: the time axis's unit; it converts the period into a frequency.
SweepMeasurements measureSweep(const QList<QPointF> &points, sweeps::TimeUnit unit);

// The seven lines of the measurement box, always in this order:
// "f 1.000 kHz", "T 1.000 ms", "duty 50.0 %", "max 4.80 V", "min 0.20 V",
// "p-p 4.60 V", "mean 2.50 V". An unknown value shows as "—" (U+2014), as in
// "f —"; an unknown duty of a known period says why: "duty — (few samples)"
// (a period under 20 samples), "duty — (not square)". The duty reads as
// dutyText() gives it. Frequency and period have four significant digits; the frequency is
// in Hz below 1000 Hz and in kHz above, the period in μs (Greek mu, as on the
// time axis) below 1000 μs and in ms above, judged after rounding. The period
// line is 1 / frequencyHz, so it needs no axis unit. Volts have two decimals.
// The decimal point is '.' whatever the locale.
QStringList formatMeasurements(const SweepMeasurements &m);

// What the panel knows of the sampling behind the sweep on show.
struct SamplingContext {
    std::optional<double> sampleRateHz; // of the time base on show
    std::optional<double> generatorHz;  // the generator's frequency last sent
};

// A frequency whose period spans fewer sample spacings than this may be an
// alias of a faster signal.
inline constexpr double kMinSamplesPerPeriod = 4.0;

// The lines of formatMeasurements(m), told by the sampling:
// - when the generator's frequency lies above half the sample rate, no
//   frequency, period or duty can be right: "f — (generator above fs/2)",
//   "T —", "duty —";
// - else a frequency with fewer than kMinSamplesPerPeriod samples a period
//   reads "f 12.50 kHz (few samples)";
// - then a last line with the sample rate, "fs 50.00 kHz" (absent when
//   unknown).
QStringList formatMeasurements(const SweepMeasurements &m, const SamplingContext &sampling);
