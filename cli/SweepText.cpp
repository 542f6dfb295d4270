/*
 * Turns one captured sweep into text, either as CSV rows or as a single-line JSON object. The CSV
 * rows carry a time for every sample, while the JSON form gives the sample period once and lists
 * only the voltages. Both take their times from sampleSeconds, so they agree. No state is kept
 * between calls: the caller supplies the sweep number and, for JSON, the time, and asks for the
 * CSV header separately.
 */
#include "cli/SweepText.h"

#include "analysis/NumberText.h"
#include "cli/CliOptions.h"
#include "cli/JsonText.h"
#include "rules/VoltageRange.h"

#include <cmath>

namespace cli {

namespace {

// Whole units in a second (1000 for ms, 1000000 for µs).
double unitsPerSecond(sweeps::TimeUnit unit) { return std::round(1.0 / sweeps::secondsPerUnit(unit)); }

// The level in volts; none above the top of the range, where nothing triggers.
std::optional<double> triggerVolts(const sweeps::CaptureSettings &s)
{
    return triggerLineVolts(s.triggerLevel, s.voltRange);
}

} // namespace

double sampleSeconds(const sweeps::CaptureSettings &settings, int i)
{
    // Multiplies in 64 bits and divides once, so no rounding error builds up along the sweep.
    // Sample 123 at 20 ms gives 2460 / (500 * 1000) = 0.00492 s.
    return static_cast<double>(static_cast<std::int64_t>(i) * settings.timeScale)
        / (sweeps::kSamples * unitsPerSecond(settings.unit));
}

std::optional<double> sampleRateHz(const sweeps::CaptureSettings &settings)
{
    // The scale is the divisor here, so zero must be caught first; in sampleSeconds it is a factor
    // and simply gives 0.
    if (settings.timeScale <= 0)
        return std::nullopt;
    return sweeps::kSamples * unitsPerSecond(settings.unit) / settings.timeScale;
}

QString localTimestamp(const QDateTime &when)
{
    // Qt writes a plain local time without its offset in ISO form; converting to a fixed offset
    // keeps the same instant and makes the offset appear.
    return when.toOffsetFromUtc(when.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QByteArray captureCsvHeader() { return QByteArrayLiteral("time_s,volts,sweep\n"); }

QByteArray captureCsvRows(const sweeps::Sweep &sweep, std::uint64_t number)
{
    // The end of the row is the same for all samples, so it is built once.
    const QByteArray tail = ',' + QByteArray::number(static_cast<qulonglong>(number)) + '\n';
    QByteArray out;
    // An estimate per row, not a limit: the array grows if the numbers run longer.
    out.reserve(sweeps::kSamples * 32);
    for (int i = 0; i < sweeps::kSamples; ++i) {
        analysis::appendPlainNumber(out, sampleSeconds(sweep.settings, i));
        out += ',';
        analysis::appendPlainNumber(out, sweep.volts(i));
        out += tail;
    }
    return out;
}

QByteArray captureJsonLine(const sweeps::Sweep &sweep, std::uint64_t number,
                           const QDateTime &when)
{
    const sweeps::CaptureSettings &s = sweep.settings;
    QByteArray out;
    out.reserve(sweeps::kSamples * 20 + 400);
    out += '{';
    appendJsonKey(out, "sweep");
    out += QByteArray::number(static_cast<qulonglong>(number));
    out += ',';
    appendJsonKey(out, "time");
    appendJsonString(out, localTimestamp(when));
    out += ',';
    appendJsonKey(out, "time_base");
    appendJsonString(out, timeBaseName(static_cast<TimeBase>(s.timeBase)));
    out += ',';
    appendJsonKey(out, "model");
    out += QByteArray::number(s.deviceModel);
    out += ',';
    appendJsonKey(out, "sample_period_s");
    // With an unknown scale sampleSeconds would return 0, which reads as a real period, so null is
    // written instead.
    appendJsonNumber(out, s.timeScale > 0 ? std::optional<double>(sampleSeconds(s, 1)) : std::nullopt);
    out += ',';
    appendJsonKey(out, "sample_rate_hz");
    appendJsonNumber(out, sampleRateHz(s));
    out += ',';
    appendJsonKey(out, "range_v");
    out += QByteArray::number(s.voltRange);
    out += ',';
    appendJsonKey(out, "generator_hz");
    out += QByteArray::number(s.genFrequency);
    out += ',';
    appendJsonKey(out, "duty_percent");
    out += QByteArray::number(s.genDuty);
    out += ',';
    // Decides two keys: without a level, edge is null as well.
    const std::optional<double> level = triggerVolts(s);
    appendJsonKey(out, "level_v");
    appendJsonNumber(out, level);
    out += ',';
    appendJsonKey(out, "edge");
    if (level)
        appendJsonString(out, s.triggerEdge == 'F' ? QStringLiteral("falling")
                                                   : QStringLiteral("rising"));
    else
        out += "null";
    out += ',';
    appendJsonKey(out, "trigger_index");
    // Tests for presence, not value: a trigger at sample 0 is written as 0, not null.
    out += sweep.trigger ? QByteArray::number(*sweep.trigger) : QByteArrayLiteral("null");
    out += ',';
    appendJsonKey(out, "trigger_s");
    appendJsonNumber(out, sweep.trigger ? std::optional<double>(sampleSeconds(s, *sweep.trigger))
                                        : std::nullopt);
    out += ',';
    appendJsonKey(out, "volts");
    out += '[';
    for (int i = 0; i < sweeps::kSamples; ++i) {
        // JSON allows no trailing comma, so the separator goes before each sample but the first.
        if (i > 0)
            out += ',';
        analysis::appendPlainNumber(out, sweep.volts(i));
    }
    out += "]}\n";
    return out;
}

} // namespace cli
