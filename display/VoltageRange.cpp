#include "display/VoltageRange.h"

#include <algorithm>

namespace {

constexpr int kRange10V = 10;
constexpr int kRange5V = 5;
// Top of the 10 V range in tenths of a volt.
constexpr int kLevel10V = 100;

} // namespace

int positionFor10V(int position)
{
    // The divisor is the 10 V range over the 5 V one.
    return position <= kLevel10V ? position / (kRange10V / kRange5V) : position;
}

int positionFor5V(int position)
{
    // Limiting the position first keeps the product far from overflow.
    const int limited = std::clamp(position, kTrackBarMin, kTrackBarMax);
    return std::min(limited * rangeDivisor(kRange5V), kTrackBarMax);
}

int levelFromPosition(int position, int voltRange) { return position / rangeDivisor(voltRange); }

std::optional<double> triggerLineVolts(int triggerLevel, int voltRange)
{
    if (triggerLevel > fullScaleLevel(voltRange))
        return std::nullopt;
    return triggerLevel / 10.0;
}
