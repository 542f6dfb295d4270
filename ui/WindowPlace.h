#pragma once
// Where the panel opens: at its fixed place when the whole window, frame
// included, lies within the available area of the screen it opens on;
// otherwise centred on that area (a laptop's 1366 x 768 screen has no room
// for it at the fixed place). Pure; callable from any thread.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

// The top-left corner of the client area. available: the screen's area free
// of panels and docks; client: the window's client size; frame: what the
// window manager adds around it (title bar, borders), as far as known.
QPoint panelPlace(const QRect &available, const QSize &client, const QMargins &frame,
                  const QPoint &fixedPlace);
