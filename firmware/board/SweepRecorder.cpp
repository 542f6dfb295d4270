/*
 * Writes samples round a ring while a countdown runs; a trigger sets the countdown anew, so the
 * ring ends up holding the window around it.
 */
#include "SweepRecorder.h"

namespace board {

uint8_t triggerThreshold(uint8_t levelTenths)
{
    if (levelTenths == 0 || levelTenths > 100)
        return 0;
    // Level 1 already gives 2, which leaves 0 free to mean no trigger; 50 gives 127.
    return uint8_t(uint16_t(levelTenths) * 255 / 100);
}

void SweepRecorder::start(uint8_t *buffer, uint8_t levelTenths, uint8_t edge)
{
    m_buffer = buffer;
    m_next = 0;
    m_taken = 0;
    m_remaining = kSweepSamples;
    m_threshold = triggerThreshold(levelTenths);
    m_rising = edge != 'F';
    m_armed = m_threshold != 0;
    m_triggered = false;
    m_previous = 0;
}

bool SweepRecorder::add(uint8_t sample)
{
    if (m_remaining == 0)
        return true;
    m_buffer[m_next] = sample;
    m_next = m_next + 1 == kSweepSamples ? 0 : m_next + 1;
    if (m_taken < kSweepSamples)
        ++m_taken;

    // m_taken already counts this sample, so the 51st is the first that can trigger.
    if (m_armed && m_taken > kPretrigger) {
        const bool crossed = m_rising ? (m_previous < m_threshold && sample >= m_threshold)
                                      : (m_previous >= m_threshold && sample < m_threshold);
        // The decrement below counts the trigger itself, so 449 samples follow it.
        if (crossed) {
            m_armed = false;
            m_triggered = true;
            // This sample is the trigger; kPretrigger samples lie before it.
            m_remaining = kSweepSamples - kPretrigger;
        }
    }
    m_previous = sample;
    --m_remaining;
    return m_remaining == 0;
}

} // namespace board
