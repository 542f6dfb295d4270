/*
 * Decides from the trigger mode and the last sweep's outcome what the chart draws and the state
 * line says, and snaps a dragged trigger position to whole percents.
 */
#include "rules/TriggerMode.h"

#include <algorithm>
#include <cmath>

QString triggerModeName(TriggerMode mode)
{
    switch (mode) {
    case TriggerMode::Normal:
        return QStringLiteral("Normal");
    case TriggerMode::Auto:
        return QStringLiteral("Auto");
    case TriggerMode::Single:
        break;
    }
    return QStringLiteral("Single");
}

SweepPicture pictureFor(TriggerMode mode, bool triggered)
{
    if (mode == TriggerMode::Single)
        return SweepPicture::AsItComes;
    if (triggered)
        return SweepPicture::Aligned;
    return mode == TriggerMode::Auto ? SweepPicture::AsItComes : SweepPicture::KeepLast;
}

QString triggerStateText(const TriggerScene &scene)
{
    // Tested before running: holding the sweep stops acquisition, so the line would otherwise read
    // "Stopped".
    if (scene.mode == TriggerMode::Single && scene.heldOnTrigger)
        return QStringLiteral("Triggered");
    if (!scene.running)
        return QStringLiteral("Stopped");
    // An empty lastTriggered equals neither false nor true, so until a sweep has come the text
    // falls through to waiting.
    if (scene.mode == TriggerMode::Auto && scene.lastTriggered == false)
        return QStringLiteral("Auto");
    if (scene.mode != TriggerMode::Single && scene.lastTriggered == true)
        return QStringLiteral("Triggered");
    return scene.levelOff ? QStringLiteral("No trigger: level off")
                          : QStringLiteral("Waiting for trigger");
}

QString triggerPositionText(double pretrigger)
{
    const long percent = std::lround(pretrigger * 100);
    if (percent == 50)
        return QStringLiteral("centre");
    return QStringLiteral("%1 %").arg(percent);
}

double triggerPositionFrom(double fraction)
{
    // Infinities give 0 as well, not the nearer end. A finite 0.126 becomes 12.6, rounds to 13 and
    // returns 0.13.
    if (!std::isfinite(fraction))
        return 0.0;
    return static_cast<double>(std::lround(std::clamp(fraction, 0.0, 1.0) * 100)) / 100.0;
}
