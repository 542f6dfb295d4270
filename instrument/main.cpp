// scopelet-instrument: the oscilloscope board on a pseudo-terminal.

#include "Instrument.h"
#include "Options.h"
#include "Recorder.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
int g_stopWriteFd = -1;

// Async-signal-safe: only makes the instrument's stop descriptor readable.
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
    Options options;
    std::string error;
    switch (parseOptions(argc, argv, options, error)) {
    case ParseResult::Help:
        std::fputs(usageText(argv[0]).c_str(), stdout);
        return 0;
    case ParseResult::Error:
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", argv[0], error.c_str(), argv[0]);
        return 2;
    case ParseResult::Run:
        break;
    }

    int stopPipe[2];
    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("scopelet-instrument: pipe");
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
        std::fprintf(stderr, "scopelet-instrument: %s\n", error.c_str());
        return 1;
    }

    Instrument instrument(options, recorder, stopPipe[0]);
    return instrument.run();
}
