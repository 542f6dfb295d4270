#include "StopSignal.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
int g_stopWriteFd = -1;

// Async-signal-safe: only makes the stop descriptor readable.
void requestStop(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    if (::write(g_stopWriteFd, &byte, 1) < 0) {
        // The pipe is full: a stop is pending already.
    }
    errno = savedErrno;
}
} // namespace

int watchStopSignals(std::string &error)
{
    int stopPipe[2];
    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return -1;
    }
    g_stopWriteFd = stopPipe[1];
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return stopPipe[0];
}
