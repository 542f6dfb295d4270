/*
 * Clamps the request, tries prescalers from finest to coarsest, then splits the chosen period into
 * high and low counts.
 */
#include "GeneratorTiming.h"

namespace board {

namespace {

struct Prescaler {
    uint16_t divisor;
    uint8_t clockSelect;
};
const Prescaler kPrescalers[] = {{1, 1}, {8, 2}, {64, 3}, {256, 4}, {1024, 5}};
const uint32_t kCounterSpan = 65536;

} // namespace

GeneratorTiming generatorTiming(uint32_t frequencyHz, uint8_t dutyPercent, uint32_t cpuHz)
{
    if (frequencyHz < kMinGeneratorHz)
        frequencyHz = kMinGeneratorHz;
    if (frequencyHz > kMaxGeneratorHz)
        frequencyHz = kMaxGeneratorHz;
    if (dutyPercent > 100)
        dutyPercent = 100;

    GeneratorTiming timing;
    uint32_t period = 0;
    for (const Prescaler &p : kPrescalers) {
        const uint32_t ticksPerSecond = cpuHz / p.divisor;
        // Adding half the frequency rounds to the nearest count. At 16 MHz, 31 Hz needs 516129
        // counts at /1, too many, but 64516 at /8, so top becomes 64515.
        period = (ticksPerSecond + frequencyHz / 2) / frequencyHz;
        timing.prescaler = p.divisor;
        timing.clockSelect = p.clockSelect;
        if (period <= kCounterSpan)
            break;
    }
    if (period > kCounterSpan)
        period = kCounterSpan;
    timing.top = uint16_t(period - 1);

    // At most 65536 * 100 + 50, so 32 bits suffice. Half of 16000 counts gives 8000, hence compare
    // 7999.
    const uint32_t high = (period * dutyPercent + 50) / 100;
    if (high == 0)
        timing.drive = PinDrive::Low;
    else if (high >= period)
        timing.drive = PinDrive::High;
    else
        timing.compare = uint16_t(high - 1);
    return timing;
}

} // namespace board
