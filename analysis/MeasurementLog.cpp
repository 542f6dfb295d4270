/*
 * Appends measurement rows to a CSV file and stops itself at the first failure. start() opens the
 * file and puts a header into an empty one; append() then formats a row, writes it unbuffered and
 * checks that the path still exists. An event takes the same route with its values and settings
 * blank. The open file is the running state, so closing it is what ends a log, while the path and
 * row count stay readable.
 */
#include "analysis/MeasurementLog.h"

#include "analysis/NumberText.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>

namespace analysis {

namespace {

const QString kGone = QStringLiteral("the file or its folder is gone");
const QString kCutShort = QStringLiteral("the row could not be written whole");

// Divisions of the time axis.
constexpr int kTimeDivisions = 20;
// Levels above this (tenths of a volt, the instrument's 10 V) trigger nothing.
constexpr std::int32_t kHighestLevel = 100;

// The comma goes in front, so an unknown value still holds its column.
void appendNumber(QByteArray &row, std::optional<double> value)
{
    row.append(',');
    if (value)
        appendPlainNumber(row, *value);
}

// The settings' columns, each after a ','; all empty for none.
void appendSettings(QByteArray &row, const std::optional<sweeps::CaptureSettings> &settings)
{
    if (!settings) {
        // Seven commas for the seven settings columns; a column added to the header needs one more
        // here.
        row.append(",,,,,,,");
        return;
    }
    const sweeps::CaptureSettings &s = *settings;
    // Divided by whole units a second, so that 100 µs is written 0.0001.
    const double unitsPerSecond = std::round(1.0 / sweeps::secondsPerUnit(s.unit));
    // An axis of 2000 µs gives 2000 / 20 / 1000000 = 0.0001 s a division.
    appendNumber(row, s.axisMax > 0 ? std::optional<double>(s.axisMax / kTimeDivisions
                                                            / unitsPerSecond)
                                    : std::nullopt);
    appendNumber(row, s.timeScale > 0
                          ? std::optional<double>(sweeps::kSamples * unitsPerSecond / s.timeScale)
                          : std::nullopt);
    appendNumber(row, s.voltRange);
    appendNumber(row, s.genFrequency);
    appendNumber(row, s.genDuty);
    // The level is in tenths of a volt: 25 is written as 2.5, while 101 leaves the column empty.
    appendNumber(row, s.triggerLevel <= kHighestLevel
                          ? std::optional<double>(s.triggerLevel / 10.0)
                          : std::nullopt);
    row.append(s.triggerEdge == 'F' ? ",falling" : ",rising");
}

// Writes all of text; the reason when it could not.
QString writeAll(QFile &file, const QByteArray &text)
{
    const qint64 written = file.write(text);
    // A failed write returns -1 and a partial one a smaller count, so one comparison catches both.
    if (written == text.size())
        return {};
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    return kCutShort;
}

} // namespace

QByteArray measurementLogHeader()
{
    return QByteArrayLiteral("time,frequency_hz,period_s,duty_percent,max_v,min_v,pp_v,mean_v,rms_"
                             "v,rise_s,fall_s,flag,time_per_div_s,sample_rate_hz,range_v,"
                             "generator_hz,generator_duty_percent,trigger_level_v,trigger_edge\n");
}

QByteArray measurementLogRow(const QDateTime &when, const MeasurementValues &v,
                             const QStringList &notes,
                             const std::optional<sweeps::CaptureSettings> &settings)
{
    QByteArray row;
    if (when.isValid())
        row = QLocale::c()
                  .toString(when.toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                  .toLatin1();
    // The values go out in their stored order, which must match the header's columns from
    // frequency_hz to fall_s.
    for (const std::optional<double> &value : v)
        appendNumber(row, value);
    row.append(',');
    QByteArray flag = notes.join(QStringLiteral("; ")).toUtf8();
    // Replaced after the join, so the "; " between notes stays and the flag fills exactly one
    // column.
    flag.replace(',', ' ').replace('\n', ' ').replace('\r', ' ');
    row.append(flag);
    appendSettings(row, settings);
    row.append('\n');
    return row;
}

QString MeasurementLog::start(const QString &path)
{
    // The old file must be closed before m_file can take another name.
    stop();
    m_path = path;
    m_rows = 0;
    m_file.setFileName(path);
    // Unbuffered: each write goes straight to the operating system.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return QStringLiteral("Could not log to %1: %2").arg(path, m_file.errorString());
    // A file that already has content gets no second header, so a log can be continued across
    // starts.
    if (m_file.size() == 0) {
        const QString reason = writeAll(m_file, measurementLogHeader());
        if (!reason.isEmpty()) {
            // Closing makes running() false, so later appends write nothing after a failed header.
            m_file.close();
            return QStringLiteral("Could not log to %1: %2").arg(path, reason);
        }
    }
    return {};
}

bool MeasurementLog::running() const { return m_file.isOpen(); }

QString MeasurementLog::appendEvent(const QDateTime &when, const QString &event)
{
    return append(when, MeasurementValues{}, {event});
}

QString MeasurementLog::append(const QDateTime &when, const MeasurementValues &v,
                               const QStringList &notes,
                               const std::optional<sweeps::CaptureSettings> &settings)
{
    if (!running())
        return {};
    const QString reason = writeAll(m_file, measurementLogRow(when, v, notes, settings));
    if (!reason.isEmpty())
        return stopWith(reason);
    // Writing to a file whose name is gone succeeds and keeps nothing.
    if (!QFileInfo::exists(m_path))
        return stopWith(kGone);
    // Counted only after both checks: a row written to a vanished file is not included, but event
    // rows are.
    ++m_rows;
    return {};
}

void MeasurementLog::stop()
{
    if (m_file.isOpen())
        m_file.close();
}

QString MeasurementLog::path() const { return m_path; }

long long MeasurementLog::rows() const { return m_rows; }

QString MeasurementLog::stopWith(const QString &reason)
{
    // Once closed, further append() calls return an empty text, which is how the failure is
    // reported only once. m_path survives stop() and can still be named in the message.
    stop();
    return QStringLiteral("Logging stopped: %1: %2").arg(m_path, reason);
}

} // namespace analysis
