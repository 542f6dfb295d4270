/*
 * Carries the panel's settings between a KeptSettings value and an INI file, one key per field.
 * Reading checks the file first and then takes each value by itself, so a bad number leaves only
 * its own field empty. Writing uses the same keys and touches no others, so whatever else the file
 * holds stays.
 */
#include "services/PanelMemory.h"

#include <QFileInfo>
#include <QSettings>

namespace PanelMemory {

namespace {

const QString kTimeBase = QStringLiteral("panel/timeBase");
const QString kRange = QStringLiteral("panel/range");
const QString kFrequency = QStringLiteral("panel/generatorHz");
const QString kDuty = QStringLiteral("panel/dutyPercent");
const QString kLevel = QStringLiteral("panel/levelPosition");
const QString kEdge = QStringLiteral("panel/edge");
const QString kMode = QStringLiteral("panel/triggerMode");
const QString kPosition = QStringLiteral("panel/triggerPercent");

// The whole trimmed text must be a number: " 42 " gives 42, while "4x" or an empty text gives none
// rather than 0.
std::optional<int> number(const QSettings &settings, const QString &key)
{
    if (!settings.contains(key))
        return std::nullopt;
    bool ok = false;
    const int value = settings.value(key).toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// An empty field removes its key; otherwise an older value would stay in the file and return at
// the next read.
template <typename T>
void put(QSettings &settings, const QString &key, const std::optional<T> &value)
{
    if (value)
        settings.setValue(key, *value);
    else
        settings.remove(key);
}

} // namespace

KeptSettings read(const QString &file, QString &problem)
{
    problem.clear();
    const QFileInfo info(file);
    // A missing file leaves problem empty, so the caller can tell it from a file that fails to
    // read.
    if (!info.exists())
        return {};
    // QSettings reads what it can of anything; a folder, a device or a file
    // it may not read is said as such.
    if (!info.isFile() || !info.isReadable()) {
        problem = QStringLiteral("not a readable file");
        return {};
    }
    const QSettings settings(file, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        problem = settings.status() == QSettings::FormatError ? QStringLiteral("not a settings file")
                                                              : QStringLiteral("it cannot be read");
        return {};
    }
    KeptSettings kept;
    kept.timeBaseRow = number(settings, kTimeBase);
    kept.voltRange = number(settings, kRange);
    kept.genFrequency = number(settings, kFrequency);
    kept.genDuty = number(settings, kDuty);
    kept.levelPosition = number(settings, kLevel);
    const QString edge = settings.value(kEdge).toString();
    // The exact match also guarantees that at(0) has a character to take.
    if (edge == QLatin1String("R") || edge == QLatin1String("F"))
        kept.edge = edge.at(0).toLatin1();
    // Cut to 16 characters, which bounds what a damaged file can bring in; the mode's name is not
    // checked here.
    if (settings.contains(kMode))
        kept.triggerMode = settings.value(kMode).toString().left(16);
    kept.triggerPercent = number(settings, kPosition);
    return kept;
}

bool write(const QString &file, const KeptSettings &kept)
{
    QSettings settings(file, QSettings::IniFormat);
    put(settings, kTimeBase, kept.timeBaseRow);
    put(settings, kRange, kept.voltRange);
    put(settings, kFrequency, kept.genFrequency);
    put(settings, kDuty, kept.genDuty);
    put(settings, kLevel, kept.levelPosition);
    put(settings, kEdge, kept.edge ? std::optional<QString>(QString(QChar::fromLatin1(*kept.edge)))
                                   : std::nullopt);
    put(settings, kMode, kept.triggerMode);
    put(settings, kPosition, kept.triggerPercent);
    // setValue and remove change only memory at first; syncing here lets the status below report a
    // failed write.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace PanelMemory
