#pragma once
// The settings one command carries, as the board keeps them. Plain C++14
// for avr-g++ and the host compiler alike: no standard library beyond
// <stdint.h>.

#include <stdint.h>

namespace board {

struct Settings {
    uint8_t timeBaseCode = '1';   // '0'..'4'
    uint32_t frequencyHz = 1000;  // the generator, 24 bits on the wire
    uint8_t dutyPercent = 50;     // 0..100
    uint8_t triggerLevel = 110;   // tenths of a volt; above 100 never triggers
    uint8_t triggerEdge = 'R';    // 'R' rising, 'F' falling
};

inline bool sameSettings(const Settings &a, const Settings &b)
{
    return a.timeBaseCode == b.timeBaseCode && a.frequencyHz == b.frequencyHz
        && a.dutyPercent == b.dutyPercent && a.triggerLevel == b.triggerLevel
        && a.triggerEdge == b.triggerEdge;
}

// The model digit the board announces and puts in every frame's header:
// model 3, whose time-base codes '0'..'4' stand for 20..400 µs.
const uint8_t kModelDigit = '3';

} // namespace board
