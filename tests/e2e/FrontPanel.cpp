/*
 * Starts the program as a child process in a controlled environment, then finds its windows by
 * process id and tells them apart by title and size. Hands and grabs on the main window take
 * client coordinates, which are moved by m_origin to reach the screen. waitForMainWindow() sets
 * that origin, so call it before clicking or grabbing. Boxes carry screen geometry already and are
 * used without the shift.
 */
#include "FrontPanel.h"

#include "TracePicture.h"
#include "XClient.h"
#include "XInput.h"

#include <QProcessEnvironment>
#include <QTest>

#include <algorithm>
#include <cstdlib>

namespace {
// The splash is known by this exact size alone, both in splashShown() and where boxes() leaves it
// out.
constexpr QSize kSplashSize{300, 450};
const QString kPanelTitle = QStringLiteral("Oscilloscope Ver.1.4");
}

bool FrontPanel::start(const PanelSetup &setup)
{
    // The port directory is what keeps the program off the machine's own
    // serial ports: never start it without one. Set but empty, the program
    // lists no port at all.
    if ((setup.portDir.isEmpty() && !setup.emptyPortDir) || setup.runtimeDir.isEmpty()
        || setup.configDir.isEmpty())
        return false;
    // The child inherits the test's own environment except for what is removed or replaced below.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The scaling, font and style variables would change the size or look of the controls, while
    // placeOf() gives fixed pixels and the colour checks expect known shades.
    for (const char *name :
         {"XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
          "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI",
          "QT_STYLE_OVERRIDE", "QT_QPA_PLATFORMTHEME"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("DISPLAY"), setup.display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("SCOPELET_PORT_DIR"), setup.portDir);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), setup.runtimeDir);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), setup.configDir);
    // An empty value must reach the program as set (printenv fails on an
    // unset name), or the program would look for the machine's ports.
    if (setup.portDir.isEmpty()
        && !runHelper(QStringLiteral("printenv"), {QStringLiteral("SCOPELET_PORT_DIR")},
                      environment, 15000))
        return false;
    return m_process.start(setup.programPath, {}, environment, setup.logPath, false);
}

QList<TopWindow> FrontPanel::windows() { return m_x.windowsOf(m_process.pid()); }

// The title alone is not enough, because a box may carry it too; the minimum size settles it.
// Gives nothing while no window matches both.
std::optional<TopWindow> FrontPanel::mainWindow()
{
    for (const TopWindow &w : windows()) {
        if (w.title == kPanelTitle && w.geometry.width() >= kClientSize.width()
            && w.geometry.height() >= kClientSize.height())
            return w;
    }
    return std::nullopt;
}

// On a timeout the origin stays as it was.
bool FrontPanel::waitForMainWindow(int timeoutMs)
{
    const bool shown = QTest::qWaitFor([this] { return mainWindow().has_value(); }, timeoutMs);
    if (shown)
        m_origin = mainWindow()->geometry.topLeft();
    return shown;
}

// While there is no main window, everything but the splash counts as a box.
QList<TopWindow> FrontPanel::boxes()
{
    // The panel's menus and boxes may carry its title too.
    const std::optional<TopWindow> main = mainWindow();
    QList<TopWindow> found;
    for (const TopWindow &w : windows()) {
        if ((!main || w.id != main->id) && w.geometry.size() != kSplashSize)
            found.append(w);
    }
    return found;
}

bool FrontPanel::splashShown()
{
    const QList<TopWindow> all = windows();
    return std::any_of(all.begin(), all.end(),
                       [](const TopWindow &w) { return w.geometry.size() == kSplashSize; });
}

// Looks at a square of at most 64 pixels, cut to the box's height: a box 40 high is searched over
// 64 x 40. More than 50 red pixels are needed, so a few stray ones do not count.
bool FrontPanel::isErrorBox(const TopWindow &box)
{
    // The icon sits at the box's left, in its upper part.
    const QRect iconArea(box.geometry.topLeft(), QSize(64, qMin(64, box.geometry.height())));
    return countPixels(m_x.grab(iconArea), isMarkerRed) > 50;
}

bool FrontPanel::waitUntilDrawn(const TopWindow &window, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            // A null picture counts as not drawn yet, and the wait goes on.
            const QImage picture = m_x.grab(window.geometry);
            if (picture.isNull())
                return false;
            // One pixel that differs from the top left one is enough, so the scan can stop early.
            const QRgb first = picture.pixel(0, 0);
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    if (picture.pixel(x, y) != first)
                        return true;
                }
            }
            return false;
        },
        timeoutMs);
}

bool FrontPanel::click(Control control) { return clickAt(clickPointOf(control)); }

bool FrontPanel::clickAt(QPoint client, int button)
{
    return m_input.click(toScreen(client), button);
}

bool FrontPanel::drag(QPoint fromClient, QPoint toClient)
{
    return m_input.drag(toScreen(fromClient), toScreen(toClient));
}

bool FrontPanel::wheel(QPoint client, int notches)
{
    // Buttons 4 and 5 are the wheel's notches up and down.
    const int button = notches > 0 ? 4 : 5;
    // Each notch is one click: -3 gives three clicks of button 5. Zero notches click nothing and
    // succeed.
    for (int i = 0; i < std::abs(notches); ++i) {
        if (!m_input.click(toScreen(client), button))
            return false;
    }
    return true;
}

bool FrontPanel::rest() { return m_input.moveAway(toScreen(restingPoint())); }

// The selected text is replaced by the first typed digit. Each step runs only if the one before
// succeeded, and no Return is sent afterwards.
bool FrontPanel::enter(Control field, int value)
{
    return click(field) && m_input.key(QStringLiteral("ctrl+a"))
        && m_input.type(QString::number(value));
}

bool FrontPanel::closeBox(const TopWindow &box)
{
    // Half way across and 8 pixels down: a box 200 wide at 900,300 is clicked at 1000,308. The
    // click comes first, so that Return follows it into the box.
    const QPoint intoIt = box.geometry.topLeft() + QPoint(box.geometry.width() / 2, 8);
    return m_input.click(intoIt) && m_input.key(QStringLiteral("Return"));
}

// True means the request was made, not that the window has closed.
bool FrontPanel::requestClose()
{
    const std::optional<TopWindow> main = mainWindow();
    return main && m_x.requestClose(main->id);
}

// The wait looks through mainWindow(), which ignores anything below kClientSize, so a smaller size
// runs into the timeout and gives false.
bool FrontPanel::resizeTo(QSize client)
{
    const std::optional<TopWindow> main = mainWindow();
    if (!main || !m_input.resizeWindow(main->id, client))
        return false;
    return QTest::qWaitFor(
        [&] {
            const std::optional<TopWindow> now = mainWindow();
            return now && now->geometry.size() == client;
        },
        5000);
}

QImage FrontPanel::grab(const QRect &client) { return m_x.grab(client.translated(m_origin)); }

// With an origin of 837,233 the client point 300,342 becomes 1137,575 on the screen.
QPoint FrontPanel::toScreen(QPoint client) { return client + m_origin; }
