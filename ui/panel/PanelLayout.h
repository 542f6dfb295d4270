#pragma once
// How a control of the panel follows the window's size. At the panel's
// defined size (800 x 500) every control lies where the window defines it;
// the room a larger window adds goes to the chart, and each control keeps
// its distances to the window's nearest edges. Pure; any thread.

#include <QRect>
#include <QSize>

struct PanelAnchor {
    // Near: kept at its distance from the left (top) edge; Far: from the
    // right (bottom) edge; Both: from both, so it grows with the window.
    enum Side { Near, Far, Both };
    Side h = Near;
    Side v = Near;
};

// The control's rectangle in a window grown by growth from the defined size
// (defined: its rectangle there).
QRect anchoredRect(const QRect &defined, PanelAnchor anchor, QSize growth);
