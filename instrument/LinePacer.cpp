/*
 * Keeps a byte queue with two times: when its first byte is due and when its last has left. Both
 * follow from the byte rate, so calling takeDue late or unevenly doesn't shift the schedule until
 * the lag limit is passed.
 */
#include "LinePacer.h"

#include <algorithm>
#include <cmath>

LinePacer::LinePacer(double bytesPerSecond)
    : m_bytesPerSecond(bytesPerSecond)
{
}

void LinePacer::enqueue(std::span<const std::uint8_t> bytes, double notBefore)
{
    // A non-empty queue keeps its start time, so notBefore counts only when the line has run dry.
    if (m_queue.empty())
        m_nextTime = std::max(notBefore, m_endTime);
    m_queue.insert(m_queue.end(), bytes.begin(), bytes.end());
    m_endTime = m_nextTime + static_cast<double>(m_queue.size()) / m_bytesPerSecond;
}

std::span<const std::uint8_t> LinePacer::takeDue(double now)
{
    m_taken.clear();
    if (m_queue.empty() || now < m_nextTime)
        return {};
    if (now - m_nextTime > kMaxLagSeconds) {
        m_nextTime = now;
        m_endTime = m_nextTime + static_cast<double>(m_queue.size()) / m_bytesPerSecond;
    }
    // Byte j of the queue starts on the line at m_nextTime + j / rate.
    const double due = std::floor((now - m_nextTime) * m_bytesPerSecond) + 1.0;
    // At 23,040 bytes a second, 1 ms after m_nextTime gives floor(23.04) + 1 = 24 bytes, or fewer
    // if the queue is shorter.
    const std::size_t count = std::min(m_queue.size(), static_cast<std::size_t>(due));
    m_taken.assign(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(count));
    m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(count));
    m_nextTime += static_cast<double>(count) / m_bytesPerSecond;
    return m_taken;
}

void LinePacer::clear(double now)
{
    m_queue.clear();
    m_nextTime = now;
    m_endTime = now;
}
