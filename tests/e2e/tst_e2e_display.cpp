// What the user sees of the stream: sweeps drawn at a slow and at the fast
// time bases (the number of periods on the chart tells which part of a
// sweep is shown, and at what scale), a triggered sweep held with its red
// marker while the toggle shows "stopped" and nothing more is sent, and the
// re-arm that resumes at once when the frame asks for it.

#include "RigTest.h"
#include "TracePicture.h"

#include <QTest>

namespace {

// A held sweep stays the same picture for this long; a running one changes
// with every sweep (a few times a second).
constexpr int kHeldMs = 2000;
// Well inside the square wave's span (about 0.2 V to 4.8 V): every sweep
// crosses it.
constexpr int kLevelInTheWave = 25;

} // namespace

class DisplayTest : public RigTest {
    Q_OBJECT

private slots:
    void init() { setUpRig(); }
    void cleanup() { tearDownRig(); }

    void traceAtTimeBase_data();
    void traceAtTimeBase();
    void triggeredSweepIsHeld();
    void rearmResumesAtOnce();

private:
    // Drags the slider into the wave and waits for the command with the
    // level it set; the record's size before the drag is in since.
    bool setLevelInTheWave(FrontPanel &panel, VirtualInstrument &instrument, qsizetype &since);
};

bool DisplayTest::setLevelInTheWave(FrontPanel &panel, VirtualInstrument &instrument,
                                    qsizetype &since)
{
    since = instrument.record().size();
    if (!panel.drag(trackBarTop(), trackBarPointFor(kLevelInTheWave))) {
        m_why = QStringLiteral("xdotool could not drag");
        return false;
    }
    return waitForSent(
        instrument, since,
        {'1', 1000, 50, kLevelInTheWave - kLevelSlack, kLevelInTheWave + kLevelSlack, 'R'});
}

void DisplayTest::traceAtTimeBase_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("frequency");
    QTest::addColumn<Control>("timeBase");
    QTest::addColumn<char>("code");
    QTest::addColumn<int>("periods");

    // Periods on the chart: the generator's frequency times the time the
    // chart spans (20 divisions; at the fast time bases one window of the
    // sweep, drawn from the left edge).
    const QStringList model3{"--model", "3"};
    QTest::newRow("slow: 10 ms/div, 50 Hz") << model3 << 50 << Control::Time10ms << '4' << 10;
    QTest::newRow("single sweep: 1 ms/div, 1 kHz")
        << model3 << 1000 << Control::Time1ms << '1' << 20;
    QTest::newRow("fast: 100 us/div, 5 kHz, five windows")
        << model3 << 5000 << Control::Time100us << '0' << 10;
    QTest::newRow("fast: 200 us/div, 2 kHz, two windows")
        << model3 << 2000 << Control::Time200us << '0' << 8;
    QTest::newRow("fast, unknown model: 100 us/div, ten windows")
        << QStringList{"--model", "4"} << 5000 << Control::Time100us << '0' << 10;
    // Junk between frames and frames cut short: whole frames still come
    // through and are drawn.
    QTest::newRow("junk and cut frames: 2 ms/div, 500 Hz")
        << model3 + QStringList{"--garbage", "--cut"} << 500 << Control::Time2ms << '2' << 20;
    QTest::newRow("junk and cut frames: 100 us/div, 5 kHz")
        << model3 + QStringList{"--garbage", "--cut"} << 5000 << Control::Time100us << '0' << 10;
}

void DisplayTest::traceAtTimeBase()
{
    QFETCH(QStringList, options);
    QFETCH(int, frequency);
    QFETCH(Control, timeBase);
    QFETCH(char, code);
    QFETCH(int, periods);

    VirtualInstrument *instrument = rig().addInstrument("scope", options);
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());

    const qsizetype since = instrument->record().size();
    QVERIFY(panel->enter(Control::Frequency, frequency));
    QVERIFY(panel->click(Control::WaveBtn));
    QVERIFY(panel->click(timeBase));
    QVERIFY(panel->rest());
    // The last send carries both changes.
    QVERIFY2(waitForSent(*instrument, since, {code, quint32(frequency), 50, 110, 110, 'R'}), why());

    // Each period draws one rising and one falling edge across the middle
    // of the wave; the first and last may fall just off the chart.
    const int low = 2 * periods - 2;
    const int high = 2 * periods + 2;
    QVERIFY2(waitForChart(
                 *panel,
                 [&](const QImage &chart) {
                     const TraceShape shape = traceShape(chart);
                     return shape.edgeCrossings >= low && shape.edgeCrossings <= high;
                 },
                 QStringLiteral("%1 to %2 edges").arg(low).arg(high)),
             why());
    QVERIFY2(chartKeepsChanging(*panel), why());
}

void DisplayTest::triggeredSweepIsHeld()
{
    VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());
    QVERIFY2(waitForChart(
                 *panel, [](const QImage &c) { return countPixels(c, isTraceBlue) > 0; },
                 QStringLiteral("a trace")),
             why());
    const QImage running = toggleLook(*panel);

    qsizetype since = 0;
    QVERIFY2(setLevelInTheWave(*panel, *instrument, since), why());
    QVERIFY(panel->rest());
    QVERIFY2(waitForChart(
                 *panel, [](const QImage &c) { return countPixels(c, isMarkerRed) > 0; },
                 QStringLiteral("the trigger marker")),
             why());

    // Held: the toggle shows "stopped", the sweep stays as it is, and no
    // further settings go out.
    const QImage stopped = toggleLook(*panel);
    const double change = differingFraction(running, stopped);
    if (change < kToggleLookChange) {
        rig().keepPicture(running, QStringLiteral("toggle-running"));
        rig().keepPicture(stopped, QStringLiteral("toggle-after-trigger"));
    }
    QVERIFY2(change >= kToggleLookChange,
             qPrintable(QStringLiteral("the toggle did not change to stopped (%1)").arg(change)));
    const qsizetype held = instrument->record().size();
    const QImage first = panel->grab(placeOf(Control::Chart));
    QTest::qWait(kHeldMs);
    const QImage later = panel->grab(placeOf(Control::Chart));
    QCOMPARE(differingFraction(first, later), 0.0);
    QVERIFY(countPixels(later, isTraceBlue) > 0);
    QVERIFY2(staysQuiet(*instrument, held, 0), why());

    // Run again: the settings go out again, and the next sweep that
    // crosses the level is held in turn.
    const qsizetype restart = instrument->record().size();
    QVERIFY(panel->click(Control::Toggle));
    QVERIFY(panel->rest());
    QVERIFY2(waitForCommands(*instrument, restart, 2), why());
    QVERIFY2(waitForChart(
                 *panel,
                 [&](const QImage &c) {
                     return countPixels(c, isMarkerRed) > 0 && differingFraction(c, later) > 0.0;
                 },
                 QStringLiteral("a new held sweep")),
             why());
}

void DisplayTest::rearmResumesAtOnce()
{
    VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3", "--rearm"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());
    const QImage running = toggleLook(*panel);

    qsizetype since = 0;
    QVERIFY2(setLevelInTheWave(*panel, *instrument, since), why());
    const QByteArray levelCommand =
        only(instrument->record().from(since), {WireEvent::Command}).last().bytes;
    QVERIFY(panel->rest());

    // Every triggered frame stops and re-arms at once: the settings go out
    // again after each, the chart keeps changing, the toggle keeps running.
    const qsizetype afterLevel = instrument->record().size();
    QVERIFY2(waitForCommands(*instrument, afterLevel, 6), why());
    for (const WireEvent &e : only(instrument->record().from(afterLevel), {WireEvent::Command}))
        QCOMPARE(describe({e}), describe({WireEvent{WireEvent::Command, 0, levelCommand}}));
    QVERIFY2(chartKeepsChanging(*panel), why());
    const double change = differingFraction(running, toggleLook(*panel));
    QVERIFY2(change < kToggleLookChange,
             qPrintable(QStringLiteral("the toggle does not look running (%1)").arg(change)));
}

QTEST_GUILESS_MAIN(DisplayTest)
#include "tst_e2e_display.moc"
