#pragma once
// The colours of a zoomable plot's grid, frame and labels, shared by the
// analysis and frequency-response windows' plots so that they read alike.
// (The panel's chart keeps its own: a dotted silver grid on its fixed axes.)

#include <QColor>

namespace plotColours {

inline const QColor grid(200, 200, 200);
inline const QColor frame(96, 96, 96);
inline const QColor label(48, 48, 48);

} // namespace plotColours
