/*
 * Points user-scope settings, once, at a static temporary directory that lasts until exit; without
 * a valid directory the paths stay unchanged.
 */
#include "services/RunSettings.h"

#include <QSettings>
#include <QTemporaryDir>

void RunSettings::keepInTheRun()
{
    static QTemporaryDir runSettings;
    static bool moved = false;
    if (moved || !runSettings.isValid())
        return;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, runSettings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, runSettings.path());
    moved = true;
}
