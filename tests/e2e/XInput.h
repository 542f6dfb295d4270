#pragma once
// The user's hands on one X display, through xdotool (XTEST): pointer
// clicks and drags at screen points, typing and keys to the focused window.
// Each call returns once xdotool has sent its events (bounded); false when
// xdotool failed.

#include <QPoint>
#include <QSize>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class XInput {
public:
    void setDisplay(const QString &display);

    bool click(QPoint at, int button = 1);
    // Presses on from, moves in steps to to, releases there.
    bool drag(QPoint from, QPoint to);
    // Puts the pointer where it touches no control.
    bool moveAway(QPoint to);
    bool type(const QString &text);
    bool key(const QString &keys);
    // Resizes a top-level window as a window manager's frame would.
    bool resizeWindow(unsigned long window, QSize size);

private:
    bool run(const QStringList &arguments);

    QProcessEnvironment m_environment;
};
