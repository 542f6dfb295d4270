/*
 * Measures the panel's frame and screen, lets besidePanel() work out both places, then moves the
 * panel if asked and puts the window in its own.
 */
#include "ui/common/BesideThePanel.h"

#include "services/WindowPlace.h"

#include <QScreen>
#include <QWidget>

void placeBesideThePanel(QWidget &window)
{
    QWidget *panel = window.parentWidget();
    const QScreen *screen = panel ? panel->screen() : nullptr;
    if (!screen)
        return;
    const QRect outer = panel->frameGeometry();
    const QRect inner = panel->geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    const BesidePlace place = besidePanel(screen->availableGeometry(), outer, frame, window.size(),
                                          window.minimumSizeHint());
    if (place.panelAt)
        panel->move(*place.panelAt);
    // Qt would enlarge a geometry smaller than the minimum size, so the minimum is lowered to fit
    // first.
    window.setMinimumSize(window.minimumSize().boundedTo(place.window.size()));
    window.setGeometry(place.window);
}
