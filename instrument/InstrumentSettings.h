#pragma once
// What the front panel last told the instrument with a settings command: the
// time-base code, the generator's frequency and duty cycle, the trigger level
// and the trigger edge. A board that resets starts from the defaults below.

#include <cstdint>

struct InstrumentSettings {
    char timeBaseCode = '1';
    std::uint32_t frequencyHz = 1000;
    // Percent; values above 100 act as 100.
    std::uint8_t dutyPercent = 50;
    // Tenths of a volt; 101 and above can never be crossed (full scale is 10 V).
    std::uint8_t triggerLevel = 110;
    // 'R' rising or 'F' falling.
    char triggerEdge = 'R';

    bool operator==(const InstrumentSettings &) const = default;
};
