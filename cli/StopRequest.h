#pragma once
// A stop asked by a signal: SIGINT (Ctrl-C), SIGTERM or SIGHUP. The handler
// only notes the signal; the program looks at it between rows, between
// ticks and while it waits, so a row being written is finished, the reset
// command goes out whole and the port is closed as the window does at
// close. SIGPIPE is ignored: a reader that goes away is a failed write.
//
// One per process; install() from the main thread before any port opens.

#include <exception>

namespace cli {

class StopRequest {
public:
    // Installs the handlers.
    static void install();
    // The number of the first signal that asked for a stop, 0 while none did.
    static int signal();
    static bool requested() { return signal() != 0; }
};

// Thrown by the waits of the device search when a stop is asked for while it
// polls, so that a search of about 25 s ends at once.
class Interrupted : public std::exception {
public:
    const char *what() const noexcept override { return "interrupted"; }
};

} // namespace cli
