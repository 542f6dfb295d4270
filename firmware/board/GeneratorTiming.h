#pragma once
// Timer1's settings for the square-wave generator on OC1A (pin 9): fast PWM
// with ICR1 as TOP (mode 14), non-inverting, so the pin is high from BOTTOM
// through the compare match:
//
//   frequency = cpu / (prescaler * (top + 1))
//   high time = (compare + 1) / (top + 1) of the period
//
// The prescaler is the smallest of 1, 8, 64, 256, 1024 whose period fits
// the 16-bit counter, for the finest steps of frequency and duty. A duty
// that rounds to no count or to the whole period holds the pin low or high
// (the timer then has no output: a compare of 0 would leave a one-count
// spike).

#include <stdint.h>

namespace board {

const uint32_t kCpuHz = 16000000;
const uint32_t kMinGeneratorHz = 31;
const uint32_t kMaxGeneratorHz = 200000;

enum class PinDrive : uint8_t { Low, Wave, High };

struct GeneratorTiming {
    uint16_t prescaler = 1;      // 1, 8, 64, 256 or 1024
    uint8_t clockSelect = 1;     // CS12..CS10 for that prescaler
    uint16_t top = 0;            // ICR1
    uint16_t compare = 0;        // OCR1A
    PinDrive drive = PinDrive::Wave;
};

// Settings for frequencyHz (taken as the nearest of 31..200000) and
// dutyPercent (above 100 taken as 100); period and high time rounded to
// the nearest count.
GeneratorTiming generatorTiming(uint32_t frequencyHz, uint8_t dutyPercent,
                                uint32_t cpuHz = kCpuHz);

} // namespace board
