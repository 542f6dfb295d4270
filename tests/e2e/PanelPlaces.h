#pragma once
// Where the front panel's controls lie in its client area (800 x 500), as
// the window lays them out: radio buttons sit in their group's inner area,
// which begins 2 pixels right of and 18 pixels below the group's corner.

#include <QPoint>
#include <QRect>
#include <QSize>

enum class Control {
    Chart,
    TrackBar,
    Range5V,
    Range10V,
    Time100us,
    Time200us,
    Time500us,
    Time1ms,
    Time2ms,
    Time5ms,
    Time10ms,
    Rising,
    Falling,
    WaveBtn,
    Frequency,
    Duty,
    DeviceSearch,
    Toggle,
    StatusBar,
    // In the strip under the toggle and the edge group.
    TriggerState,
    TriggerMode,
    TriggerPosition,
    LevelField,
};

inline constexpr QSize kClientSize{800, 500};

// The control's rectangle in client coordinates.
QRect placeOf(Control control);
// Where a hand clicks it: a radio button on its indicator (left end, middle
// height), anything else in its middle.
QPoint clickPointOf(Control control);
// The slider's handle when it is at its top (position 110), and the point
// of the groove that stands for about the given level (tenths of a volt) in
// the 10 V range. The level actually set is read from the wire.
QPoint trackBarTop();
QPoint trackBarPointFor(int level);
// A point inside the window that touches no control (hover effects off).
QPoint restingPoint();
