/*
 * Starts Xvfb as a child process and learns from its output which display it chose. start()
 * returns true only after that number has arrived, so clients may connect from then on.
 */
#include "XServer.h"

#include <QProcessEnvironment>

namespace {
constexpr int kStartTimeoutMs = 20000;
}

bool XServer::start(const QString &logPath, QSize screenSize)
{
    // Gives "3840x1200x24" for the default size; XClient::grab() relies on the 24-bit depth.
    const QString screen =
        QStringLiteral("%1x%2x24").arg(screenSize.width()).arg(screenSize.height());
    // -displayfd 1: the server chooses a free display and writes its number
    // on standard output once it accepts connections.
    const QStringList arguments{QStringLiteral("-displayfd"),
                                QStringLiteral("1"),
                                QStringLiteral("-screen"),
                                QStringLiteral("0"),
                                screen,
                                QStringLiteral("-nolisten"),
                                QStringLiteral("tcp"),
                                QStringLiteral("-noreset")};
    if (!m_process.start(QStringLiteral("Xvfb"), arguments,
                         QProcessEnvironment::systemEnvironment(), logPath, true))
        return false;
    const QByteArray number = m_process.readLine(kStartTimeoutMs).trimmed();
    bool ok = false;
    // Only checks that the line is a number, which an empty one is not; the text itself forms the
    // name, "99" becoming ":99".
    number.toInt(&ok);
    if (!ok) {
        // The process may be running although it gave no number, so it is stopped before failure
        // is reported.
        m_process.stop();
        return false;
    }
    m_display = QStringLiteral(":") + QString::fromLatin1(number);
    return true;
}
