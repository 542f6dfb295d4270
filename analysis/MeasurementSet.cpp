#include "analysis/MeasurementSet.h"

#include "analysis/EdgeTimes.h"
#include "analysis/SweepUnits.h"
#include "display/Measurements.h"

#include <algorithm>
#include <cmath>

namespace analysis {

namespace {

constexpr int kSignificant = 4;

struct QuantityText {
    const char *name;
    const char *unit;
};

constexpr std::array<QuantityText, kQuantityCount> kTexts{{
    {"frequency", "Hz"},
    {"period", "s"},
    {"duty", "%"},
    {"max", "V"},
    {"min", "V"},
    {"p-p", "V"},
    {"mean", "V"},
    {"rms", "V"},
    {"rise", "s"},
    {"fall", "s"},
}};

// SI prefixes from 1e-9 to 1e9, by the exponent / 3 + 3.
const std::array<QString, 7> kPrefixes{
    QStringLiteral("n"), QStringLiteral("μ"), QStringLiteral("m"), QString(),
    QStringLiteral("k"), QStringLiteral("M"), QStringLiteral("G")};
constexpr int kPrefixOffset = 3;

std::optional<double> finiteOrNothing(std::optional<double> v)
{
    if (v && std::isfinite(*v))
        return v;
    return std::nullopt;
}

std::optional<double> scaled(std::optional<double> v, double factor)
{
    if (!v)
        return std::nullopt;
    return finiteOrNothing(*v * factor);
}

// value with 4 significant digits and the SI prefix that keeps the rounded
// number in [1, 1000).
QString siText(double value, const QString &unit)
{
    if (value == 0.0)
        return QString::number(0.0, 'f', kSignificant - 1) + QLatin1Char(' ') + unit;
    int group = int(std::floor(std::log10(std::abs(value)) / 3.0));
    group = std::clamp(group, -kPrefixOffset, int(kPrefixes.size()) - 1 - kPrefixOffset);
    double mantissa = value / std::pow(1000.0, group);
    // Rounding may carry into the next group: 999.96 -> 1000 -> 1.000 k.
    if (std::abs(QString::number(mantissa, 'g', kSignificant).toDouble()) >= 1000.0
        && group + kPrefixOffset + 1 < int(kPrefixes.size())) {
        ++group;
        mantissa = value / std::pow(1000.0, group);
    }
    const double rounded = QString::number(mantissa, 'g', kSignificant).toDouble();
    const int magnitude = rounded == 0.0 ? 0 : int(std::floor(std::log10(std::abs(rounded))));
    const int decimals = std::max(0, kSignificant - 1 - magnitude);
    return QString::number(mantissa, 'f', decimals) + QLatin1Char(' ')
        + kPrefixes[std::size_t(group + kPrefixOffset)] + unit;
}

} // namespace

QString quantityName(Quantity q) { return QString::fromUtf8(kTexts[std::size_t(q)].name); }

QString quantityUnit(Quantity q) { return QString::fromUtf8(kTexts[std::size_t(q)].unit); }

MeasurementValues measureAll(const QList<QPointF> &points, bool micro)
{
    const SweepMeasurements m = measureSweep(points, micro);
    const double unitSeconds = secondsPerAxisUnit(micro);

    MeasurementValues v;
    auto set = [&v](Quantity q, std::optional<double> value) {
        v[std::size_t(q)] = finiteOrNothing(value);
    };
    set(Quantity::Frequency, m.frequencyHz);
    set(Quantity::Period, scaled(m.periodInAxisUnit, unitSeconds));
    set(Quantity::Duty, m.dutyPercent);
    set(Quantity::Max, m.maxV);
    set(Quantity::Min, m.minV);
    set(Quantity::PeakToPeak, m.peakToPeakV);
    set(Quantity::Mean, m.meanV);
    set(Quantity::Rms, rmsVolts(points));
    set(Quantity::RiseTime, scaled(riseTime(points), unitSeconds));
    set(Quantity::FallTime, scaled(fallTime(points), unitSeconds));
    return v;
}

QString formatQuantity(Quantity q, std::optional<double> value)
{
    if (!value || !std::isfinite(*value))
        return QStringLiteral("—");
    switch (q) {
    case Quantity::Duty:
        return QString::number(*value, 'f', 1) + QStringLiteral(" %");
    case Quantity::Max:
    case Quantity::Min:
    case Quantity::PeakToPeak:
    case Quantity::Mean:
    case Quantity::Rms:
        return QString::number(*value, 'f', 2) + QStringLiteral(" V");
    case Quantity::Frequency:
    case Quantity::Period:
    case Quantity::RiseTime:
    case Quantity::FallTime:
        break;
    }
    return siText(*value, quantityUnit(q));
}

} // namespace analysis
