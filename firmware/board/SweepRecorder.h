#pragma once
// One sweep taken sample by sample into a ring of 500, with its trigger.
//
// Without a trigger (level 0 or above 100) the sweep is the first 500
// samples. With one, the first kPretrigger samples are taken before the
// trigger is armed; from then on the first sample that crosses the level in
// the edge's direction (rising: the sample before below the threshold, this
// one at or above it; falling: the other way round) is the trigger, and the
// sweep goes on until it holds kPretrigger samples before the trigger and
// the rest after it: the trigger index is kPretrigger. When no sample has
// crossed by the 500th, the sweep ends there untriggered (index 999), so a
// sweep lasts at most 500 + 449 sample spacings.
//
// add() runs in the ADC's interrupt: a few comparisons, no loop.

#include <stdint.h>

namespace board {

const uint16_t kSweepSamples = 500;
const uint16_t kPretrigger = 50;
const uint16_t kNoTrigger = 999;

// The sample value a level in tenths of a volt stands for (255 is 10 V):
// level * 255 / 100, truncated. 0 for levels that never trigger.
uint8_t triggerThreshold(uint8_t levelTenths);

class SweepRecorder {
public:
    // Starts a sweep into buffer (kSweepSamples bytes, owned by the caller).
    void start(uint8_t *buffer, uint8_t levelTenths, uint8_t edge);
    // Takes the next sample; true when the sweep is complete (further
    // samples are ignored).
    bool add(uint8_t sample);

    bool complete() const { return m_remaining == 0; }
    // Where sample 0 of the complete sweep lies in the buffer.
    uint16_t first() const { return m_next; }
    uint16_t triggerIndex() const { return m_triggered ? kPretrigger : kNoTrigger; }

private:
    uint8_t *m_buffer = nullptr;
    uint16_t m_next = 0;      // where the next sample goes
    uint16_t m_taken = 0;     // samples taken, up to kSweepSamples
    uint16_t m_remaining = 0; // samples until the sweep is complete
    uint8_t m_threshold = 0;
    bool m_rising = true;
    bool m_armed = false;
    bool m_triggered = false;
    uint8_t m_previous = 0;
};

// The ring's sample i of a complete sweep whose sample 0 is at first.
inline uint8_t sweepSample(const uint8_t *buffer, uint16_t first, uint16_t i)
{
    const uint16_t at = first + i;
    return buffer[at >= kSweepSamples ? at - kSweepSamples : at];
}

} // namespace board
