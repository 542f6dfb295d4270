#pragma once
// Where a second window (the analysis window, the frequency-response
// window) first opens: beside the panel that is its parent, inside the
// screen the panel is on, never over the panel where the screen has room
// for both, as large as it wants or as the room allows (services'
// besidePanel); the panel moves aside where only that makes room. The
// window manager's frame is taken to be the panel's own.
// User-interface thread only.

class QWidget;

// Places `window` beside its parent widget; nothing without a parent or a
// screen.
void placeBesideThePanel(QWidget &window);
