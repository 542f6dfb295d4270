#include "link/OpenFailure.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

DeviceFacts describeDevice(const QString &path)
{
    DeviceFacts facts;
    const QByteArray native = path.toLocal8Bit();
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return facts;
    facts.exists = true;
    facts.accessible = ::access(native.constData(), R_OK | W_OK) == 0;
    if (const struct group *g = ::getgrgid(st.st_gid))
        facts.group = QString::fromLocal8Bit(g->gr_name);
    return facts;
}

QString openFailureReason(QSerialPort::SerialPortError error, const QString &systemText,
                          const DeviceFacts &facts)
{
    if (!facts.exists || error == QSerialPort::DeviceNotFoundError)
        return QStringLiteral("No such device: it is not connected, or it was unplugged.");
    if (!facts.accessible) {
        const QString group = facts.group.isEmpty() ? QStringLiteral("that owns serial devices")
                                                    : QStringLiteral("\"%1\"").arg(facts.group);
        return QStringLiteral("Permission denied: your user may not use this device. "
                              "Join the group %1 and log in again.")
            .arg(group);
    }
    if (error == QSerialPort::PermissionError)
        return QStringLiteral("The device is busy: another program is using it.");
    if (!systemText.isEmpty() && systemText != QLatin1String("Unknown error"))
        return systemText;
    return QString();
}
