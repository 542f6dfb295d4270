/*
 * Looks up fixed Timer0 settings by character; '1' has no case and takes the default.
 */
#include "SampleClock.h"

namespace board {

SampleClock sampleClock(uint8_t timeBaseCode)
{
    switch (timeBaseCode) {
    case '0': return {2, 39, 20};
    case '2': return {2, 159, 80};
    case '3': return {3, 49, 200};
    case '4': return {3, 99, 400};
    default: return {2, 79, 40};
    }
}

} // namespace board
