/*
 * Owns the master side of a pseudo-terminal and reaches the slave only by opening its path
 * briefly. The master is non-blocking, so read and write return at once, and write may take fewer
 * bytes than offered.
 */
#include "PseudoTerminal.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Opens the slave for a moment, optionally empties its input, closes it.
void touchSlave(const std::string &path, bool flushInput)
{
    // O_NOCTTY keeps the terminal from becoming the process's controlling terminal.
    const int slave = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0)
        return;
    if (flushInput)
        ::tcflush(slave, TCIFLUSH);
    ::close(slave);
}
} // namespace

PseudoTerminal::~PseudoTerminal() { close(); }

bool PseudoTerminal::create(std::string &error)
{
    close();
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    std::array<char, 128> name{};
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0
        || ::ptsname_r(m_master, name.data(), name.size()) != 0 || !makeRaw()) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        close();
        return false;
    }
    m_slavePath = name.data();
    // On Linux the master reports a hang-up only after the slave has been opened and closed once.
    // Without this touch slaveOpen would return true before anyone had come.
    touchSlave(m_slavePath, false);
    return true;
}

void PseudoTerminal::close()
{
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
    m_slavePath.clear();
}

bool PseudoTerminal::slaveOpen() const
{
    pollfd fd{m_master, POLLIN, 0};
    if (::poll(&fd, 1, 0) < 0)
        return false;
    // poll reports POLLHUP whether or not it was asked for.
    return (fd.revents & POLLHUP) == 0;
}

void PseudoTerminal::discardUnread()
{
    // Whoever had the slave open may have changed its attributes, so raw mode is set again before
    // the unread input is flushed.
    makeRaw();
    touchSlave(m_slavePath, true);
}

ssize_t PseudoTerminal::read(std::span<std::uint8_t> buffer)
{
    return ::read(m_master, buffer.data(), buffer.size());
}

ssize_t PseudoTerminal::write(std::span<const std::uint8_t> bytes)
{
    return ::write(m_master, bytes.data(), bytes.size());
}

bool PseudoTerminal::makeRaw()
{
    // Terminal attributes set through the master apply to the slave's line.
    termios attributes{};
    if (::tcgetattr(m_master, &attributes) != 0)
        return false;
    ::cfmakeraw(&attributes);
    return ::tcsetattr(m_master, TCSANOW, &attributes) == 0;
}
