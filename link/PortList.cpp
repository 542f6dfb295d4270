#include "link/PortList.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSerialPortInfo>
#include <QStringList>

#include <algorithm>

namespace {

const char kPortDirVariable[] = "SCOPELET_PORT_DIR";

QString portDirectory()
{
    return qEnvironmentVariable(kPortDirVariable);
}

QList<PortInfo> listSystemPorts()
{
    QList<PortInfo> ports;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos)
        ports.append({info.portName(), info.description(), info.systemLocation()});
    std::sort(ports.begin(), ports.end(),
              [](const PortInfo &a, const PortInfo &b) { return a.name < b.name; });
    return ports;
}

}

QList<PortInfo> listPortDirectory(const QString &dir)
{
    const QDir directory(dir);
    // System takes in broken links: a link whose target is gone is still an
    // entry, and opening it reports the error.
    QStringList names = directory.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return QFile::encodeName(a) < QFile::encodeName(b);
    });
    QList<PortInfo> ports;
    for (const QString &name : names)
        ports.append({name, QString(), directory.absoluteFilePath(name)});
    return ports;
}

QList<PortInfo> listPorts()
{
    const QString dir = portDirectory();
    return dir.isEmpty() ? listSystemPorts() : listPortDirectory(dir);
}

QString GetSerialPortList()
{
    QStringList entries;
    const QList<PortInfo> ports = listPorts();
    for (const PortInfo &port : ports)
        entries.append(portEntry(port.name, port.description));
    return commaText(entries);
}

QString portDevicePath(const QString &portName)
{
    const QString dir = portDirectory();
    if (!dir.isEmpty())
        return QDir(dir).absoluteFilePath(portName);
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos) {
        if (info.portName() == portName)
            return info.systemLocation();
    }
    return portName;
}
