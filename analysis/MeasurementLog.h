#pragma once
// "Log to CSV…": the measurements of every sweep appended to a CSV file, one
// row per sweep with the notes that flag its values, and a row for what
// happened between sweeps (the instrument went away), each row handed to the operating system
// before append() returns. The log holds no rows: its memory stays the same however long it runs.
// User-interface thread.

#include "analysis/MeasurementSet.h"
#include "sweep/Sweep.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <optional>

namespace analysis {

class MeasurementLog {
public:
    // Opens (appends to) path; writes the header line when the file is empty:
    // "time,frequency_hz,period_s,duty_percent,max_v,min_v,pp_v,mean_v,rms_v,rise_s,fall_s,flag,"
    // then the settings the sweep was captured with:
    // "time_per_div_s,sample_rate_hz,range_v,generator_hz,generator_duty_percent,
    // trigger_level_v,trigger_edge".
    // A log already running stops first. Returns an error text (empty on
    // success): "Could not log to <path>: <reason>" when the file cannot be
    // opened or the header cannot be written; the log is not running then.
    QString start(const QString &path);
    bool running() const;
    // One row: local time "yyyy-MM-dd HH:mm:ss.zzz" (the sweep's capture), then each value
    // (plain notation, '.'), empty where unknown, then the flag: the notes that say which
    // values not to take at their word, joined by "; " (empty for none); then the settings
    // the sweep was captured with (empty for none: an event): seconds a division, samples
    // a second, the range's full scale in volts, the generator's frequency and duty, the
    // trigger level in volts (empty for no trigger: a level above 10 V) and edge
    // ("rising" or "falling"); '\n'. Flushed to the OS before
    // returning. On any write failure (disk full, file or its folder gone: checked after
    // each row) it stops, closes, and returns the error text once
    // ("Logging stopped: <path>: <reason>"); empty on success. While not running it
    // writes nothing and returns an empty text.
    QString append(const QDateTime &when, const MeasurementValues &v,
                   const QStringList &notes = {},
                   const std::optional<sweeps::CaptureSettings> &settings = std::nullopt);
    // A row of no values whose flag says what happened ("instrument disconnected").
    QString appendEvent(const QDateTime &when, const QString &event);
    void stop();
    QString path() const;   // the path of the last start(), kept after a stop
    long long rows() const; // rows written since the last start()

private:
    QString stopWith(const QString &reason);

    QFile m_file;
    QString m_path;
    long long m_rows = 0;
};

// The header line, with its '\n'.
QByteArray measurementLogHeader();

// The row text alone (tests): same format as append() writes.
// The flag's notes keep clear of the CSV's separators: a ',' or a line end
// in a note becomes a blank.
QByteArray measurementLogRow(const QDateTime &when, const MeasurementValues &v,
                             const QStringList &notes = {},
                             const std::optional<sweeps::CaptureSettings> &settings = std::nullopt);

} // namespace analysis
