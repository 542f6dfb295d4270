/*
 * Converts the trigger level to a sample value and scans neighbouring samples for the first
 * crossing; a level of 25 tenths gives 6375 / 100 = 63.
 */
#include "Trigger.h"

int triggerThreshold(int levelTenths) { return levelTenths * 255 / 100; }

std::uint16_t findTrigger(std::span<const std::uint8_t> samples, int levelTenths, char edge)
{
    const int threshold = triggerThreshold(levelTenths);
    const bool rising = edge == 'R';
    // Stops short of index kNoTrigger, so a real crossing is never mistaken for "no trigger".
    for (std::size_t i = 1; i < samples.size() && i < kNoTrigger; ++i) {
        const bool wasAbove = samples[i - 1] >= threshold;
        const bool isAbove = samples[i] >= threshold;
        if (rising ? (!wasAbove && isAbove) : (wasAbove && !isAbove))
            return static_cast<std::uint16_t>(i);
    }
    return kNoTrigger;
}
