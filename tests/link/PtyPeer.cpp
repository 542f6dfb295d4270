/*
 * Stands in for the instrument at the far end of a serial line, through the master of a
 * pseudo-terminal. The master is non-blocking, so send() and receive() do their waiting in poll(),
 * and a master of -1 marks a failed or closed peer.
 */
#include "PtyPeer.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// How long send() waits for the terminal to take more bytes.
constexpr int kSendTimeoutMs = 2000;

} // namespace

PtyPeer::PtyPeer()
{
    termios raw{};
    cfmakeraw(&raw);
    int slave = -1;
    char name[256] = {};
    if (openpty(&m_master, &slave, name, &raw, nullptr) != 0) {
        m_master = -1;
        return;
    }
    m_slavePath = QFile::decodeName(name);
    ::close(slave);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

PtyPeer::~PtyPeer() { hangUp(); }

bool PtyPeer::send(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return false;
        // The terminal took nothing this time. Each such wait gets the full 2 s anew, so a slow
        // reader does not fail a long send.
        pollfd pfd{m_master, POLLOUT, 0};
        if (::poll(&pfd, 1, kSendTimeoutMs) <= 0)
            return false;
    }
    return true;
}

QByteArray PtyPeer::receive(int waitMs)
{
    QByteArray bytes;
    int timeout = waitMs;
    for (;;) {
        pollfd pfd{m_master, POLLIN, 0};
        if (::poll(&pfd, 1, timeout) <= 0 || !(pfd.revents & POLLIN))
            return bytes;
        char buffer[4096];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            return bytes;
        bytes.append(buffer, n);
        timeout = 20;
    }
}

void PtyPeer::hangUp()
{
    if (m_master >= 0)
        ::close(m_master);
    // Makes a second call, such as the destructor's, close nothing.
    m_master = -1;
}
