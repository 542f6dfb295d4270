/*
 * Turns one sweep's points into a fixed array of optional values, judges them against the
 * sampling, and renders them as text. readSweep drives the measuring: measureAll fills the values,
 * then the sampling context sets the flag and resolution and may clear some values. Reading's
 * methods and formatReading only interpret that stored result, so the flag and resolution must be
 * in place before they are asked. Each array and table here is indexed by the integer value of
 * Quantity.
 */
#include "analysis/MeasurementSet.h"

#include "analysis/EdgeTimes.h"

#include <algorithm>
#include <cmath>

namespace analysis {

namespace {

constexpr int kSignificant = 4;

struct QuantityText {
    const char *name;
    const char *unit;
};

// Rows follow the enum's order. A row left out would still compile, leaving null pointers at the
// end and shifting the texts after the gap.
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
// Maps groups -3..3 to indexes 0..6 of kPrefixes; it must change with the table if prefixes are
// added below nano.
constexpr int kPrefixOffset = 3;

std::optional<double> finiteOrNothing(std::optional<double> v)
{
    if (v && std::isfinite(*v))
        return v;
    return std::nullopt;
}

// The finite check runs on the product too, since a finite value can overflow when multiplied.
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
    // Zero has no logarithm: log10 would give minus infinity, which cannot be converted to int.
    if (value == 0.0)
        return QString::number(0.0, 'f', kSignificant - 1) + QLatin1Char(' ') + unit;
    // Floor, not truncation, so small values take the prefix below them: 0.00025 has log10 -3.6, a
    // third of it is -1.2, giving group -2 (μ) and mantissa 250.
    int group = int(std::floor(std::log10(std::abs(value)) / 3.0));
    // Beyond the table the end prefix stays and the mantissa leaves [1, 1000): 5e-12 s reads
    // "0.005000 ns".
    group = std::clamp(group, -kPrefixOffset, int(kPrefixes.size()) - 1 - kPrefixOffset);
    double mantissa = value / std::pow(1000.0, group);
    // Rounding may carry into the next group: 999.96 -> 1000 -> 1.000 k.
    if (std::abs(QString::number(mantissa, 'g', kSignificant).toDouble()) >= 1000.0
        && group + kPrefixOffset + 1 < int(kPrefixes.size())) {
        ++group;
        mantissa = value / std::pow(1000.0, group);
    }
    // Decimals are counted from the rounded mantissa: 9.9996 rounds to 10, magnitude 1, so 2
    // decimals give "10.00" where the raw value would ask for 3.
    const double rounded = QString::number(mantissa, 'g', kSignificant).toDouble();
    const int magnitude = rounded == 0.0 ? 0 : int(std::floor(std::log10(std::abs(rounded))));
    const int decimals = std::max(0, kSignificant - 1 - magnitude);
    return QString::number(mantissa, 'f', decimals) + QLatin1Char(' ')
        + kPrefixes[std::size_t(group + kPrefixOffset)] + unit;
}

} // namespace

QString quantityName(Quantity q) { return QString::fromUtf8(kTexts[std::size_t(q)].name); }

QString quantityUnit(Quantity q) { return QString::fromUtf8(kTexts[std::size_t(q)].unit); }

MeasurementValues measureAll(const QList<QPointF> &points, sweeps::TimeUnit unit)
{
    const SweepMeasurements m = measureSweep(points, unit);
    const double unitSeconds = sweeps::secondsPerUnit(unit);

    MeasurementValues v;
    // Each value is stored through this one check, which keeps NaN and infinity out of the array.
    // The period and edge times arrive in the axis unit and are scaled to seconds first.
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

SamplingContext samplingOf(const sweeps::CaptureSettings &settings)
{
    SamplingContext c;
    c.sampleRateHz = settings.sampleRateHz();
    // With no known generator frequency the half-rate test in readSweep is skipped, though few
    // samples can still be flagged from the measured frequency.
    if (settings.genFrequency > 0)
        c.generatorHz = double(settings.genFrequency);
    return c;
}

bool Reading::counts(Quantity q) const
{
    const std::optional<double> v = value(q);
    if (!v)
        return false;
    switch (q) {
    case Quantity::Frequency:
    case Quantity::Period:
        return flag == SamplingFlag::None;
    case Quantity::RiseTime:
    case Quantity::FallTime:
        // Without a known spacing there is no bound to judge by, so the time counts. At a 20 μs
        // spacing, 15 μs is left out and exactly 20 μs is taken.
        return !resolution.sampleSeconds || *v >= *resolution.sampleSeconds;
    default:
        return true;
    }
}

MeasurementValues Reading::counted() const
{
    MeasurementValues out{};
    for (const Quantity q : kQuantities) {
        if (counts(q))
            out[std::size_t(q)] = value(q);
    }
    return out;
}

QStringList Reading::notes() const
{
    QStringList out;
    if (flag == SamplingFlag::AboveHalfRate)
        out << QStringLiteral("generator above fs/2");
    else if (flag == SamplingFlag::FewSamples)
        out << QStringLiteral("few samples");
    for (const Quantity q : {Quantity::RiseTime, Quantity::FallTime}) {
        // counts() is also false for a missing value, so the value is tested first; an edge that
        // was not found gets no note.
        if (value(q) && !counts(q))
            out << quantityName(q) + QStringLiteral(" < one sample");
    }
    return out;
}

Reading readSweep(const QList<QPointF> &points, sweeps::TimeUnit unit,
                  const SamplingContext &sampling)
{
    Reading r;
    r.values = measureAll(points, unit);
    const std::optional<double> rate = sampling.sampleRateHz;
    // A missing, zero, negative or infinite rate leaves the flag at None and the spacing unknown,
    // so nothing is judged.
    if (rate && *rate > 0.0 && std::isfinite(*rate)) {
        r.resolution.sampleSeconds = 1.0 / *rate;
        const std::optional<double> hz = r.value(Quantity::Frequency);
        // Tested before the sample count, because an alias can look well sampled. At 50 kHz a
        // generator at 30 kHz exceeds the 25 kHz limit and is flagged; one at exactly 25 kHz is
        // not.
        if (sampling.generatorHz && *sampling.generatorHz > *rate / 2.0) {
            r.flag = SamplingFlag::AboveHalfRate;
            for (const Quantity q : {Quantity::Frequency, Quantity::Period, Quantity::Duty})
                r.values[std::size_t(q)].reset();
        } else if (hz && *hz > 0.0 && *rate / *hz < kMinSamplesPerPeriod) {
            r.flag = SamplingFlag::FewSamples;
        }
    }
    // Read after the block above, so a period cleared there does not become part of the
    // resolution.
    r.resolution.periodSeconds = r.value(Quantity::Period);
    return r;
}

QString fewSamplesNote() { return QStringLiteral("(few samples)"); }

QString aboveHalfRateNote() { return QStringLiteral("(generator above fs/2)"); }

QString formatReading(Quantity q, const Reading &reading)
{
    const bool timing = q == Quantity::Frequency || q == Quantity::Period;
    if (timing && reading.flag == SamplingFlag::AboveHalfRate)
        return QStringLiteral("— ") + aboveHalfRateNote();
    const QString text = formatQuantity(q, reading.value(q), reading.resolution);
    if (timing && reading.flag == SamplingFlag::FewSamples)
        return text + QLatin1Char(' ') + fewSamplesNote();
    return text;
}

QString formatQuantity(Quantity q, std::optional<double> value, const Resolution &resolution)
{
    if (!value || !std::isfinite(*value))
        return QStringLiteral("—");
    switch (q) {
    case Quantity::Duty: {
        // Samples per period, for the duty's uncertainty: 1 ms at a 20 μs spacing gives 50, so one
        // sample is 2 %. It stays empty when either time is unknown.
        std::optional<double> spacings;
        if (resolution.sampleSeconds && resolution.periodSeconds && *resolution.sampleSeconds > 0.0)
            spacings = *resolution.periodSeconds / *resolution.sampleSeconds;
        return dutyText(*value, spacings);
    }
    case Quantity::RiseTime:
    case Quantity::FallTime:
        // The same strict comparison as Reading::counts, so a time shown as below one sample is
        // also one that statistics leave out.
        if (resolution.sampleSeconds && *value < *resolution.sampleSeconds)
            return QStringLiteral("< one sample (")
                + siText(*resolution.sampleSeconds, quantityUnit(q)) + QLatin1Char(')');
        return siText(*value, quantityUnit(q));
    case Quantity::Max:
    case Quantity::Min:
    case Quantity::PeakToPeak:
    case Quantity::Mean:
    case Quantity::Rms:
        return QString::number(*value, 'f', 2) + QStringLiteral(" V");
    case Quantity::Frequency:
    case Quantity::Period:
        break;
    }
    return siText(*value, quantityUnit(q));
}

} // namespace analysis
