#pragma once
// The program under test, started as its own process on the test's X
// display, with its own port directory and runtime directory, and looked at
// and handled from outside: its windows, its pixels, clicks at its
// controls' places.

#include "PanelPlaces.h"
#include "XClient.h"
#include "tests/common/ChildProcess.h"

#include <QImage>
#include <QList>
#include <QString>

#include <optional>

class XInput;

struct PanelSetup {
    QString programPath;
    QString display;
    QString portDir;
    QString runtimeDir;
    QString logPath;
    // The user's configuration folder (XDG_CONFIG_HOME), where the program
    // keeps its window's size and place: the test's own, never the user's.
    QString configDir;
    // SCOPELET_PORT_DIR set to the empty value on purpose (portDir empty):
    // started only once a child is seen to receive it set.
    bool emptyPortDir = false;
};

class FrontPanel {
public:
    FrontPanel(XClient &x, XInput &input)
        : m_x(x)
        , m_input(input)
    {
    }

    bool start(const PanelSetup &setup);
    ChildProcess &process() { return m_process; }
    bool isRunning() { return m_process.isRunning(); }

    // Its visible top-level windows.
    QList<TopWindow> windows();
    // The main window once it is shown: the panel's title, at 800 x 500 or
    // larger (the size it was last closed at).
    std::optional<TopWindow> mainWindow();
    bool waitForMainWindow(int timeoutMs);
    // Its boxes: visible windows that are neither the main window nor the
    // splash.
    QList<TopWindow> boxes();
    bool splashShown();
    // Whether a box shows the red error icon (the "Time out" box has none).
    // Ask once the box is drawn.
    bool isErrorBox(const TopWindow &box);
    // Waits (bounded) until a window has been drawn: its pixels are no
    // longer all of one colour, as they are between its mapping and its
    // first paint.
    bool waitUntilDrawn(const TopWindow &window, int timeoutMs);

    // Hands on the main window, at client coordinates.
    bool click(Control control);
    // Button 1 is the left, 3 the right.
    bool clickAt(QPoint client, int button = 1);
    bool drag(QPoint fromClient, QPoint toClient);
    // Turns the mouse wheel at a point by notches (positive: away from the
    // user, up; negative: down).
    bool wheel(QPoint client, int notches);
    bool rest();
    // Selects the whole text of a spin field and types the value.
    bool enter(Control field, int value);
    bool enter(Control field, const QString &text);
    // Closes a box as a user does: a click into it, then Return (its
    // default button).
    bool closeBox(const TopWindow &box);
    // Asks the main window to close, as its close button does.
    bool requestClose();
    // Resizes the main window as a user does at its frame's edge, and waits
    // (bounded) until it has that size.
    bool resizeTo(QSize client);

    // The main window's client area, or a part of it.
    QImage grab(const QRect &client = QRect({0, 0}, kClientSize));

private:
    QPoint toScreen(QPoint client);

    XClient &m_x;
    XInput &m_input;
    ChildProcess m_process;
    QPoint m_origin{837, 233};
};
