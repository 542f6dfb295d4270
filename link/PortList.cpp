/*
 * Picks one source of ports per call and turns it into PortInfo entries. listPorts tries the given
 * port, then the directory named by the environment variable, then the machine's ports.
 * portDirectoryProblem follows the same precedence, and listPorts consults it before reading the
 * directory. Directory and entry names are handled as raw bytes and become text late, because a
 * file name need not be valid text. The given port is the only state kept between calls.
 */
#include "link/PortList.h"

#include <QDir>
#include <QFile>
#include <QSerialPortInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kPortDirVariable[] = "SCOPELET_PORT_DIR";

// The port named with setGivenPort(); empty when none is.
QString &givenPort()
{
    static QString path;
    return path;
}

bool portDirectoryNamed() { return qEnvironmentVariableIsSet(kPortDirVariable); }

// The decoded text when it encodes back to the same bytes, else a null text.
QString exactText(const QByteArray &native)
{
    // An invalid byte such as FF decodes to U+FFFD, which encodes to other bytes, so the
    // comparison exposes the loss.
    const QString text = QFile::decodeName(native);
    return QFile::encodeName(text) == native ? text : QString();
}

// dir made absolute against the current directory, without trailing slashes;
// cleaned of "." and ".." when it is valid text.
QByteArray absoluteDirectory(const QByteArray &dir)
{
    const QString text = exactText(dir);
    if (!text.isNull())
        return QFile::encodeName(QDir(text).absolutePath());
    // QDir works on text and would alter these bytes, so the path is joined by hand.
    QByteArray absolute =
        dir.startsWith('/') ? dir : QFile::encodeName(QDir::currentPath()) + '/' + dir;
    // The size test keeps the root: "///" shrinks to "/", not to nothing.
    while (absolute.size() > 1 && absolute.endsWith('/'))
        absolute.chop(1);
    return absolute;
}

QByteArray childPath(const QByteArray &dir, const QByteArray &name)
{
    // Under the root this gives "/name" instead of "//name".
    return dir.endsWith('/') ? dir + name : dir + '/' + name;
}

// A text path that opens what the native path opens (see PortInfo).
QString openablePath(const QByteArray &native)
{
    const QString text = exactText(native);
    if (!text.isNull())
        return text;
    // With a null buffer realpath allocates the result, which is released with free once copied.
    // It fails for a broken link, and the decoded path is then returned.
    if (char *resolved = ::realpath(native.constData(), nullptr)) {
        const QString canonical = exactText(QByteArray(resolved));
        std::free(resolved);
        if (!canonical.isNull())
            return canonical;
    }
    return QFile::decodeName(native);
}

QList<PortInfo> listSystemPorts()
{
    QList<PortInfo> ports;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos)
        ports.append({info.portName(), info.description(), info.systemLocation()});
    // Names compare as text, not by number: ttyUSB10 comes before ttyUSB2.
    std::sort(ports.begin(), ports.end(),
              [](const PortInfo &a, const PortInfo &b) { return a.name < b.name; });
    return ports;
}

QString directoryText(const QByteArray &dir)
{
    return QStringLiteral("The port directory \"%1\" named by %2 ")
        .arg(QFile::decodeName(dir), QLatin1String(kPortDirVariable));
}

QString unreadable(const QByteArray &dir, int error)
{
    return directoryText(dir) + QStringLiteral("cannot be read: %1.").arg(qt_error_string(error));
}

} // namespace

QList<PortInfo> listPortDirectory(const QByteArray &dir)
{
    DIR *stream = ::opendir(dir.constData());
    if (!stream)
        return {};
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(stream)) {
        // Copied at once, since the next readdir may overwrite the entry.
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(stream);
    // Sorted while still raw, because different names can decode to the same text.
    std::sort(names.begin(), names.end());

    // Broken links stay in the list: opening one reports the error.
    const QByteArray absolute = absoluteDirectory(dir);
    QList<PortInfo> ports;
    for (const QByteArray &name : names)
        ports.append({QFile::decodeName(name), QString(), openablePath(childPath(absolute, name))});
    return ports;
}

void setGivenPort(const QString &path) { givenPort() = path; }

QList<PortInfo> listPorts()
{
    if (!givenPort().isEmpty())
        return {PortInfo{givenPort(), QString(), givenPort()}};
    if (!portDirectoryNamed())
        return listSystemPorts();
    // Without this test a directory that can be read but not searched would list entries that
    // cannot be opened.
    if (!portDirectoryProblem().isEmpty())
        return {};
    return listPortDirectory(qgetenv(kPortDirVariable));
}

QString GetSerialPortList()
{
    QStringList entries;
    const QList<PortInfo> ports = listPorts();
    for (const PortInfo &port : ports)
        entries.append(portEntry(port.name, port.description));
    return commaText(entries);
}

QString portDirectoryProblem()
{
    if (!givenPort().isEmpty() || !portDirectoryNamed())
        return QString();
    const QByteArray value = qgetenv(kPortDirVariable);
    // Caught before absoluteDirectory, which would turn an empty value into the current directory,
    // and that could pass the tests below.
    if (value.isEmpty()) {
        return QStringLiteral("%1 is set but empty, so no port can be listed. Set it to the "
                              "directory that holds the port links, or unset it to use the "
                              "machine's serial ports.")
            .arg(QLatin1String(kPortDirVariable));
    }
    const QByteArray dir = absoluteDirectory(value);
    struct stat st {};
    if (::stat(dir.constData(), &st) != 0) {
        // Saved before any text is built, since later calls may change errno.
        const int error = errno;
        // ENOTDIR means that a leading part of the path is a file, so the named path cannot exist
        // either.
        if (error == ENOENT || error == ENOTDIR)
            return directoryText(dir) + QStringLiteral("does not exist.");
        return unreadable(dir, error);
    }
    if (!S_ISDIR(st.st_mode))
        return directoryText(dir) + QStringLiteral("is not a directory.");
    // Listing needs read permission, opening an entry search permission.
    DIR *stream = ::opendir(dir.constData());
    if (!stream)
        return unreadable(dir, errno);
    ::closedir(stream);
    // Mode 0444 shows why opendir is not enough: an ordinary user can list such a directory but
    // not reach its entries.
    if (::access(dir.constData(), X_OK) != 0)
        return unreadable(dir, errno);
    return QString();
}

QString noPortsText()
{
    if (!portDirectoryNamed())
        return QStringLiteral("No serial ports were found.");
    const QByteArray value = qgetenv(kPortDirVariable);
    // An empty value has no directory to show, so the variable's own name stands in its place.
    const QString dir = value.isEmpty() ? QLatin1String(kPortDirVariable)
                                        : QFile::decodeName(absoluteDirectory(value));
    return QStringLiteral("The port directory \"%1\" holds no ports.").arg(dir);
}
