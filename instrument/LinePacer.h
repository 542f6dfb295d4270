#pragma once
// Hands out queued bytes no faster than a serial line would carry them, so a
// reader sees the instrument's real timing: 230400 baud with a start and a
// stop bit per byte carry 23,040 bytes a second, about 23 ms for a frame.
// Times are seconds on one monotonic clock.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

inline constexpr double kLineBytesPerSecond = 23040.0;

class LinePacer {
public:
    explicit LinePacer(double bytesPerSecond = kLineBytesPerSecond);

    // Queues bytes to go out right after those still queued, and not before
    // notBefore.
    void enqueue(std::span<const std::uint8_t> bytes, double notBefore);

    // Takes every queued byte whose time on the line has come by now; the
    // span stays valid until the next call. After a stall of more than
    // kMaxLagSeconds the line restarts at now instead of bursting to catch up.
    std::span<const std::uint8_t> takeDue(double now);

    bool idle() const { return m_queue.empty(); }
    // Time the next queued byte is due; meaningful while not idle.
    double nextDueTime() const { return m_nextTime; }
    // Time the last byte queued so far has left the line.
    double endTime() const { return m_endTime; }

    // Drops everything queued; the line is free from now on.
    void clear(double now);

    static constexpr double kMaxLagSeconds = 0.1;

private:
    double m_bytesPerSecond;
    std::vector<std::uint8_t> m_queue;
    std::vector<std::uint8_t> m_taken;
    double m_nextTime = 0.0;
    double m_endTime = 0.0;
};
