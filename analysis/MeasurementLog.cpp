#include "analysis/MeasurementLog.h"

#include "analysis/NumberText.h"

#include <QFileInfo>
#include <QLocale>

namespace analysis {

namespace {

const QString kGone = QStringLiteral("the file or its folder is gone");
const QString kCutShort = QStringLiteral("the row could not be written whole");

// Writes all of text; the reason when it could not.
QString writeAll(QFile &file, const QByteArray &text)
{
    const qint64 written = file.write(text);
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
                             "v,rise_s,fall_s,flag\n");
}

QByteArray measurementLogRow(const QDateTime &when, const MeasurementValues &v,
                             const QStringList &notes)
{
    QByteArray row;
    if (when.isValid())
        row = QLocale::c()
                  .toString(when.toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                  .toLatin1();
    for (const std::optional<double> &value : v) {
        row.append(',');
        if (value)
            appendPlainNumber(row, *value);
    }
    row.append(',');
    QByteArray flag = notes.join(QStringLiteral("; ")).toUtf8();
    flag.replace(',', ' ').replace('\n', ' ').replace('\r', ' ');
    row.append(flag);
    row.append('\n');
    return row;
}

QString MeasurementLog::start(const QString &path)
{
    stop();
    m_path = path;
    m_rows = 0;
    m_file.setFileName(path);
    // Unbuffered: each write goes straight to the operating system.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return QStringLiteral("Could not log to %1: %2").arg(path, m_file.errorString());
    if (m_file.size() == 0) {
        const QString reason = writeAll(m_file, measurementLogHeader());
        if (!reason.isEmpty()) {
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
                               const QStringList &notes)
{
    if (!running())
        return {};
    const QString reason = writeAll(m_file, measurementLogRow(when, v, notes));
    if (!reason.isEmpty())
        return stopWith(reason);
    // Writing to a file whose name is gone succeeds and keeps nothing.
    if (!QFileInfo::exists(m_path))
        return stopWith(kGone);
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
    stop();
    return QStringLiteral("Logging stopped: %1: %2").arg(m_path, reason);
}

} // namespace analysis
