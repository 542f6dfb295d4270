#pragma once
// The panel's measurements plus RMS and rise/fall, as one set of values in
// fixed units, and the text of each value.
//
// Pure functions; no state, callable from any thread.

#include <QList>
#include <QPointF>
#include <QString>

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
// measureSweep() (display/Measurements.h) with its rules (flat below 0.2 V
// p-p, regular crossings, duty of square-ish traces only); RMS and rise/fall
// from EdgeTimes.h. A value is nullopt where unknown, never NaN or infinite.
using MeasurementValues = std::array<std::optional<double>, kQuantityCount>;
MeasurementValues measureAll(const QList<QPointF> &points, bool micro);

// Text of a value in its unit with an SI prefix and 4 significant digits ("1.000 kHz", "250.0 μs",
// "4.80 V" volts with 2 decimals, duty "50.0 %"); "—" (U+2014) when nullopt.
// The prefix (n, μ, m, none, k, M, G) is chosen after rounding, so 999.96 Hz
// reads "1.000 kHz"; zero reads "0.000" with no prefix. '.' as the decimal
// point whatever the locale. A value that is not finite reads "—" too.
QString formatQuantity(Quantity q, std::optional<double> value);

} // namespace analysis
