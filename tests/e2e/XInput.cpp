/*
 * Turns each user action into the arguments of one xdotool run and starts it through runHelper()
 * with a time limit. setDisplay() must come first, since it fills the environment that directs
 * xdotool to the test's own server.
 */
#include "XInput.h"

#include "tests/common/ChildProcess.h"

namespace {
constexpr int kHelperTimeoutMs = 15000;
constexpr int kDragSteps = 6;

QString number(int value) { return QString::number(value); }
} // namespace

void XInput::setDisplay(const QString &display)
{
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(QStringLiteral("DISPLAY"), display);
    // The inherited authority file belongs to the surrounding session's display, not to this one.
    m_environment.remove(QStringLiteral("XAUTHORITY"));
}

bool XInput::click(QPoint at, int button)
{
    return run({"mousemove", number(at.x()), number(at.y()), "click", number(button)});
}

bool XInput::drag(QPoint from, QPoint to)
{
    // A slider follows the pointer only while the button is down: press,
    // move in a few steps as a hand does, release where the move ends.
    QStringList arguments{"mousemove", number(from.x()), number(from.y()), "mousedown", "1"};
    for (int step = 1; step <= kDragSteps; ++step) {
        // Multiplies before dividing, as step / kDragSteps alone would be 0 until the last step.
        // From x 100 to 160 the stops are 110, 120 and so on, ending exactly at 160.
        const QPoint at = from + (to - from) * step / kDragSteps;
        arguments << "sleep"
                  << "0.05"
                  << "mousemove" << number(at.x()) << number(at.y());
    }
    arguments << "sleep"
              << "0.05"
              << "mouseup"
              << "1";
    // One run covers the whole gesture; its seven pauses add 0.35 s.
    return run(arguments);
}

bool XInput::moveAway(QPoint to) { return run({"mousemove", number(to.x()), number(to.y())}); }

// At 40 ms a character, 100 characters take about 4 s of the 15 s limit.
bool XInput::type(const QString &text) { return run({"type", "--delay", "40", text}); }

bool XInput::key(const QString &keys) { return run({"key", keys}); }

bool XInput::resizeWindow(unsigned long window, QSize size)
{
    return run({QStringLiteral("windowsize"), QString::number(window),
                QString::number(size.width()), QString::number(size.height())});
}

bool XInput::run(const QStringList &arguments)
{
    return runHelper(QStringLiteral("xdotool"), arguments, m_environment, kHelperTimeoutMs);
}
