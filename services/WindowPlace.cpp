/*
 * Works out window positions from plain rectangles. Outer sizes include the frame, while the
 * results are client positions, so the frame's left and top are added back at the end. besidePanel
 * tries the sides of the panel first, then moving the panel, then overlapping it.
 */
#include "services/WindowPlace.h"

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

namespace {

// Between the panel's frame and the window's.
constexpr int kGap = 6;

} // namespace

BesidePlace besidePanel(const QRect &available, const QRect &panel, const QMargins &frame,
                        const QSize &wanted, const QSize &least)
{
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    // The least height wins over the area's, so on a very low screen the window may reach past the
    // bottom.
    const int height = std::max(least.height(),
                                std::min(wanted.height(), available.height() - frameHeight));
    // The client rectangle whose outer left edge is at outerLeft.
    const auto at = [&](int outerLeft, int width, int panelTop) {
        // The inner max keeps the upper limit from falling below the lower one, which clamp does
        // not allow.
        const int top = std::clamp(panelTop, available.top(),
                                   std::max(available.top(),
                                            available.bottom() + 1 - height - frameHeight));
        return QRect(outerLeft + frame.left(), top + frame.top(), width, height);
    };
    // QRect's right() is the last pixel inside. With the area ending at 1919, the panel at 899 and
    // a frame width of 2, 1919 - 899 - 6 - 2 leaves 1012.
    const int roomRight = available.right() - panel.right() - kGap - frameWidth;
    const int roomLeft = panel.left() - available.left() - kGap - frameWidth;
    const int right = std::min(wanted.width(), roomRight);
    const int left = std::min(wanted.width(), roomLeft);
    // Equal widths go to the right.
    if (right >= least.width() && right >= left)
        return {at(panel.right() + 1 + kGap, right, panel.top()), std::nullopt};
    if (left >= least.width())
        return {at(panel.left() - kGap - frameWidth - left, left, panel.top()), std::nullopt};

    const int roomBeside = available.width() - panel.width() - kGap - frameWidth;
    if (roomBeside >= least.width()) {
        // This is an offset, not a corner: its y is 0, so the panel moves only sideways.
        const QPoint panelCorner = QPoint(available.left(), panel.top()) - panel.topLeft();
        const QRect moved = panel.translated(panelCorner);
        const QPoint panelClient = moved.topLeft() + QPoint(frame.left(), frame.top());
        return {at(moved.right() + 1 + kGap, std::min(wanted.width(), roomBeside), panel.top()),
                panelClient};
    }
    // Here the width may fall below least; the outer right edge meets the area's.
    const int width = std::min(wanted.width(), available.width() - frameWidth);
    return {at(available.right() + 1 - width - frameWidth, width, panel.top()), std::nullopt};
}
