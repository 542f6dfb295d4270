/*
 * Stores geometry bytes in an INI file named by its path, with a settings object opened afresh for
 * each call.
 */
#include "services/WindowMemory.h"

#include <QSettings>
#include <QStandardPaths>

namespace WindowMemory {

QString filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/scopelet/scopelet.conf");
}

QByteArray read(const QString &file, const QString &key)
{
    const QSettings settings(file, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return {};
    return settings.value(key).toByteArray();
}

bool write(const QString &file, const QString &key, const QByteArray &geometry)
{
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(key, geometry);
    // Forces the write now, so that the returned status covers it.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace WindowMemory
