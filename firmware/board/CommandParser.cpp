/*
 * Gathers received bytes into an eight-byte window that always starts with '$', and checks the
 * window once it is full. A valid one becomes the current command; otherwise the window slides to
 * its next '$' and goes on filling.
 */
#include "CommandParser.h"

namespace board {

bool decodeCommand(const uint8_t *bytes, Settings &out)
{
    const uint32_t frequency = (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 8) | bytes[4];
    const bool valid = bytes[0] == kCommandStart && bytes[1] >= '0' && bytes[1] <= '4'
        && frequency <= kMaxFrequencyHz && bytes[5] <= kMaxDutyPercent
        && bytes[6] <= kMaxTriggerLevel && (bytes[7] == 'R' || bytes[7] == 'F');
    // A rejected command leaves out untouched, so the last good settings survive.
    if (!valid)
        return false;
    out.timeBaseCode = bytes[1];
    out.frequencyHz = frequency;
    out.dutyPercent = bytes[5];
    out.triggerLevel = bytes[6];
    out.triggerEdge = bytes[7];
    return true;
}

bool CommandParser::feed(uint8_t byte, uint8_t now)
{
    // The 8-bit difference survives the counter's wrap: from 255 to 1 is 2 ticks.
    if (m_count > 0 && uint8_t(now - m_startTick) >= kCommandTimeoutTicks)
        m_count = 0;
    if (m_count == 0) {
        if (byte != kCommandStart)
            return false;
        m_startTick = now;
    }
    m_pending[m_count++] = byte;
    if (m_count < kCommandLength)
        return false;
    if (decodeCommand(m_pending, m_command)) {
        m_count = 0;
        return true;
    }
    resync();
    return false;
}

void CommandParser::resync()
{
    // With '$' at 0 and 3, five bytes stay; with no second '$', none.
    uint8_t from = 1;
    while (from < m_count && m_pending[from] != kCommandStart)
        ++from;
    for (uint8_t i = from; i < m_count; ++i)
        m_pending[i - from] = m_pending[i];
    // The '$' that now leads came after the dropped one: keeping the old
    // start tick can only drop it sooner, never keep a stale one longer.
    m_count = uint8_t(m_count - from);
}

} // namespace board
