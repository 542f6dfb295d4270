/*
 * Paces the emulated MCU by the wall clock and carries bytes between its UART and the
 * pseudo-terminal. Each pass of run() reads the port, handles an opening or closing, then either
 * waits or runs one slice and writes out what it sent. The two anchors pair a wall-clock time with
 * an MCU cycle, and comparing the progress since then tells whether the MCU is ahead or behind.
 * The stop descriptor is checked in wait().
 */
#include "BoardBridge.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <poll.h>
#include <unistd.h>

namespace {
constexpr double kSliceSeconds = 0.001;
constexpr int kClosedPollMs = 20;
} // namespace

double monotonicSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

BoardBridge::BoardBridge(const SimOptions &options, Recorder &recorder, int stopFd)
    : m_options(options)
    , m_recorder(recorder)
    , m_stopFd(stopFd)
    , m_board(options.circuit, options.seed)
{
}

int BoardBridge::run()
{
    std::string error;
    // The port is published only once the firmware has loaded, and error holds the message of
    // whichever step failed.
    if (!m_board.load(m_options.firmwarePath, error) || !publish(error)) {
        std::fprintf(stderr, "scopelet-board: %s\n", error.c_str());
        return 1;
    }
    std::printf("READY %s\n", m_link.path().c_str());
    // A piped stdout is buffered in full, so without the flush a process waiting for READY would
    // not see it while the loop runs.
    std::fflush(stdout);

    for (;;) {
        // Sampled before the read: when it shows a close, the last bytes still get read and
        // recorded before portClosed() discards anything.
        const bool open = m_terminal.slaveOpen();
        // First what the front panel wrote, also just before it closed.
        if (m_open)
            readFromPort();
        if (open && !m_open)
            portOpened();
        else if (!open && m_open)
            portClosed();
        if (!m_open) {
            if (!wait(kClosedPollMs))
                break;
            continue;
        }

        const double now = monotonicSeconds();
        // Positive when the MCU lags: 10 ms after the anchor with 144000 cycles run, which is 9
        // ms, it is 1 ms behind.
        double behind = now - m_anchorSeconds
            - static_cast<double>(m_board.cycle() - m_anchorCycle) / EmulatedBoard::kCpuHz;
        if (behind > kMaxLagMs * 1e-3) {
            m_anchorSeconds = now;
            m_anchorCycle = m_board.cycle();
            behind = 0.0;
        }
        if (behind < 0.0) {
            // Adding 1 after truncation rounds the wait up: 0.4 ms ahead waits 1 ms, where a
            // timeout of 0 would spin.
            if (!wait(static_cast<int>(-behind * 1e3) + 1))
                break;
            continue;
        }
        // 16000 cycles; the clock is compared again after each slice.
        const auto slice = static_cast<std::uint64_t>(kSliceSeconds * EmulatedBoard::kCpuHz);
        if (!m_board.runUntil(m_board.cycle() + slice)) {
            std::fprintf(stderr, "scopelet-board: the MCU stopped\n");
            return 1;
        }
        writeToPort();
    }

    // The span runs from the first byte to the last and so holds one byte interval fewer than
    // there are bytes, hence the minus 1.
    if (m_board.bytesSent() > 1 && m_board.sendingCycles() > 0)
        std::fprintf(stderr, "scopelet-board: UART sent %llu bytes at %.0f bytes/s\n",
                     static_cast<unsigned long long>(m_board.bytesSent()),
                     static_cast<double>(m_board.bytesSent() - 1) * EmulatedBoard::kCpuHz
                         / static_cast<double>(m_board.sendingCycles()));
    // A stop while the port is open still closes the session in the record.
    if (m_open)
        m_recorder.event(monotonicSeconds(), "CLOSE");
    m_link.remove();
    return 0;
}

bool BoardBridge::publish(std::string &error)
{
    return m_terminal.create(error)
        && m_link.publish(m_options.portDir, m_options.name, m_terminal.slavePath(), error);
}

void BoardBridge::portOpened()
{
    m_open = true;
    m_recorder.event(monotonicSeconds(), "OPEN");
    m_board.reset();
    // Output left from before the reset must not reach the newly opened port.
    m_board.takeSent();
    // Anchoring here keeps the time spent closed from counting as lag.
    m_anchorSeconds = monotonicSeconds();
    m_anchorCycle = m_board.cycle();
}

void BoardBridge::portClosed()
{
    m_open = false;
    m_recorder.event(monotonicSeconds(), "CLOSE");
    m_board.takeSent();
    m_terminal.discardUnread();
}

void BoardBridge::readFromPort()
{
    std::array<std::uint8_t, 256> buffer{};
    for (;;) {
        const ssize_t got = m_terminal.read(buffer);
        if (got <= 0)
            return;
        const auto count = static_cast<std::size_t>(got);
        m_recorder.bytes(monotonicSeconds(), std::span(buffer.data(), count));
        m_board.receive(buffer.data(), count);
    }
}

void BoardBridge::writeToPort()
{
    const std::vector<std::uint8_t> sent = m_board.takeSent();
    std::size_t done = 0;
    // A write may take only part of the bytes; done marks where the next one resumes.
    while (done < sent.size()) {
        const ssize_t wrote = m_terminal.write(std::span(sent.data() + done, sent.size() - done));
        if (wrote <= 0)
            return; // the terminal is full: the rest is lost, as on a real line
        done += static_cast<std::size_t>(wrote);
    }
}

bool BoardBridge::wait(int ms)
{
    std::array<pollfd, 2> fds{pollfd{m_stopFd, POLLIN, 0},
                              pollfd{m_terminal.masterFd(), POLLIN, 0}};
    // While the port is closed the master reports a hang-up at once: poll
    // the stop descriptor alone then.
    const nfds_t count = m_open ? 2 : 1;
    // An interrupted poll leaves revents at 0 and so counts as an early end of the wait, after
    // which run() works out the lag again. Other failures end the loop like a stop.
    if (::poll(fds.data(), count, ms) < 0 && errno != EINTR)
        return false;
    return (fds[0].revents & POLLIN) == 0;
}
