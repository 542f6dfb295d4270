#pragma once
// Why a port could not be opened, in words a user can act on. The serial
// layer's message ("Could not open device " + path) stays as it is; this is
// the text shown beneath it.

#include <QSerialPort>
#include <QString>

// What the system tells about the device path, read without opening it.
struct DeviceFacts {
    bool exists = false;     // the path leads to something (links followed)
    bool accessible = false; // this user may read and write it
    QString group;           // the group that owns it, empty when unknown
    QString owner;           // the user that owns it, empty when unknown
    unsigned mode = 0;       // its permission bits, e.g. 0660
};

// Looks the path up (stat/access); never opens it.
DeviceFacts describeDevice(const QString &path);

// error and systemText: what the serial port reported for the failed open.
// Empty when nothing useful can be said. A device this user may not use gets
// the advice that fits its mode: join its group where the group may read and
// write it; where only the owner may, who the owner is; otherwise the owner,
// group and mode as they are.
QString openFailureReason(QSerialPort::SerialPortError error, const QString &systemText,
                          const DeviceFacts &facts);
