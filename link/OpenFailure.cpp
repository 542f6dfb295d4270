/*
 * Explains a failed open in two steps. describeDevice collects what the system knows about the
 * path, and openFailureReason weighs those facts together with the serial port's error. The first
 * test that fits supplies the text, so their order matters. When the path cannot be looked up, the
 * default facts remain and read as a missing device.
 */
#include "link/OpenFailure.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned kPermissionBits = 07777;
constexpr unsigned kOwnerReadWrite = 0600;
constexpr unsigned kGroupReadWrite = 0060;
constexpr unsigned kOthersReadWrite = 0006;

// Both bits must be set: 0640 & 0060 leaves 0040, so that group does not count as granted.
bool grants(unsigned mode, unsigned readWrite) { return (mode & readWrite) == readWrite; }

QString quotedOr(const QString &name, const QString &unknown)
{
    // The fallback phrase stays unquoted, so that it reads as part of the sentence.
    return name.isEmpty() ? unknown : QStringLiteral("\"%1\"").arg(name);
}

QString modeText(unsigned mode)
{
    // Octal, padded to four digits and without the set-id and sticky bits: 02660 shows as 0660.
    return QStringLiteral("%1").arg(mode & 0777, 4, 8, QLatin1Char('0'));
}

QString permissionDenied(const DeviceFacts &facts)
{
    const unsigned mode = facts.mode;
    // Where everyone may read and write it, joining its group or asking for
    // it would not help: the facts are given as they are, and so they are
    // for a mode that grants neither the group nor the owner.
    const bool everyone = grants(mode, kOthersReadWrite);
    if (!everyone && grants(mode, kGroupReadWrite)) {
        return QStringLiteral("Permission denied: your user may not use this device. "
                              "Join the group %1 and log in again.")
            .arg(quotedOr(facts.group, QStringLiteral("that owns serial devices")));
    }
    if (!everyone && grants(mode, kOwnerReadWrite)) {
        const QString owner = facts.owner.isEmpty()
            ? QStringLiteral("its owner")
            : QStringLiteral("its owner \"%1\"").arg(facts.owner);
        return QStringLiteral(
                   "Permission denied: only %1 may read and write this device (mode %2). "
                   "Ask an administrator to give it to a group you belong to, "
                   "or to let your user read and write it.")
            .arg(owner, modeText(mode));
    }
    return QStringLiteral("Permission denied: your user may not use this device "
                          "(owner %1, group %2, mode %3).")
        .arg(quotedOr(facts.owner, QStringLiteral("unknown")),
             quotedOr(facts.group, QStringLiteral("unknown")), modeText(mode));
}

} // namespace

DeviceFacts describeDevice(const QString &path)
{
    DeviceFacts facts;
    const QByteArray native = path.toLocal8Bit();
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return facts;
    facts.exists = true;
    // The system decides here, so supplementary groups and root's privileges count, which the mode
    // bits alone would not tell.
    facts.accessible = ::access(native.constData(), R_OK | W_OK) == 0;
    // An id without an entry gives null, and the name stays empty.
    if (const struct group *g = ::getgrgid(st.st_gid))
        facts.group = QString::fromLocal8Bit(g->gr_name);
    if (const struct passwd *p = ::getpwuid(st.st_uid))
        facts.owner = QString::fromLocal8Bit(p->pw_name);
    facts.mode = st.st_mode & kPermissionBits;
    return facts;
}

QString openFailureReason(QSerialPort::SerialPortError error, const QString &systemText,
                          const DeviceFacts &facts)
{
    if (!facts.exists || error == QSerialPort::DeviceNotFoundError)
        return QStringLiteral("No such device: it is not connected, or it was unplugged.");
    // Must come before the busy test: QSerialPort reports PermissionError both for missing rights
    // and for a port in use, so only an accessible device can be called busy.
    if (!facts.accessible)
        return permissionDenied(facts);
    if (error == QSerialPort::PermissionError)
        return QStringLiteral("The device is busy: another program is using it.");
    if (!systemText.isEmpty() && systemText != QLatin1String("Unknown error"))
        return systemText;
    return QString();
}
