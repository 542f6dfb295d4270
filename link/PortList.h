#pragma once
// The serial ports the search probes, in a fixed order, and the device path
// that opens each of them.
//
// Source: when the environment variable SCOPELET_PORT_DIR is set and not
// empty, exactly the entries of that directory (typically symbolic links to
// pseudo-terminals or other tty devices), in byte order of their names; the
// entry's name is the port name, DIR/NAME (absolute) its device path, and the
// description is empty. No port of the machine is looked at then. Otherwise
// the machine's serial ports as QSerialPortInfo reports them, in order of
// their names, with QSerialPortInfo's description and system location.
// Enumerating opens no port. Nothing is cached: every call looks afresh.

#include "link/CommaText.h"
#include "link/PortEntry.h"

#include <QList>
#include <QString>

struct PortInfo {
    QString name;
    QString description;
    QString devicePath;
};

// The entries of dir as ports, in byte order of their (UTF-8) names, "." and
// ".." left out; empty when dir does not exist or cannot be read.
QList<PortInfo> listPortDirectory(const QString &dir);

// The ports of the current source (see above).
QList<PortInfo> listPorts();

// The port list as comma text of entries (portEntry); the empty text when
// there is no port.
QString GetSerialPortList();

// The device path that opens the port named portName in the current source.
// In the port directory: DIR/portName, whether or not it exists. Otherwise
// the system location of the machine's port of that name, or portName itself
// when the machine has none (the serial port then looks for it in /dev).
QString portDevicePath(const QString &portName);
