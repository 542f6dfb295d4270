#pragma once
// Timer0's settings for the sample spacing of a time-base code: CTC mode
// (TOP = OCR0A), each compare match starts one conversion of the ADC, so
// samples lie exactly top + 1 timer counts apart.
//
//   code   spacing   prescaler   counts
//   '0'     20 µs        8          40
//   '1'     40 µs        8          80
//   '2'     80 µs        8         160
//   '3'    200 µs       64          50
//   '4'    400 µs       64         100
//
// A conversion takes 13 ADC clocks at 1 MHz (13 µs), within the fastest
// spacing.

#include <stdint.h>

namespace board {

struct SampleClock {
    uint8_t clockSelect = 2; // CS02..CS00: 2 for /8, 3 for /64
    uint8_t top = 79;        // OCR0A
    uint16_t spacingMicros = 40;
};

// The clock for a code '0'..'4'; any other byte gives code '1''s.
SampleClock sampleClock(uint8_t timeBaseCode);

} // namespace board
