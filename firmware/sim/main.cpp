// scopelet-board: the board's firmware in an emulated ATmega328P, as a port
// in a port directory.

#include "BoardBridge.h"
#include "instrument/Recorder.h"
#include "SimOptions.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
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

int main(int argc, char **argv)
{
    SimOptions options;
    std::string error;
    switch (parseSimOptions(argc, argv, options, error)) {
    case SimParse::Help:
        std::fputs(simUsage(argv[0]).c_str(), stdout);
        return 0;
    case SimParse::Error:
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", argv[0], error.c_str(), argv[0]);
        return 2;
    case SimParse::Run:
        break;
    }

    int stopPipe[2];
    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("scopelet-board: pipe");
        return 1;
    }
    g_stopWriteFd = stopPipe[1];
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Recorder recorder;
    if (!options.recordPath.empty() && !recorder.open(options.recordPath, error)) {
        std::fprintf(stderr, "scopelet-board: %s\n", error.c_str());
        return 1;
    }

    BoardBridge bridge(options, recorder, stopPipe[0]);
    return bridge.run();
}
