#pragma once
// The colours of a zoomable plot's grid, frame and labels, shared by the
// analysis and frequency-response windows' plots so that they read alike
// (the panel's chart keeps its own: a dotted silver grid on its fixed axes),
// and of the cursors, the same on the panel's chart and the analysis window's.

#include <QColor>

namespace plotColours {

inline const QColor grid(200, 200, 200);
inline const QColor frame(96, 96, 96);
inline const QColor label(48, 48, 48);
inline const QColor timeCursor(170, 0, 170);
inline const QColor voltCursor(0, 130, 130);

} // namespace plotColours
