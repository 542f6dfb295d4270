// scopelet-board: the board's firmware in an emulated ATmega328P, as a port
// in a port directory.

#include "BoardBridge.h"
#include "SimOptions.h"
#include "instrument/Recorder.h"
#include "instrument/StopSignal.h"

#include <cstdio>

// Turns the arguments into options, gets a stop descriptor, opens a recording if a path was given,
// and hands all three to a BoardBridge, whose run() gives the exit status. A failing step prints
// its error and ends the program before the bridge exists. Help exits with 0, bad arguments with
// 2, a failed setup with 1.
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

    const int stopFd = watchStopSignals(error);
    if (stopFd < 0) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }

    Recorder recorder;
    if (!options.recordPath.empty() && !recorder.open(options.recordPath, error)) {
        std::fprintf(stderr, "scopelet-board: %s\n", error.c_str());
        return 1;
    }

    // Declared last, so it is destroyed before the recorder and options it was given.
    BoardBridge bridge(options, recorder, stopFd);
    return bridge.run();
}
