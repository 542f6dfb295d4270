/*
 * Gives each control a fixed rectangle in the client area and derives from it the point where a
 * hand clicks. Radio buttons are written relative to their group and moved into place by
 * inGroup(), so moving a group means changing its corner alone. The slider's points come from the
 * handle's travel instead of its rectangle. FrontPanel adds the window's origin to the click
 * points.
 */
#include "PanelPlaces.h"

namespace {

constexpr QPoint kInnerOffset{2, 18};

// For Range5V the corner 32,352 plus the offset 2,18 plus the button's own 6,0 puts its left top
// at 40,370.
constexpr QRect inGroup(QPoint group, QRect button)
{
    return button.translated(group + kInnerOffset);
}

constexpr QPoint kVoltageGroup{32, 352};
constexpr QPoint kTimeGroup{104, 352};
constexpr QPoint kTriggerGroup{712, 352};

// The slider's groove: 320 pixels high; its handle's centre runs over the
// middle part, the maximum (110) at the top.
constexpr QRect kTrackBar{752, 0, 40, 320};
constexpr int kTrackBarMax = 110;
// The centre travels 300 pixels, from 10 to 310, and not the full 320 of the groove.
constexpr int kHandleTravelTop = 10;
constexpr int kHandleTravelBottom = 310;

} // namespace

QRect placeOf(Control control)
{
    switch (control) {
    case Control::Chart:
        return {32, 32, 720, 300};
    case Control::TrackBar:
        return kTrackBar;
    case Control::Range5V:
        return inGroup(kVoltageGroup, {6, 0, 40, 42});
    case Control::Range10V:
        return inGroup(kVoltageGroup, {6, 42, 40, 42});
    case Control::Time100us:
        return inGroup(kTimeGroup, {6, 0, 88, 28});
    case Control::Time200us:
        return inGroup(kTimeGroup, {94, 0, 88, 28});
    case Control::Time500us:
        return inGroup(kTimeGroup, {182, 0, 88, 28});
    case Control::Time1ms:
        return inGroup(kTimeGroup, {6, 28, 88, 28});
    case Control::Time2ms:
        return inGroup(kTimeGroup, {94, 28, 88, 28});
    case Control::Time5ms:
        return inGroup(kTimeGroup, {182, 28, 88, 28});
    case Control::Time10ms:
        return inGroup(kTimeGroup, {6, 56, 88, 28});
    case Control::Rising:
        return inGroup(kTriggerGroup, {6, 0, 56, 42});
    case Control::Falling:
        return inGroup(kTriggerGroup, {6, 42, 56, 42});
    case Control::WaveBtn:
        return {504, 352, 48, 25};
    case Control::Frequency:
        return {400, 397, 72, 23};
    case Control::Duty:
        return {504, 397, 48, 23};
    case Control::DeviceSearch:
        return {400, 426, 109, 30};
    case Control::Toggle:
        return {568, 352, 129, 104};
    case Control::StatusBar:
        return {0, 476, 800, 24};
    case Control::TriggerState:
        return {392, 457, 172, 19};
    case Control::TriggerMode:
        return {568, 457, 72, 19};
    case Control::TriggerPosition:
        return {642, 457, 70, 19};
    case Control::LevelField:
        return {714, 457, 70, 19};
    }
    // Reached only by a value outside the enumeration; the result is a null rectangle.
    return {};
}

// Range5V, 42 high from row 370, is clicked at 47,390: 7 pixels in from its left end, at middle
// height.
QPoint clickPointOf(Control control)
{
    const QRect place = placeOf(control);
    switch (control) {
    case Control::Range5V:
    case Control::Range10V:
    case Control::Time100us:
    case Control::Time200us:
    case Control::Time500us:
    case Control::Time1ms:
    case Control::Time2ms:
    case Control::Time5ms:
    case Control::Time10ms:
    case Control::Rising:
    case Control::Falling:
        return {place.left() + 7, place.center().y()};
    case Control::Frequency:
    case Control::Duty:
    case Control::LevelField:
        // The text, not the arrows at the right end.
        return {place.left() + 15, place.center().y()};
    default:
        return place.center();
    }
}

// The same point as trackBarPointFor(110).
QPoint trackBarTop() { return {kTrackBar.center().x(), kHandleTravelTop}; }

// The scale runs downwards: 110 gives row 10, 55 gives 10 + 55 * 300 / 110 = 160, and 0 gives 310.
// Multiplying before dividing matters, as 300 / 110 alone would be cut to 2. Levels outside 0 to
// 110 are not clamped and land beyond the travel.
QPoint trackBarPointFor(int level)
{
    const int travel = kHandleTravelBottom - kHandleTravelTop;
    return {kTrackBar.center().x(),
            kHandleTravelTop + (kTrackBarMax - level) * travel / kTrackBarMax};
}

// The chart ends at row 331 and the groups begin at 352, so row 342 keeps about ten pixels to
// either side.
QPoint restingPoint()
{
    // Between the chart and the controls below it, left of the time label.
    return {300, 342};
}
