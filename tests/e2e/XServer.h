#pragma once
// A private X server (Xvfb) for one test, on a display number it picks
// itself (-displayfd), so parallel tests never share or race for a display.
// The screen is wide enough that the splash, centred on it, lies beside the
// front panel and never over its controls; a test of how the panel places
// itself may ask for another size.

#include "tests/common/ChildProcess.h"

#include <QSize>
#include <QString>

class XServer {
public:
    static constexpr QSize kScreenSize{3840, 1200};

    // Starts the server with one screen of the given size and waits
    // (bounded) until it accepts clients. logPath receives its messages.
    // False on failure.
    bool start(const QString &logPath, QSize screenSize = kScreenSize);
    // ":N", empty before start() succeeded.
    QString display() const { return m_display; }
    void stop() { m_process.stop(); }

private:
    ChildProcess m_process;
    QString m_display;
};
