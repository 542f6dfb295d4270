/*
 * Converts between slider positions, trigger levels in tenths of a volt, and volts for the two
 * input ranges. A level is the position divided by the range's divisor, and the way back
 * multiplies by it, so positions made from volts fall on whole levels.
 */
#include "rules/VoltageRange.h"

#include "rules/LevelText.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kRange10V = 10;
constexpr int kRange5V = 5;
// Top of the 10 V range in tenths of a volt.
constexpr int kLevel10V = 100;

} // namespace

// Integer division drops the remainder: 70 and 71 both give 35. Positions above 100 pass
// unchanged.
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

int positionForVolts(double volts, int voltRange)
{
    const int top = fullScaleLevel(voltRange);
    // Non-finite volts count as level 0; others round to the nearest tenth, so 2.46 V asks for
    // level 25 before the limits.
    const int level = std::isfinite(volts)
        ? static_cast<int>(std::clamp(std::lround(volts * 10), 0L, static_cast<long>(top)))
        : 0;
    return level * rangeDivisor(voltRange);
}

int positionForTypedVolts(double volts, int voltRange)
{
    // The limit is the slider's end, not the range's full scale as in positionForVolts, so a typed
    // level may lie above the range.
    const long top = kTrackBarMax / rangeDivisor(voltRange);
    const long level = std::isfinite(volts) ? std::clamp(std::lround(volts * 10), 0L, top) : 0L;
    return static_cast<int>(level) * rangeDivisor(voltRange);
}

double trackBarTopVolts(int voltRange)
{
    return levelFromPosition(kTrackBarMax, voltRange) / 10.0;
}

QString levelText(int triggerLevel, int voltRange)
{
    if (voltRange != kRange10V && voltRange != kRange5V)
        return QStringLiteral("—");
    const QString volts = QString::number(triggerLevel / 10.0, 'f', 1) + QStringLiteral(" V");
    // Tested before the "(above)" case, which would otherwise claim levels that are off.
    if (isTriggerOff(triggerLevel))
        return QStringLiteral("off");
    if (triggerLevel > fullScaleLevel(voltRange))
        return volts + QStringLiteral(" (above)");
    return volts;
}
