#include "cli/StopRequest.h"

#include <csignal>
#include <initializer_list>

namespace cli {

namespace {

volatile std::sig_atomic_t g_signal = 0;

void noteSignal(int number)
{
    if (g_signal == 0)
        g_signal = number;
}

} // namespace

void StopRequest::install()
{
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // Reads and writes under way are restarted, not failed: the row goes
    // out whole and the loop sees the stop afterwards.
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
        sigaction(number, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

int StopRequest::signal() { return g_signal; }

} // namespace cli
