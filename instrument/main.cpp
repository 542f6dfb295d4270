// scopelet-instrument: the oscilloscope board on a pseudo-terminal.

#include "Instrument.h"
#include "Options.h"
#include "Recorder.h"
#include "StopSignal.h"

#include <cstdio>

// Exit status is 2 for bad options and 1 when start-up fails; otherwise it is what run() returns,
// or 0 after the help text.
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

    // Installed before the instrument exists, so a stop asked during start-up waits in the pipe.
    const int stopFd = watchStopSignals(error);
    if (stopFd < 0) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }

    Recorder recorder;
    // Without a record path the recorder stays unopened and its calls do nothing.
    if (!options.recordPath.empty() && !recorder.open(options.recordPath, error)) {
        std::fprintf(stderr, "scopelet-instrument: %s\n", error.c_str());
        return 1;
    }

    // Declared after the recorder, so it is destroyed first and its recorder outlives it.
    Instrument instrument(options, recorder, stopFd);
    return instrument.run();
}
