#pragma once
// The panel's measurements plus RMS and rise/fall, as one set of values in
// fixed units; what the sweep's sampling lets them say (the panel's own
// rules and words: "(few samples)", "(generator above fs/2)", "< one
// sample"); and the text of each value to the resolution of its samples.
//
// Pure functions; no state, callable from any thread.

#include "measure/Measurements.h"
#include "sweep/Sweep.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace analysis {

enum class Quantity {
    Frequency,
    Period,
    Duty,
    Max,
    Min,
    PeakToPeak,
    Mean,
    Rms,
    RiseTime,
    FallTime
};
inline constexpr int kQuantityCount = 10;

// Every quantity, in the order of the enum (and of the log's columns).
inline constexpr std::array<Quantity, kQuantityCount> kQuantities{
    Quantity::Frequency,  Quantity::Period, Quantity::Duty, Quantity::Max,      Quantity::Min,
    Quantity::PeakToPeak, Quantity::Mean,   Quantity::Rms,  Quantity::RiseTime, Quantity::FallTime};

QString quantityName(Quantity q); // "frequency", "period", "duty", "max", "min", "p-p", "mean",
                                  // "rms", "rise", "fall"
QString quantityUnit(Quantity q); // "Hz", "s", "%", "V", "V", "V", "V", "V", "s", "s"

// Every value in the unit above (period and rise/fall in SECONDS, whatever
// the axis unit), indexed by int(Quantity). The panel's seven come from
// measureSweep() (measure/Measurements.h) with its rules (flat below 0.2 V
// p-p, regular crossings, duty of square-ish traces only); RMS and rise/fall
// from EdgeTimes.h. A value is nullopt where unknown, never NaN or infinite.
using MeasurementValues = std::array<std::optional<double>, kQuantityCount>;
MeasurementValues measureAll(const QList<QPointF> &points, sweeps::TimeUnit unit);

// What the samples of a sweep resolve: the time between two samples and the
// period they measured, in seconds (nullopt where unknown).
struct Resolution {
    std::optional<double> sampleSeconds;
    std::optional<double> periodSeconds;
};

// Why a sweep's frequency, period and duty are not to be taken at their word,
// by the panel's rules (measure/Measurements.h): the generator set above half
// the sample rate (none of them can be right: they read "—"), or a frequency
// measured from fewer than kMinSamplesPerPeriod samples a period (it may be
// an alias).
enum class SamplingFlag { None, FewSamples, AboveHalfRate };

// The sampling behind a sweep, from the settings it was captured with: its
// own sample rate and generator frequency (0 Hz: unknown).
SamplingContext samplingOf(const sweeps::CaptureSettings &settings);

// One sweep's measurements with what its sampling lets them say.
struct Reading {
    // As measured; frequency, period and duty are nullopt above half the rate.
    MeasurementValues values{};
    SamplingFlag flag = SamplingFlag::None;
    Resolution resolution;

    std::optional<double> value(Quantity q) const { return values[std::size_t(q)]; }
    // Whether statistics take the value of q: not a flagged frequency or
    // period, not a rise or fall time below one sample spacing (the edge
    // lies between two samples: its time is not measured, only bounded).
    bool counts(Quantity q) const;
    // The values statistics take: every value that counts, nullopt elsewhere.
    MeasurementValues counted() const;
    // The notes a row of the log carries, e.g. "few samples",
    // "generator above fs/2", "rise < one sample"; empty for none.
    QStringList notes() const;
};

// Measures the points and judges them by the sampling. The resolution's
// sample spacing is the sampling's (1 / rate), the period the one measured.
Reading readSweep(const QList<QPointF> &points, sweeps::TimeUnit unit,
                  const SamplingContext &sampling);

// The words the panel's measurement box uses, for every window that reads a
// sweep: "(few samples)", "(generator above fs/2)".
QString fewSamplesNote();
QString aboveHalfRateNote();

// Text of a value in its unit with an SI prefix and 4 significant digits ("1.000 kHz", "250.0 μs",
// "4.80 V" volts with 2 decimals, duty "50.0 %"); "—" (U+2014) when nullopt.
// The prefix (n, μ, m, none, k, M, G) is chosen after rounding, so 999.96 Hz
// reads "1.000 kHz"; zero reads "0.000" with no prefix. '.' as the decimal
// point whatever the locale. A value that is not finite reads "—" too.
// With a resolution: a duty reads as the panel's box gives it (dutyText of
// measure/Measurements.h: whole percent and what one sample is of the period,
// "48 % ±4 %", when one sample is 1 % of the period or more), and a rise or
// fall time below one sample spacing reads "< one sample (20.00 μs)".
QString formatQuantity(Quantity q, std::optional<double> value, const Resolution &resolution = {});

// The text of a reading's value with its flag: "23.97 kHz (few samples)",
// "— (generator above fs/2)" for the frequency; the period carries the same
// flag; every other quantity as formatQuantity with the reading's resolution.
QString formatReading(Quantity q, const Reading &reading);

} // namespace analysis
