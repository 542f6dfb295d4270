/*
 * Carries a signal from its handler to the event loop through a pipe shared at file level:
 * writeSignal puts the number in, the notifier wakes readPipe, and that calls onSignal. The
 * handlers are installed only once the pipe exists, and the destructor restores the default
 * actions before closing it.
 */
#include "app/CloseOnSignal.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};

void writeSignal(int number)
{
    // The interrupted code may be about to read errno, so the value write leaves must not reach
    // it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // Full pipe: a signal is already waiting to be read; one is enough.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

CloseOnSignal::CloseOnSignal(QObject *parent) : QObject(parent)
{
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CloseOnSignal::readPipe);
    struct sigaction action {};
    action.sa_handler = writeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
        sigaction(number, &action, nullptr);
}

CloseOnSignal::~CloseOnSignal()
{
    if (g_pipe[0] < 0)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
        sigaction(number, &action, nullptr);
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void CloseOnSignal::readPipe()
{
    unsigned char byte = 0;
    // The pipe does not block, so the loop ends once it is drained; m_caught keeps the first
    // number.
    while (::read(g_pipe[0], &byte, 1) == 1) {
        if (m_caught == 0)
            m_caught = byte;
    }
    if (m_caught != 0 && onSignal)
        onSignal();
}
