#include "cli/Output.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

Output::~Output()
{
    if (m_owned)
        ::close(m_fd);
}

QString Output::open(const QString &path)
{
    if (path.isEmpty())
        return QString();
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // A device (a terminal, a serial port) is never opened: opening one may
    // change its lines.
    if (::stat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return QStringLiteral("cannot write to %1: not a regular file").arg(path);
    const int fd = ::open(native.constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0)
        return QStringLiteral("cannot write to %1: %2").arg(path, systemReason(errno));
    // What was opened may have been swapped for something else meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return QStringLiteral("cannot write to %1: not a regular file").arg(path);
    }
    m_fd = fd;
    m_owned = true;
    m_name = path;
    return QString();
}

bool Output::write(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            m_error = QStringLiteral("cannot write to %1: %2").arg(m_name, systemReason(errno));
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace cli
