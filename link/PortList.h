#pragma once
// The serial ports the search probes, in a fixed order, each with the device
// path that opens it.
//
// Source: when the environment variable SCOPELET_PORT_DIR is set at all, the
// port directory it names is the only source, and no port of the machine is
// looked at, even when the variable is empty or the directory cannot serve.
// The ports are then exactly the entries of that directory (typically
// symbolic links to pseudo-terminals or other tty devices), in byte order of
// their names; the entry's name is the port name, DIR/NAME (absolute) its
// device path, and the description is empty. Without the variable, the
// machine's serial ports as QSerialPortInfo reports them, in order of their
// names, with QSerialPortInfo's description and system location.
// Enumerating opens no port. Nothing is cached: every call looks afresh.

#include "link/CommaText.h"
#include "link/PortEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct PortInfo {
    // The port name as shown (in the list, the memo and the search's report).
    QString name;
    QString description;
    // The path that opens the port. For a directory entry whose name is not
    // valid UTF-8 (a text path cannot spell it) this is the canonical path of
    // what the entry leads to, e.g. /dev/pts/3 for a link to it; an entry
    // that leads nowhere keeps the decoded DIR/NAME, which does not open.
    QString devicePath;
};

// The entries of the directory at the native path dir as ports, in byte
// order of their raw names, "." and ".." left out; names are decoded for
// display with QFile::decodeName (bytes that are not UTF-8 show as U+FFFD).
// Empty when dir cannot be listed.
QList<PortInfo> listPortDirectory(const QByteArray &dir);

// The ports of the current source (see above); empty when the port directory
// is named but cannot serve (portDirectoryProblem() says why).
QList<PortInfo> listPorts();

// The one port a user named on the command line: while set, listPorts()
// gives that port alone, named and opened by its path as given, with an
// empty description, and neither SCOPELET_PORT_DIR nor the machine's ports
// are looked at (portDirectoryProblem() is empty). An empty path lifts it.
// User-interface thread; set it before the first search.
void setGivenPort(const QString &path);

// The port list as comma text of entries (portEntry); the empty text when
// there is no port.
QString GetSerialPortList();

// Why the port directory cannot serve, in words for the user that name the
// directory: SCOPELET_PORT_DIR empty, naming nothing, naming something that
// is not a directory, or a directory this user may not list or reach the
// entries of. Empty when it serves or when the variable is not set.
QString portDirectoryProblem();

// What a search that never found a port to probe says: that the port
// directory (named) holds no ports, or that the machine has no serial ports.
QString noPortsText();
