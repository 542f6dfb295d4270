/*
 * Turns one sweep's analysis reading into a MeasureRow and writes such rows as CSV or JSON text.
 * One table of column names serves both the CSV header and the JSON keys, so the two formats share
 * their names. CSV values are matched to names by position alone, so the name table, the values
 * array and the order in which the fields are appended must change together.
 */
#include "cli/MeasureText.h"

#include "analysis/NumberText.h"
#include "analysis/SweepPoints.h"
#include "cli/JsonText.h"
#include "cli/SweepText.h"

#include <array>

namespace cli {

namespace {

// The column of each quantity, in the order of analysis::kQuantities.
constexpr std::array<const char *, analysis::kQuantityCount> kQuantityColumns{
    "frequency_hz", "period_s", "duty_percent", "max_v",  "min_v",
    "pp_v",         "mean_v",   "rms_v",        "rise_s", "fall_s"};

} // namespace

MeasureRow measureRow(const sweeps::Sweep &sweep, std::uint64_t number, const QDateTime &when)
{
    // The analysis window's reading of the same points and sampling: its
    // values, and its notes as the row's flags.
    const analysis::Reading reading = analysis::readSweep(
        analysis::sweepPoints(sweep), sweep.settings.unit, analysis::samplingOf(sweep.settings));
    MeasureRow row;
    row.when = when;
    row.sweep = number;
    row.values = reading.values;
    row.sampleRateHz = sampleRateHz(sweep.settings);
    row.flags = reading.notes();
    return row;
}

// The values and the sweep number stay unset, so the CSV row keeps its time, sample rate (if
// known) and flag with empty fields between them, and the JSON line has null there.
MeasureRow noSweepRow(const QDateTime &when, const sweeps::CaptureSettings &settings)
{
    MeasureRow row;
    row.when = when;
    row.sampleRateHz = sampleRateHz(settings);
    row.flags.append(QLatin1String(kFlagNoNewSweep));
    return row;
}

QByteArray measureCsvHeader()
{
    QByteArray header = "time,sweep";
    for (const char *column : kQuantityColumns) {
        header += ',';
        header += column;
    }
    header += ",sample_rate_hz,flags\n";
    return header;
}

QByteArray measureCsvRow(const MeasureRow &row)
{
    QByteArray out = localTimestamp(row.when).toUtf8();
    out += ',';
    // Only the number is left out; the commas around it stay, so later fields keep their columns.
    if (row.sweep)
        out += QByteArray::number(static_cast<qulonglong>(*row.sweep));
    for (const std::optional<double> &value : row.values) {
        out += ',';
        if (value)
            analysis::appendPlainNumber(out, *value);
    }
    out += ',';
    if (row.sampleRateHz)
        analysis::appendPlainNumber(out, *row.sampleRateHz);
    out += ',';
    // The flags' words hold no comma or quote.
    out += row.flags.join(QStringLiteral("; ")).toUtf8();
    out += '\n';
    return out;
}

QByteArray measureJsonLine(const MeasureRow &row)
{
    QByteArray out = "{";
    appendJsonKey(out, "time");
    appendJsonString(out, localTimestamp(row.when));
    out += ',';
    appendJsonKey(out, "sweep");
    out += row.sweep ? QByteArray::number(static_cast<qulonglong>(*row.sweep))
                     : QByteArrayLiteral("null");
    for (std::size_t i = 0; i < kQuantityColumns.size(); ++i) {
        out += ',';
        appendJsonKey(out, kQuantityColumns[i]);
        appendJsonNumber(out, row.values[i]);
    }
    out += ',';
    appendJsonKey(out, "sample_rate_hz");
    appendJsonNumber(out, row.sampleRateHz);
    out += ',';
    appendJsonKey(out, "flags");
    out += '[';
    // A comma goes before each flag but the first, so no flags give [] and two give ["few
    // samples","rise < one sample"], where the CSV has "few samples; rise < one sample".
    for (qsizetype i = 0; i < row.flags.size(); ++i) {
        if (i > 0)
            out += ',';
        appendJsonString(out, row.flags.at(i));
    }
    out += "]}\n";
    return out;
}

} // namespace cli
