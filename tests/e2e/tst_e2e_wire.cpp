// What crosses the line between the front panel and the instrument: the
// first settings command after the search in each model's framing, the
// bytes that a user's clicks put on the line (and the clicks that put
// none), and the single reset command when the window closes.

#include "RigTest.h"

#include <QTest>

#include <csignal>

namespace {

// A settings command's pauses are 50 ms; the bounds leave room for a busy
// machine reading the line late.
constexpr double kPauseLowS = 0.020;
constexpr double kPauseHighS = 0.500;
// Longer than a few acquisition ticks (300 ms, 500 ms at the fastest time
// bases): a change that would be sent has been sent by then.
constexpr int kQuietMs = 1500;

enum class Act { Click, Enter, DragToLevel, Expect, ExpectQuiet };

// One step of a user's session: a hand on a control, or what the line must
// show next.
struct Step {
    Act act = Act::Click;
    Control control = Control::Chart;
    int value = 0;
    ExpectedCommand command;
};

Step click(Control c) { return {Act::Click, c, 0, {}}; }
Step enter(Control c, int value) { return {Act::Enter, c, value, {}}; }
Step dragToLevel(int level) { return {Act::DragToLevel, Control::TrackBar, level, {}}; }
Step sends(ExpectedCommand c) { return {Act::Expect, Control::Chart, 0, c}; }
Step quiet() { return {Act::ExpectQuiet, Control::Chart, 0, {}}; }

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class WireTest : public RigTest {
    Q_OBJECT

private slots:
    void init() { setUpRig(); }
    void cleanup() { tearDownRig(); }

    void firstCommandPerModel_data();
    void firstCommandPerModel();
    void controlsOnTheWire_data();
    void controlsOnTheWire();
    void closingSendsTheReset_data();
    void closingSendsTheReset();

private:
    // Runs the steps against a found model-3 instrument.
    void runSteps(FrontPanel &panel, VirtualInstrument &instrument, const QList<Step> &steps);
    // The events of one send after event since, once all its commands are in.
    QList<WireEvent> nextSend(VirtualInstrument &instrument, qsizetype since, char model);
};

QList<WireEvent> WireTest::nextSend(VirtualInstrument &instrument, qsizetype since, char model)
{
    if (!waitForCommands(instrument, since, commandsPerSend(model)))
        return {};
    return only(instrument.record().from(since), {WireEvent::Command, WireEvent::Percent});
}

void WireTest::firstCommandPerModel_data()
{
    QTest::addColumn<char>("model");
    QTest::addColumn<QStringList>("framing");

    // 1 ms/div, 1000 Hz, 50 %, level 110, rising; models 2 and 3 have their
    // own code for 1 ms/div, every other model the slow table's.
    const QString fast = QStringLiteral("24 31 00 03 E8 32 6E 52");
    const QString slow = QStringLiteral("24 30 00 03 E8 32 6E 52");
    QTest::newRow("model 2: once, byte by byte") << '2' << QStringList{fast};
    QTest::newRow("model 3: percent, twice") << '3' << QStringList{"%", fast, fast};
    QTest::newRow("model 4 (unknown): twice") << '4' << QStringList{slow, slow};
}

void WireTest::firstCommandPerModel()
{
    QFETCH(char, model);
    QFETCH(QStringList, framing);

    VirtualInstrument *instrument =
        rig().addInstrument("scope", {"--model", QString(QChar(model))});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());
    // Nothing changes after start-up: no second send may follow.
    QTest::qWait(kQuietMs);

    const WireRecord record = instrument->record();
    const QList<WireEvent> sent =
        only(record.events(), {WireEvent::Open, WireEvent::Percent, WireEvent::Command});
    QCOMPARE(describe(sent), QStringList{"OPEN"} + framing);
    // The pauses between the writes of one send.
    for (qsizetype i = 2; i < sent.size(); ++i) {
        const double pause = sent.at(i).seconds - sent.at(i - 1).seconds;
        QVERIFY2(
            pause >= kPauseLowS && pause <= kPauseHighS,
            qPrintable(QStringLiteral("pause of %1 ms before write %2").arg(pause * 1000).arg(i)));
    }
}

void WireTest::runSteps(FrontPanel &panel, VirtualInstrument &instrument, const QList<Step> &steps)
{
    qsizetype since = instrument.record().size();
    for (qsizetype n = 0; n < steps.size(); ++n) {
        const Step &step = steps.at(n);
        const QByteArray where = QByteArray("step ") + QByteArray::number(n + 1) + ": ";
        switch (step.act) {
        case Act::Click:
            QVERIFY(panel.click(step.control));
            break;
        case Act::Enter:
            QVERIFY(panel.enter(step.control, step.value));
            break;
        case Act::DragToLevel:
            QVERIFY(panel.drag(trackBarTop(), trackBarPointFor(step.value)));
            break;
        case Act::ExpectQuiet:
            QVERIFY2(staysQuiet(instrument, since, kQuietMs), where + why());
            break;
        case Act::Expect: {
            const QList<WireEvent> sent = nextSend(instrument, since, '3');
            QVERIFY2(sent.size() >= 3, where + why());
            QCOMPARE(describe({sent.at(0)}), QStringList{"%"});
            QVERIFY2(matches(sent.at(1), step.command), where + why());
            QCOMPARE(describe({sent.at(2)}), describe({sent.at(1)}));
            since = instrument.record().size();
            break;
        }
        }
    }
}

void WireTest::controlsOnTheWire_data()
{
    QTest::addColumn<QList<Step>>("steps");

    // A model-3 instrument at its start-up settings: 1 ms/div (code '1'),
    // 1000 Hz, 50 %, level 110, rising.
    QTest::newRow("time base 5 ms/div")
        << QList<Step>{click(Control::Time5ms), sends({'3', 1000, 50, 110, 110, 'R'})};
    QTest::newRow("time base 100 us/div")
        << QList<Step>{click(Control::Time100us), sends({'0', 1000, 50, 110, 110, 'R'})};
    // The range is the display's alone; 5 V clips the level to 55, which
    // the next send carries.
    QTest::newRow("range sends nothing")
        << QList<Step>{click(Control::Range5V), quiet(), click(Control::Time2ms),
                       sends({'2', 1000, 50, 55, 55, 'R'})};
    QTest::newRow("edge waits for the next change")
        << QList<Step>{click(Control::Falling), quiet(), click(Control::Time10ms),
                       sends({'4', 1000, 50, 110, 110, 'F'})};
    QTest::newRow("frequency applied while running")
        << QList<Step>{enter(Control::Frequency, 2500), quiet(), click(Control::WaveBtn),
                       sends({'1', 2500, 50, 110, 110, 'R'})};
    // A duty of 36 is the command's start byte, sent as it is.
    QTest::newRow("duty equal to the start byte") << QList<Step>{
        enter(Control::Duty, 36), click(Control::WaveBtn), sends({'1', 1000, 36, 110, 110, 'R'})};
    QTest::newRow("stop, apply while stopped, run")
        << QList<Step>{click(Control::Toggle),
                       quiet(),
                       enter(Control::Frequency, 200000),
                       click(Control::WaveBtn),
                       sends({'1', 200000, 50, 110, 110, 'R'}),
                       click(Control::Toggle),
                       sends({'1', 200000, 50, 110, 110, 'R'})};
    // Above the square wave's high level (4.8 V): nothing triggers.
    QTest::newRow("trigger level from the slider")
        << QList<Step>{dragToLevel(70), sends({'1', 1000, 50, 55, 85, 'R'})};
    QTest::newRow("trigger level above the range") << QList<Step>{
        dragToLevel(106), quiet(), click(Control::Time2ms), sends({'2', 1000, 50, 101, 110, 'R'})};
}

void WireTest::controlsOnTheWire()
{
    QFETCH(QList<Step>, steps);

    VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());
    runSteps(*panel, *instrument, steps);
}

void WireTest::closingSendsTheReset_data()
{
    QTest::addColumn<char>("model");
    QTest::addColumn<QList<Step>>("before");
    QTest::addColumn<QStringList>("reset");
    QTest::addColumn<int>("signal"); // 0: the window's close; else a signal to the program

    // Code '0', 1000 Hz and level 110 whatever was set; duty and edge as set.
    QTest::newRow("model 3 after changes")
        << '3' << QList<Step>{enter(Control::Frequency, 2500),
                              enter(Control::Duty, 36),
                              click(Control::WaveBtn),
                              sends({'1', 2500, 36, 110, 110, 'R'}),
                              click(Control::Falling),
                              click(Control::Time10ms),
                              sends({'4', 2500, 36, 110, 110, 'F'})}
        << QStringList{"%", "24 30 00 03 E8 24 6E 46", "24 30 00 03 E8 24 6E 46"} << 0;
    QTest::newRow("model 2") << '2' << QList<Step>{} << QStringList{"24 30 00 03 E8 32 6E 52"} << 0;
    QTest::newRow("model 4 (unknown)")
        << '4' << QList<Step>{}
        << QStringList{"24 30 00 03 E8 32 6E 52", "24 30 00 03 E8 32 6E 52"} << 0;
    // Ended by a signal, the program closes as the window's close does.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        QTest::addRow("model 2, signal %d", signal)
            << '2' << QList<Step>{} << QStringList{"24 30 00 03 E8 32 6E 52"} << signal;
    }
}

void WireTest::closingSendsTheReset()
{
    QFETCH(char, model);
    QFETCH(QList<Step>, before);
    QFETCH(QStringList, reset);
    QFETCH(int, signal);

    VirtualInstrument *instrument =
        rig().addInstrument("scope", {"--model", QString(QChar(model))});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());
    runSteps(*panel, *instrument, before);
    if (QTest::currentTestFailed())
        return;

    const qsizetype since = instrument->record().size();
    if (signal == 0)
        QVERIFY(panel->requestClose());
    else
        panel->process().signal(signal);
    QVERIFY2(panel->process().waitForExit(kExitMs), "the program did not end");
    QCOMPARE(panel->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(panel->process().exitCode(), signal == 0 ? 0 : 128 + signal);
    QVERIFY2(waitUntil([&] { return instrument->record().count(WireEvent::Close) >= 1; }, kExitMs),
             "the port was not closed");
    const QList<WireEvent> after = only(instrument->record().from(since),
                                        {WireEvent::Percent, WireEvent::Command, WireEvent::Close});
    QCOMPARE(describe(after), reset + QStringList{"CLOSE"});
}

QTEST_GUILESS_MAIN(WireTest)
#include "tst_e2e_wire.moc"
