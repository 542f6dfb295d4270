/*
 * Works out each frame byte from its offset on demand, reading the samples through the sweep's
 * ring, and edits a finished sweep in place so that it holds no full run of pad bytes.
 */
#include "Frame.h"

#include "SweepRecorder.h"

namespace board {

uint8_t frameByte(const FrameSource &frame, uint16_t offset)
{
    if (offset < 4)
        return kMarker[offset];
    if (offset >= kFrameOffSamples && offset < kFrameOffTrigger)
        return sweepSample(frame.samples, frame.first, offset - kFrameOffSamples);
    switch (offset) {
    case 4: return frame.settings.timeBaseCode;
    case 5: return kModelDigit;
    case 6: return frame.settings.triggerLevel;
    case 7: return frame.settings.triggerEdge;
    case 8: return frame.settings.dutyPercent;
    case kFrameOffTrigger: return uint8_t(frame.triggerIndex >> 8);
    case kFrameOffTrigger + 1: return uint8_t(frame.triggerIndex);
    case kFrameOffNumber: return uint8_t(frame.number >> 8);
    case kFrameOffNumber + 1: return uint8_t(frame.number);
    default: return kPadByte;
    }
}

void breakRearmRuns(uint8_t *samples, uint16_t first)
{
    uint8_t run = 0;
    uint16_t at = first;
    for (uint16_t i = 0; i < kSweepSamples; ++i) {
        if (samples[at] != kPadByte) {
            run = 0;
        } else if (++run == kRearmRun) {
            // The lowered sample ends the run, so counting starts afresh: of 16 equal samples the
            // 8th and 16th change.
            samples[at] = kPadByte - 1;
            run = 0;
        }
        // Time order wraps in the ring, so a run across the buffer's end is still counted whole.
        at = at + 1 == kSweepSamples ? 0 : at + 1;
    }
}

} // namespace board
