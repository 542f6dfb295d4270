#pragma once
// The panel's size and place, kept between runs: Qt's settings in an INI
// file in the user's configuration folder (`$XDG_CONFIG_HOME/scopelet/
// scopelet.conf`, by default under ~/.config); the instrument's settings
// are kept beside them (PanelMemory). The run's own user scope
// (RunSettings) does not reach this file, which is named by its path.
// User-interface thread.

#include <QByteArray>
#include <QString>

namespace WindowMemory {

// The file, in the user's configuration folder as it is now.
QString filePath();

// The geometry kept under key in file (as QWidget::saveGeometry() gives
// it); empty when none is kept or the file cannot be read.
QByteArray read(const QString &file, const QString &key);
// Keeps geometry under key in file; false when it could not be written.
bool write(const QString &file, const QString &key, const QByteArray &geometry);

} // namespace WindowMemory
