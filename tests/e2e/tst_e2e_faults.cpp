// A line that misbehaves and a user who does not wait: the instrument hangs
// up in mid-stream, sends nothing but junk for a long while, streams without
// a pause, and the controls are pressed while a search runs and while sweeps
// are decoded. Each time the program stays up and usable.

#include "ProcStat.h"
#include "RigTest.h"
#include "TracePicture.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

constexpr int kWatchMs = 3000;
// An idle program uses next to nothing; one that spins on an error uses
// all the processor it gets.
constexpr double kIdleShare = 0.3;
// How long the junk-only line runs; SCOPELET_E2E_RANDOM_SECONDS sets it
// (60 for the long run).
constexpr int kDefaultRandomSeconds = 20;
// Every control a hand can reach, in an order that ends with acquisition
// running (the toggle is pressed twice) and a level that never triggers.
const QList<Control> kEveryControl{
    Control::Time100us, Control::Range5V,   Control::Falling,      Control::Time200us,
    Control::Toggle,    Control::Time500us, Control::WaveBtn,      Control::Range10V,
    Control::Time2ms,   Control::Rising,    Control::Toggle,       Control::Time5ms,
    Control::Frequency, Control::Duty,      Control::DeviceSearch, Control::Time10ms,
    Control::Chart,     Control::StatusBar, Control::Time1ms,
};
// Above the wave's high level (4.8 V) and within the range: never triggers.
constexpr int kLevelAboveTheWave = 70;

} // namespace

class FaultsTest : public RigTest {
    Q_OBJECT

private slots:
    void init() { setUpRig(); }
    void cleanup() { tearDownRig(); }

    void hangUpMidStream();
    void junkOnlyLine();
    void streamWithoutPause();
    void clicksWhileSearching();
    void clicksWhileDecoding();

private:
    // Clicks every control once, and drags the slider; false when xdotool
    // failed or the program ended.
    bool pressEverything(FrontPanel &panel);
    // Clicks a time base and waits until its code goes out.
    bool clickGetsThrough(FrontPanel &panel, VirtualInstrument &instrument, Control timeBase,
                          char code);
};

bool FaultsTest::pressEverything(FrontPanel &panel)
{
    for (Control control : kEveryControl) {
        if (!panel.click(control) || !panel.isRunning()) {
            m_why = QStringLiteral("clicking failed or the program ended");
            return false;
        }
    }
    return panel.drag(trackBarTop(), trackBarPointFor(kLevelAboveTheWave)) && panel.isRunning();
}

bool FaultsTest::clickGetsThrough(FrontPanel &panel, VirtualInstrument &instrument,
                                  Control timeBase, char code)
{
    const qsizetype since = instrument.record().size();
    if (!panel.click(timeBase)) {
        m_why = QStringLiteral("xdotool could not click");
        return false;
    }
    const bool sent = waitUntil(
        [&] {
            const QList<WireEvent> commands =
                only(instrument.record().from(since), {WireEvent::Command});
            return !commands.isEmpty() && commands.last().bytes.at(1) == code;
        },
        kWireMs);
    if (!sent)
        m_why = QStringLiteral("no command with code %1 after the click").arg(code);
    return sent;
}

void FaultsTest::hangUpMidStream()
{
    VirtualInstrument *instrument =
        rig().addInstrument("scope", {"--model", "3", "--hangup-after", "30"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());

    QVERIFY2(waitUntil([&] { return instrument->record().count(WireEvent::Hangup) == 1; }, kWireMs),
             "the instrument did not hang up");
    QVERIFY2(instrument->waitForReady(kWireMs), "the instrument did not come back");
    // No error storm: no boxes, and the program idles.
    QCOMPARE(mostBoxesOver(*panel, kWatchMs), 0);
    const double share = cpuShareOver(panel->process().pid(), kWatchMs);
    QVERIFY2(share >= 0 && share < kIdleShare,
             qPrintable(QStringLiteral("CPU share %1").arg(share)));

    // The user searches again: found on the new port, acquisition resumes.
    const qsizetype since = instrument->record().size();
    QVERIFY(panel->click(Control::DeviceSearch));
    QVERIFY2(waitUntil([&] { return instrument->record().count(WireEvent::Open) == 2; }, kStartMs),
             "the search did not open the new port");
    QVERIFY2(waitForCommands(*instrument, since, 2, kStartMs), why());
    QVERIFY2(chartKeepsChanging(*panel), why());
    QCOMPARE(panel->boxes().size(), 0);
}

void FaultsTest::junkOnlyLine()
{
    const int seconds = qEnvironmentVariableIsSet("SCOPELET_E2E_RANDOM_SECONDS")
        ? qEnvironmentVariableIntValue("SCOPELET_E2E_RANDOM_SECONDS")
        : kDefaultRandomSeconds;
    VirtualInstrument *instrument =
        rig().addInstrument("scope", {"--model", "3", "--random-bytes"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());

    // Junk at the full line rate all along; a click now and then still gets
    // its command out, and no box ever shows.
    const QList<std::pair<Control, char>> clicks{{Control::Time5ms, '3'},
                                                 {Control::Time100us, '0'},
                                                 {Control::Time2ms, '2'},
                                                 {Control::Time1ms, '1'}};
    QElapsedTimer clock;
    clock.start();
    for (int n = 0; clock.elapsed() < seconds * 1000; ++n) {
        const auto [control, code] = clicks.at(n % clicks.size());
        QVERIFY2(clickGetsThrough(*panel, *instrument, control, code), why());
        QCOMPARE(mostBoxesOver(*panel, 2000), 0);
    }
    QVERIFY(panel->isRunning());
}

void FaultsTest::streamWithoutPause()
{
    VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3", "--flood"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());
    QVERIFY2(chartKeepsChanging(*panel), why());

    // The drain before each command ends although bytes never stop coming.
    QVERIFY2(clickGetsThrough(*panel, *instrument, Control::Time5ms, '3'), why());
    QVERIFY2(clickGetsThrough(*panel, *instrument, Control::Time100us, '0'), why());
    QVERIFY2(clickGetsThrough(*panel, *instrument, Control::Time500us, '0'), why());
    QVERIFY2(chartKeepsChanging(*panel), why());
    QCOMPARE(panel->boxes().size(), 0);
}

void FaultsTest::clicksWhileSearching()
{
    VirtualInstrument *a = rig().addInstrument("a", {"--silent"});
    VirtualInstrument *b = rig().addInstrument("b", {"--silent"});
    VirtualInstrument *c = rig().addInstrument("c", {"--model", "3", "--hangup-after", "20"});
    QVERIFY2(a && b && c, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*c);
    QVERIFY2(panel, why());
    // With the instrument's port closed, a search goes through both
    // strangers again (about 4 s) before it finds the instrument. The search
    // starts at once: the panel's watch reopens a port that comes back
    // within a second, and a search then takes the open port's stream.
    QVERIFY2(waitUntil([&] { return c->record().count(WireEvent::Hangup) == 1; }, kWireMs),
             "the instrument did not hang up");

    const qsizetype since = c->record().size();
    QVERIFY(panel->click(Control::DeviceSearch));
    QVERIFY2(waitUntil([&] { return panel->splashShown(); }, kWireMs), "no splash");
    int rounds = 0;
    while (panel->splashShown()) {
        QVERIFY2(pressEverything(*panel), why());
        ++rounds;
    }
    QVERIFY2(rounds > 0, "the search ended before the clicks");

    // Found again; a press of Device Search during the search started no
    // other search.
    QVERIFY2(waitForCommands(*c, since, 2, kStartMs), why());
    QVERIFY2(chartKeepsChanging(*panel), why());
    QCOMPARE(mostBoxesOver(*panel, kWatchMs), 0);
    // The search may pass over both strangers more than once while the
    // instrument is away; none is opened after it is found.
    const double found = only(c->record().from(since), {WireEvent::Command}).first().seconds;
    for (VirtualInstrument *stranger : {a, b}) {
        const QList<WireEvent> opens = only(stranger->record().events(), {WireEvent::Open});
        QVERIFY(opens.size() >= 2);
        QVERIFY2(opens.last().seconds < found, "a stranger was opened after the instrument was found");
    }
    QCOMPARE(c->record().count(WireEvent::Open), 2);
}

void FaultsTest::clicksWhileDecoding()
{
    VirtualInstrument *instrument =
        rig().addInstrument("scope", {"--model", "3", "--flood", "--cut"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());
    QVERIFY(panel->click(Control::Time100us));
    QVERIFY2(chartKeepsChanging(*panel), why());

    for (int round = 0; round < 3; ++round)
        QVERIFY2(pressEverything(*panel), why());
    QVERIFY2(clickGetsThrough(*panel, *instrument, Control::Time5ms, '3'), why());
    QVERIFY2(chartKeepsChanging(*panel), why());
    QCOMPARE(mostBoxesOver(*panel, kWatchMs), 0);
}

QTEST_GUILESS_MAIN(FaultsTest)
#include "tst_e2e_faults.moc"
