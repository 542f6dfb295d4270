#include "ui/WindowPlace.h"

#include <algorithm>

QPoint panelPlace(const QRect &available, const QSize &client, const QMargins &frame,
                  const QPoint &fixedPlace)
{
    const QRect atFixedPlace = QRect(fixedPlace, client).marginsAdded(frame);
    if (available.contains(atFixedPlace))
        return fixedPlace;
    const QSize outer = client.grownBy(frame);
    // Centred; where the window is larger than the area, its title bar
    // stays on screen.
    const int x = available.left() + std::max(0, (available.width() - outer.width()) / 2);
    const int y = available.top() + std::max(0, (available.height() - outer.height()) / 2);
    return QPoint(x + frame.left(), y + frame.top());
}
