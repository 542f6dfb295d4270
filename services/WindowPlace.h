#pragma once
// Where the panel opens: at its fixed place when the whole window, frame
// included, lies within the available area of the screen it opens on;
// otherwise centred on that area (a laptop's 1366 x 768 screen has no room
// for it at the fixed place). Pure; callable from any thread.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// The top-left corner of the client area. available: the screen's area free
// of panels and docks; client: the window's client size; frame: what the
// window manager adds around it (title bar, borders), as far as known.
QPoint panelPlace(const QRect &available, const QSize &client, const QMargins &frame,
                  const QPoint &fixedPlace);

// Where a second window (the analysis window) first opens: beside the panel,
// never over it where the screen allows.
struct BesidePlace {
    QRect window;                  // the window's client rectangle
    std::optional<QPoint> panelAt; // the panel's new client corner, if it moves
};

// available: the screen's free area; panel: the panel's outer rectangle
// (frame included); frame: what the window manager adds around a window;
// wanted, least: the window's client size wanted and the least it works at.
// The window goes right of the panel, or left of it where there is more
// room, as wide as wanted or as the room allows (not below least), as tall
// as wanted within the area, level with the panel's top. Where neither side
// has room for least but the area is wide enough for both, the panel moves
// to the area's left edge and the window goes right of it. On an area too
// small even for that, the window lies at the area's right edge, over the
// panel as little as it can.
BesidePlace besidePanel(const QRect &available, const QRect &panel, const QMargins &frame,
                        const QSize &wanted, const QSize &least);
