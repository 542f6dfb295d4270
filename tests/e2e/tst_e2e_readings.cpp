// Readings a user can trust, seen from outside: the time axis after a Device
// Search matches the sampling (a known square wave's period on the chart),
// the sweep held after an edge change triggered on the new edge, the slider
// takes the level its handle shows wherever the drag ends and from keys and
// the wheel, a generator value typed beyond its range goes out as the
// nearest bound, a port directory that cannot serve is said before any
// search, a port whose name holds a blank is found, and the window opens
// wholly on a small screen.

#include "RigTest.h"
#include "TracePicture.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Long enough for several acquisition ticks.
constexpr int kWatchMs = 3000;
// Well inside the square wave's span (about 0.2 V to 4.8 V).
constexpr int kLevelInTheWave = 25;

} // namespace

class ReadingsTest : public RigTest {
    Q_OBJECT

private slots:
    void init() { setUpRig(); }
    void cleanup() { tearDownRig(); }

    void searchEndsOnTheCheckedTimeBase();
    void heldSweepFollowsTheNewEdge();
    void sliderTakesTheReleasedLevel_data();
    void sliderTakesTheReleasedLevel();
    void sliderKeysAndWheel_data();
    void sliderKeysAndWheel();
    void typedGeneratorValue_data();
    void typedGeneratorValue();
    void portDirectoryThatCannotServe_data();
    void portDirectoryThatCannotServe();
    void portNameWithABlank();
    void windowPlace_data();
    void windowPlace();

private:
};

void ReadingsTest::searchEndsOnTheCheckedTimeBase()
{
    VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());

    qsizetype since = instrument->record().size();
    QVERIFY(panel->click(Control::Time100us));
    QVERIFY(panel->rest());
    QVERIFY2(waitForSent(*instrument, since, {'0', 1000, 50, 110, 110, 'R'}), why());

    // The search ends with a send of the settings: the checked time base's
    // code, 100 us/div.
    since = instrument->record().size();
    QVERIFY(panel->click(Control::DeviceSearch));
    QVERIFY(panel->rest());
    QVERIFY2(waitForCommands(*instrument, since, commandsPerSend('3'), kStartMs), why());
    QVERIFY2(waitForSent(*instrument, since, {'0', 1000, 50, 110, 110, 'R'}), why());

    // And the axis says 100 us/div too: a 1 kHz square wave changes level
    // every 500 us, five divisions, wherever the chart's divisions lie.
    double measured = 0.0;
    double expected = 0.0;
    const bool matching = waitForSweeps(
        *panel,
        [&](const QImage &chart) {
            expected = 5.0 * divisionWidth(chart);
            measured = meanEdgeSpacing(chart);
            return expected > 0.0 && std::abs(measured - expected) <= 0.08 * expected;
        },
        QStringLiteral("half periods of five divisions"));
    QVERIFY2(matching,
             qPrintable(why()
                        + QStringLiteral("; last: edges %1 px apart, five divisions %2 px")
                              .arg(measured)
                              .arg(expected)));
}

void ReadingsTest::heldSweepFollowsTheNewEdge()
{
    // 250 Hz at 1 ms/div: a period is four divisions, so a whole half
    // period lies on each side of the marker.
    constexpr quint32 kFrequency = 250;
    constexpr int kEdgeChanges = 10;

    VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());
    const QImage running = toggleLook(*panel);

    qsizetype since = instrument->record().size();
    QVERIFY(panel->enter(Control::Frequency, int(kFrequency)));
    QVERIFY(panel->click(Control::WaveBtn));
    QVERIFY(panel->rest());
    QVERIFY2(waitForSent(*instrument, since, {'1', kFrequency, 50, 110, 110, 'R'}), why());
    int level = 0;
    QVERIFY2(
        dragSliderTo(*panel, *instrument, kLevelInTheWave, {'1', kFrequency, 50, 0, 0, 'R'}, level),
        why());

    char edge = 'R';
    QImage previousHeld;
    for (int change = 0; change <= kEdgeChanges; ++change) {
        // Held: the marker on a sweep not seen before, the toggle pressed.
        QImage held;
        const bool isHeld = waitUntil(
            [&] {
                held = panel->grab(placeOf(Control::Chart));
                return countPixels(held, isMarkerRed) > 0
                    && differingFraction(held, previousHeld) > 0.0
                    && differingFraction(running, toggleLook(*panel)) >= kToggleLookChange;
            },
            kPictureMs);
        if (!isHeld)
            rig().keepPicture(held, QStringLiteral("not-held-%1").arg(change));
        QVERIFY2(isHeld,
                 qPrintable(QStringLiteral("no new held sweep after change %1").arg(change)));

        const int halfPeriod = qRound(2.0 * divisionWidth(held));
        QString seen;
        const char shown = edgeAtMarker(held, halfPeriod, seen);
        if (shown != edge)
            rig().keepPicture(held, QStringLiteral("held-after-change-%1").arg(change));
        QVERIFY2(shown == edge,
                 qPrintable(QStringLiteral("change %1: expected a %2 edge at the marker; %3")
                                .arg(change)
                                .arg(edge == 'R' ? "rising" : "falling", seen)));
        if (change == kEdgeChanges)
            break;

        // The other edge while stopped, then run: the next held sweep must
        // have triggered on it.
        previousHeld = held;
        edge = edge == 'R' ? 'F' : 'R';
        QVERIFY(panel->click(edge == 'R' ? Control::Rising : Control::Falling));
        since = instrument->record().size();
        QVERIFY(panel->click(Control::Toggle));
        QVERIFY(panel->rest());
        QVERIFY2(waitForSent(*instrument, since, {'1', kFrequency, 50, level, level, edge}), why());
    }
}

void ReadingsTest::sliderTakesTheReleasedLevel_data()
{
    QTest::addColumn<int>("startLevel"); // 110: the handle at the top
    QTest::addColumn<QPoint>("release"); // client coordinates
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<bool>("sentAtRelease");

    // The handle follows the pointer's height; the level is the handle's
    // wherever the button comes up. A level above the range (the top) is
    // taken too, and goes out with the next change. Every level here lies
    // above the square wave (4.8 V) or at 0: nothing triggers, acquisition
    // runs on and the next change is sent.
    QTest::newRow("released over the chart")
        << 110 << QPoint(500, trackBarPointFor(50).y()) << 40 << 60 << true;
    QTest::newRow("released right of the window")
        << 110 << QPoint(840, trackBarPointFor(70).y()) << 60 << 80 << true;
    QTest::newRow("released below the window") << 110 << QPoint(772, 560) << 0 << 0 << true;
    QTest::newRow("released above the window") << 70 << QPoint(772, -60) << 110 << 110 << false;
}

void ReadingsTest::sliderTakesTheReleasedLevel()
{
    QFETCH(int, startLevel);
    QFETCH(QPoint, release);
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(bool, sentAtRelease);

    VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());

    QPoint handle = trackBarTop();
    if (startLevel != 110) {
        int level = 0;
        QVERIFY2(dragSliderTo(*panel, *instrument, startLevel, {'1', 1000, 50, 0, 0, 'R'}, level),
                 why());
        handle = trackBarPointFor(level);
    }
    qsizetype since = instrument->record().size();
    QVERIFY(panel->drag(handle, release));
    QVERIFY(panel->rest());
    if (sentAtRelease)
        QVERIFY2(waitForSent(*instrument, since, {'1', 1000, 50, low, high, 'R'}), why());

    // The level in force is the one the handle shows: the next send
    // carries it.
    since = instrument->record().size();
    QVERIFY(panel->click(Control::Time2ms));
    QVERIFY(panel->rest());
    QVERIFY2(waitForSent(*instrument, since, {'2', 1000, 50, low, high, 'R'}), why());
}

void ReadingsTest::sliderKeysAndWheel_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("notches"); // of the wheel over the slider
    QTest::addColumn<int>("level");

    // From the top (110): a page is 10, a key step 1, a wheel notch 3.
    QTest::newRow("Page Down") << QStringList{"Page_Down"} << 0 << 100;
    QTest::newRow("Page Down twice") << QStringList{"Page_Down", "Page_Down"} << 0 << 90;
    QTest::newRow("Home") << QStringList{"Home"} << 0 << 0;
    QTest::newRow("Home, then Up twice") << QStringList{"Home", "Up", "Up"} << 0 << 2;
    QTest::newRow("wheel down five notches") << QStringList{} << -5 << 95;
}

void ReadingsTest::sliderKeysAndWheel()
{
    QFETCH(QStringList, keys);
    QFETCH(int, notches);
    QFETCH(int, level);

    VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());

    // A click on the handle gives the slider the focus and leaves it at the
    // top: a level above the range, nothing to send.
    QVERIFY(panel->clickAt(trackBarTop()));
    const qsizetype since = instrument->record().size();
    for (const QString &key : keys)
        QVERIFY(rig().input().key(key));
    if (notches != 0)
        QVERIFY(panel->wheel(trackBarPointFor(60), notches));
    QVERIFY(panel->rest());
    QVERIFY2(waitForSent(*instrument, since, {'1', 1000, 50, level, level, 'R'}), why());
}

void ReadingsTest::typedGeneratorValue_data()
{
    QTest::addColumn<Control>("field");
    QTest::addColumn<int>("typed");
    QTest::addColumn<bool>("enter"); // else 確定
    QTest::addColumn<int>("frequency");
    QTest::addColumn<int>("duty");

    // The frequency field takes 31 to 200000 Hz: 10 goes out as 31 Hz.
    QTest::newRow("frequency 10, 確定") << Control::Frequency << 10 << false << 31 << 50;
    QTest::newRow("frequency 10, Enter") << Control::Frequency << 10 << true << 31 << 50;
    // Enter in the duty field applies it as well.
    QTest::newRow("duty 7, Enter") << Control::Duty << 7 << true << 1000 << 7;
}

void ReadingsTest::typedGeneratorValue()
{
    QFETCH(Control, field);
    QFETCH(int, typed);
    QFETCH(bool, enter);
    QFETCH(int, frequency);
    QFETCH(int, duty);

    VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());

    const qsizetype since = instrument->record().size();
    QVERIFY(panel->enter(field, typed));
    QVERIFY(enter ? rig().input().key(QStringLiteral("Return")) : panel->click(Control::WaveBtn));
    QVERIFY(panel->rest());
    QVERIFY2(
        waitForSent(*instrument, since, {'1', quint32(frequency), quint8(duty), 110, 110, 'R'}),
        why());
}

void ReadingsTest::portDirectoryThatCannotServe_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("set but empty") << "empty";
    QTest::newRow("a regular file") << "file";
    QTest::newRow("missing") << "missing";
}

void ReadingsTest::portDirectoryThatCannotServe()
{
    QFETCH(QString, kind);

    QString value;
    if (kind == QStringLiteral("file")) {
        value = QDir(rig().workDir()).filePath(QStringLiteral("not-a-directory"));
        QFile file(value);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("scope\n");
    } else if (kind == QStringLiteral("missing")) {
        // The rig's own port directory, gone until an instrument is plugged in.
        value = rig().portDir();
        QVERIFY(QDir().rmdir(value));
    }
    FrontPanel *panel = rig().startPanelWithPortDir(value);
    QVERIFY2(panel, qPrintable(rig().why()));

    // Said before the window, in an error box, without a search (whose
    // splash would show).
    bool splash = false;
    const auto errorBoxWithoutSearch = [&] {
        QVERIFY2(waitUntil(
                     [&] {
                         splash = splash || panel->splashShown();
                         return !panel->boxes().isEmpty();
                     },
                     kStartMs),
                 "no error box");
        QVERIFY2(!splash, "a search ran: its splash was shown");
        QCOMPARE(panel->boxes().size(), 1);
        const TopWindow box = panel->boxes().first();
        QVERIFY2(panel->waitUntilDrawn(box, kPictureMs), "the box was not drawn");
        const bool isError = panel->isErrorBox(box);
        if (!isError)
            rig().keepPicture(rig().x().grab(box.geometry), QStringLiteral("box"));
        QVERIFY2(isError, "the box is not an error box");
        QVERIFY2(dismissBox(*panel), why());
    };
    errorBoxWithoutSearch();
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(panel->waitForMainWindow(kStartMs), "the window was not shown after the error");
    // Acquisition never started: no tick reports a closed port.
    QCOMPARE(mostBoxesOver(*panel, kWatchMs), 0);

    // A search from the button says it again.
    QVERIFY(panel->click(Control::DeviceSearch));
    errorBoxWithoutSearch();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(mostBoxesOver(*panel, kWatchMs), 0);

    if (kind == QStringLiteral("missing")) {
        // Once the directory is there, with an instrument in it, the next
        // search finds it.
        QVERIFY(QDir().mkdir(value));
        VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3"});
        QVERIFY2(instrument, qPrintable(rig().why()));
        QVERIFY(panel->click(Control::DeviceSearch));
        QVERIFY2(waitForCommands(*instrument, 0, commandsPerSend('3'), kStartMs), why());
        QVERIFY2(chartKeepsChanging(*panel), why());
        QCOMPARE(panel->boxes().size(), 0);
    }
}

void ReadingsTest::portNameWithABlank()
{
    VirtualInstrument *instrument = rig().addInstrument("my scope", {"--model", "3"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());
    QVERIFY2(chartKeepsChanging(*panel), why());
    QCOMPARE(mostBoxesOver(*panel, kWatchMs), 0);
}

void ReadingsTest::windowPlace_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<bool>("roomy");

    // Where it fits, the panel keeps its own place; else it is centred.
    QTest::newRow("3840x1200: its own place") << XServer::kScreenSize << true;
    QTest::newRow("1366x768: centred") << QSize(1366, 768) << false;
}

void ReadingsTest::windowPlace()
{
    QFETCH(QSize, screen);
    QFETCH(bool, roomy);

    if (screen != XServer::kScreenSize) {
        setUpRig(screen);
        if (QTest::currentTestFailed())
            return;
    }
    VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());

    const QRect client = panel->mainWindow()->geometry;
    const QRect whole({0, 0}, screen);
    QVERIFY2(whole.contains(client),
             qPrintable(QStringLiteral("client area at %1,%2 %3x%4 on a %5x%6 screen")
                            .arg(client.x())
                            .arg(client.y())
                            .arg(client.width())
                            .arg(client.height())
                            .arg(screen.width())
                            .arg(screen.height())));
    if (roomy) {
        QCOMPARE(client.topLeft(), QPoint(837, 233));
    } else {
        // Centred with room for a window manager's frame: a few pixels off
        // the screen's centre at most.
        const QPoint off = client.center() - whole.center();
        QVERIFY2(std::abs(off.x()) <= 20 && std::abs(off.y()) <= 20,
                 qPrintable(QStringLiteral("client centre %1,%2 off the screen's centre")
                                .arg(off.x())
                                .arg(off.y())));
    }
    // The panel works where it is.
    QVERIFY2(chartKeepsChanging(*panel), why());
}

QTEST_GUILESS_MAIN(ReadingsTest)
#include "tst_e2e_readings.moc"
