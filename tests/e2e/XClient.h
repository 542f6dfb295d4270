#pragma once
// The test's own connection to its X server: which top-level windows a
// process shows, what the screen looks like, and the window manager's
// request to close a window (there is no window manager under Xvfb).
// Errors from windows that vanish while they are looked at are ignored.

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

struct _XDisplay;

struct TopWindow {
    unsigned long id = 0;
    QString title;
    QRect geometry; // on the screen
};

class XClient {
public:
    XClient() = default;
    XClient(const XClient &) = delete;
    XClient &operator=(const XClient &) = delete;
    ~XClient();

    bool open(const QString &display);
    // Ends the connection (before the server goes).
    void close();
    // The mapped top-level windows whose _NET_WM_PID is pid, in stacking
    // order (bottom first).
    QList<TopWindow> windowsOf(qint64 pid);
    // The screen's pixels in rect (RGB32); a null image on failure.
    QImage grab(const QRect &rect);
    // Sends WM_DELETE_WINDOW, as a window manager does when the user closes
    // the window.
    bool requestClose(unsigned long window);
    // The clipboard's text as its owner gives it (UTF8_STRING), waiting at
    // most timeoutMs for the answer; empty when there is no owner, no text
    // or no answer in time. (XClipboard.cpp)
    QString clipboardText(int timeoutMs);

private:
    _XDisplay *m_display = nullptr;
};
