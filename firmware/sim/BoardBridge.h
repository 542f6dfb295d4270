#pragma once
// The emulated board as a port: its UART bridged to a pseudo-terminal
// published in a port directory, as the virtual instrument publishes
// itself.
//
// - The front panel opening the port resets the MCU (the Uno's DTR does);
//   while the port is closed the MCU is held and nothing is written.
// - The MCU's time is kept in step with the wall clock: it runs in slices
//   of a millisecond and waits when ahead, so its UART's bytes reach the
//   terminal at the rate its UART really runs (222222 baud, from 16 MHz),
//   and its time base and generator keep real time. Falling more than
//   kMaxLagMs behind (a loaded machine), it lets the debt go rather than
//   run in a burst.
// - Bytes the front panel writes reach the MCU's receiver at its UART's
//   pace; each read is recorded as the virtual instrument records it.
// - Bytes the terminal cannot take (the front panel not reading) are
//   dropped, as a board without flow control loses them.

#include "EmulatedBoard.h"
#include "instrument/PortLink.h"
#include "instrument/PseudoTerminal.h"
#include "instrument/Recorder.h"
#include "SimOptions.h"

#include <cstdint>
#include <string>

class BoardBridge {
public:
    static constexpr int kMaxLagMs = 50;

    BoardBridge(const SimOptions &options, Recorder &recorder, int stopFd);

    // Loads the firmware, publishes the port, prints READY DIR/NAME and runs
    // until the stop descriptor becomes readable. The exit status.
    int run();

private:
    bool publish(std::string &error);
    void portOpened();
    void portClosed();
    void readFromPort();
    void writeToPort();
    // Waits until ms have passed, the port has bytes, or a stop comes;
    // false on a stop.
    bool wait(int ms);

    const SimOptions &m_options;
    Recorder &m_recorder;
    int m_stopFd;
    EmulatedBoard m_board;
    PseudoTerminal m_terminal;
    PortLink m_link;
    bool m_open = false;
    // The wall clock and the MCU's cycle at the moment they were last put
    // in step.
    double m_anchorSeconds = 0.0;
    std::uint64_t m_anchorCycle = 0;
};

// CLOCK_MONOTONIC in seconds.
double monotonicSeconds();
