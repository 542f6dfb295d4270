#include "cli/Output.h"

#include "cli/StopRequest.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

// How long one wait for a slow reader lasts before the stop request is
// looked at again.
constexpr int kWaitSliceMs = 100;
// After a stop, how long a block already begun on a pipe may still take to
// go out whole.
constexpr int kStopGraceMs = 2000;

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool isRegular(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

Output::Output(qsizetype queueLimitBytes, int standardOutput)
    : m_limit(queueLimitBytes), m_fd(standardOutput), m_regular(isRegular(standardOutput))
{
}

Output::~Output()
{
    if (!m_owned)
        return;
    // A file this run created but never began (no instrument) is taken away
    // again, if it is still the one created.
    if (m_created && !m_begun) {
        struct stat byPath {};
        struct stat byFd {};
        const QByteArray native = QFile::encodeName(m_path);
        if (::lstat(native.constData(), &byPath) == 0 && ::fstat(m_fd, &byFd) == 0
            && byPath.st_dev == byFd.st_dev && byPath.st_ino == byFd.st_ino)
            ::unlink(native.constData());
    }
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
    const bool exists = ::stat(native.constData(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return QStringLiteral("cannot write to %1: not a regular file").arg(path);
    // An existing file is opened as it is: its rows stay until the
    // instrument answers. A missing one is created here, alone.
    constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = exists ? ::open(native.constData(), kFlags)
                    : ::open(native.constData(), kFlags | O_CREAT | O_EXCL, 0666);
    const bool created = !exists && fd >= 0;
    if (fd < 0 && !exists && errno == EEXIST)
        fd = ::open(native.constData(), kFlags);
    if (fd < 0)
        return QStringLiteral("cannot write to %1: %2").arg(path, systemReason(errno));
    // What was opened may have been swapped for something else meanwhile.
    if (!isRegular(fd)) {
        ::close(fd);
        return QStringLiteral("cannot write to %1: not a regular file").arg(path);
    }
    m_fd = fd;
    m_owned = true;
    m_created = created;
    m_regular = true;
    m_name = path;
    m_path = path;
    return QString();
}

bool Output::begin()
{
    if (m_begun)
        return !m_failed;
    m_begun = true;
    if (!m_owned || m_created)
        return true;
    if (::ftruncate(m_fd, 0) != 0 || ::lseek(m_fd, 0, SEEK_SET) < 0)
        return failWith(errno);
    return true;
}

bool Output::write(const QByteArray &block)
{
    if (m_failed)
        return false;
    if (!pump())
        return false;
    if (block.isEmpty())
        return true;
    if (!m_queue.empty() && m_queuedBytes + block.size() > m_limit) {
        ++m_dropped;
        return true;
    }
    m_queue.push_back(block);
    m_queuedBytes += block.size();
    return pump();
}

bool Output::pump() { return m_failed ? false : drain(0); }

bool Output::finish()
{
    if (m_failed)
        return false;
    if (!drain(-1))
        return false;
    if (!m_queue.empty()) {
        m_error = QStringLiteral("%1 blocks of rows not written to %2: stopped while it was not read")
                      .arg(m_queue.size())
                      .arg(m_name);
        return false;
    }
    return true;
}

bool Output::failWith(int error)
{
    m_failed = true;
    m_error = QStringLiteral("cannot write to %1: %2").arg(m_name, systemReason(error));
    // A block the system took only part of is taken back off a file, so
    // the last row is never cut inside its digits.
    if (m_regular && m_headWritten > 0 && m_headStart >= 0) {
        if (::ftruncate(m_fd, m_headStart) == 0)
            ::lseek(m_fd, m_headStart, SEEK_SET);
    }
    return false;
}

bool Output::drain(int waitMs)
{
    int graceLeftMs = kStopGraceMs;
    while (!m_queue.empty()) {
        const QByteArray &head = m_queue.front();
        if (!m_regular) {
            // A pipe or a terminal that shows room takes at least PIPE_BUF
            // bytes without blocking.
            const bool stopping = waitMs < 0 && StopRequest::requested();
            if (stopping && (m_headWritten == 0 || graceLeftMs <= 0))
                return true;
            pollfd ready{m_fd, POLLOUT, 0};
            const int found = ::poll(&ready, 1, waitMs < 0 ? kWaitSliceMs : 0);
            if (found < 0 && errno != EINTR)
                return failWith(errno);
            if (found <= 0) {
                if (waitMs >= 0)
                    return true;
                if (stopping)
                    graceLeftMs -= kWaitSliceMs;
                continue;
            }
        }
        if (m_headWritten == 0)
            m_headStart = m_regular ? qint64(::lseek(m_fd, 0, SEEK_CUR)) : -1;
        std::size_t size = std::size_t(head.size() - m_headWritten);
        if (!m_regular)
            size = std::min<std::size_t>(size, PIPE_BUF);
        const ssize_t written = ::write(m_fd, head.constData() + m_headWritten, size);
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return failWith(errno);
        }
        if (written == 0)
            return failWith(ENOSPC);
        // A short write leaves the rest of the block at the head for the next.
        m_headWritten += written;
        if (m_headWritten == head.size()) {
            m_queuedBytes -= head.size();
            m_queue.pop_front();
            m_headWritten = 0;
        }
    }
    return true;
}

} // namespace cli
