// The live instrument: every sweep the line carries reaches the screen, and
// every change reaches the board at once, never two commands closer than
// the time base's tick. The panel's own counters (printed once a second with
// SCOPELET_DECODER_COUNTERS) say what it decoded and painted; the
// instrument's record says what crossed the line and when.

#include "RigTest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <optional>

namespace {

// Within the wave of the instrument's generator (0.2 to 4.8 V): 2.5 V.
constexpr int kLevelInTheWave = 25;
// How long the counters are watched for a rate.
constexpr int kWatchMs = 3000;
// A frame's time on the line at 1 ms/div: 20 ms of capture, 23 ms of transfer.
constexpr double kFrameSeconds1ms = 0.020 + 529 * 10 / 230400.0;

// The panel's counters as its last line in the log says them; the lines
// come once a second, and `line` numbers them.
struct Counters {
    qint64 shown = 0;
    qint64 triggerStops = 0;
    qint64 stale = 0;
    qint64 painted = 0;
    qint64 rearms = 0;
    int line = 0;
};

std::optional<Counters> lastCounters(const QString &logPath)
{
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return std::nullopt;
    static const QRegularExpression line(QStringLiteral(
        "frames shown (\\d+),.*trigger stops (\\d+), stale frames passed (\\d+), sweeps painted "
        "(\\d+), re-arms (\\d+)"));
    std::optional<Counters> last;
    int count = 0;
    const QList<QByteArray> lines = log.readAll().split('\n');
    for (const QByteArray &l : lines) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(l));
        if (m.hasMatch())
            last = Counters{m.captured(1).toLongLong(), m.captured(2).toLongLong(),
                            m.captured(3).toLongLong(), m.captured(4).toLongLong(),
                            m.captured(5).toLongLong(), ++count};
    }
    return last;
}

// Seconds on the record's clock (CLOCK_MONOTONIC, as QElapsedTimer's).
double monotonicNow()
{
    QElapsedTimer now;
    now.start();
    return now.msecsSinceReference() / 1000.0;
}

// The start of each send (model 3: its '%') after event since.
QList<double> sendTimes(const WireRecord &record, qsizetype since)
{
    QList<double> times;
    for (const WireEvent &e : record.from(since)) {
        if (e.kind == WireEvent::Percent)
            times.append(e.seconds);
    }
    return times;
}

enum class Hand { Click, DragToLevel, Apply };
struct Action {
    Hand hand = Hand::Click;
    Control control = Control::Chart;
    int value = 0;
};
Action click(Control c) { return {Hand::Click, c, 0}; }
Action dragTo(int level) { return {Hand::DragToLevel, Control::TrackBar, level}; }
Action apply(int hertz) { return {Hand::Apply, Control::Frequency, hertz}; }

} // namespace

Q_DECLARE_METATYPE(QList<Action>)

class LiveTest : public RigTest {
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("SCOPELET_DECODER_COUNTERS", "1"); }
    void init() { setUpRig(); }
    void cleanup() { tearDownRig(); }

    void everySweepIsDrawn();
    void commandsLeaveAtOnceAndApart_data();
    void commandsLeaveAtOnceAndApart();
    void keepRunningTakesEveryTriggeredFrame();
    void silentBoardIsRearmed();

private:
    QString logPath() const
    {
        return QDir(const_cast<LiveTest *>(this)->rig().workDir())
            .filePath(QStringLiteral("scopelet-1.log"));
    }
    // The counters' change over kWatchMs or more, from two lines of the log a
// whole number of seconds apart (the program's one-second timer).
    bool watch(Counters &change, double &seconds);
    // Keep running on trigger, the level in the wave, its command on the line.
    bool keepRunningAtTheLevel(FrontPanel &panel, VirtualInstrument &instrument);
};

bool LiveTest::watch(Counters &change, double &seconds)
{
    std::optional<Counters> first;
    if (!waitUntil([&] { return (first = lastCounters(logPath())).has_value(); }, kWireMs)) {
        m_why = QStringLiteral("no counters in the log");
        return false;
    }
    std::optional<Counters> last;
    waitUntil(
        [&] {
            last = lastCounters(logPath());
            return last && last->line - first->line >= kWatchMs / 1000;
        },
        kWatchMs + kWireMs);
    if (!last || last->line - first->line < kWatchMs / 1000) {
        m_why = QStringLiteral("the counters stopped");
        return false;
    }
    seconds = last->line - first->line;
    change = Counters{last->shown - first->shown, last->triggerStops - first->triggerStops,
                      last->stale - first->stale, last->painted - first->painted,
                      last->rearms - first->rearms, 0};
    return true;
}

bool LiveTest::keepRunningAtTheLevel(FrontPanel &panel, VirtualInstrument &instrument)
{
    if (!chooseFromChartMenu(panel, ChartMenuEntry::KeepRunningOnTrigger))
        return false;
    int level = 0;
    return dragSliderTo(panel, instrument, kLevelInTheWave, {'1', 1000, 50, 0, 0, 'R'}, level);
}

void LiveTest::everySweepIsDrawn()
{
    // Free run at 1 ms/div: the line carries about 23 sweeps a second, and
    // each is painted as it comes (a tick's pace would paint 3 or 4).
    VirtualInstrument *instrument = rig().addInstrument("scope", {});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());
    QVERIFY2(chartKeepsChanging(*panel), why());
    Counters change;
    double seconds = 0;
    QVERIFY2(watch(change, seconds), why());
    const double shown = change.shown / seconds;
    const double painted = change.painted / seconds;
    qInfo("%.1f sweeps/s decoded, %.1f painted", shown, painted);
    QVERIFY2(painted >= 15.0, qPrintable(QStringLiteral("%1 sweeps painted a second").arg(painted)));
}

void LiveTest::commandsLeaveAtOnceAndApart_data()
{
    QTest::addColumn<QList<Action>>("actions");
    QTest::addColumn<int>("tickMs"); // the spacing at the time base the actions end on
    QTest::newRow("one time-base click")
        << QList<Action>{click(Control::Time5ms)} << 300;
    QTest::newRow("rapid time-base clicks")
        << QList<Action>{click(Control::Time5ms), click(Control::Time2ms), click(Control::Time10ms),
                         click(Control::Time1ms), click(Control::Time500us)}
        << 300;
    QTest::newRow("rapid clicks at the fast time bases")
        << QList<Action>{click(Control::Time100us), click(Control::Time200us),
                         click(Control::Time100us)}
        << 500;
    QTest::newRow("a slider drag") << QList<Action>{dragTo(40)} << 300;
    QTest::newRow("a slider drag, 確定 and a time base at once")
        << QList<Action>{dragTo(40), apply(1500), click(Control::Time5ms)} << 300;
    QTest::newRow("確定 again and again")
        << QList<Action>{apply(1200), apply(1500), apply(2000), apply(2500)} << 300;
}

void LiveTest::commandsLeaveAtOnceAndApart()
{
    QFETCH(QList<Action>, actions);
    QFETCH(int, tickMs);
    VirtualInstrument *instrument = rig().addInstrument("scope", {});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());
    // The last command is more than a tick old.
    QTest::qWait(1000);
    std::optional<Counters> before;
    QVERIFY(waitUntil([&] { return (before = lastCounters(logPath())).has_value(); }, kWireMs));
    const qsizetype since = instrument->record().size();
    double firstHand = 0;
    for (const Action &a : actions) {
        switch (a.hand) {
        case Hand::Click:
            QVERIFY(panel->click(a.control));
            break;
        case Hand::DragToLevel:
            QVERIFY(panel->drag(trackBarTop(), trackBarPointFor(a.value)));
            break;
        case Hand::Apply:
            QVERIFY(panel->enter(Control::Frequency, a.value));
            QVERIFY(panel->click(Control::WaveBtn));
            break;
        }
        if (firstHand == 0)
            firstHand = monotonicNow();
    }
    QVERIFY(panel->rest());
    // Every change is on the line within a tick of the last hand.
    QTest::qWait(3 * tickMs);
    QVERIFY2(waitForCommands(*instrument, since, commandsPerSend('3')), why());
    const WireRecord record = instrument->record();
    const QList<double> sends = sendTimes(record, since);
    QVERIFY(!sends.isEmpty());
    // The first change leaves at once: well within a tick of the hand (the
    // hand's own events take some of it).
    const double firstDelay = sends.first() - firstHand;
    qInfo("first command %.0f ms after the first hand; %lld sends", firstDelay * 1000,
          qlonglong(sends.size()));
    QVERIFY2(firstDelay < 0.2, qPrintable(QStringLiteral("%1 ms").arg(firstDelay * 1000)));
    // Never two sends closer than the tick (a little slack for the record's
    // read times).
    for (qsizetype i = 1; i < sends.size(); ++i) {
        const double gap = sends[i] - sends[i - 1];
        QVERIFY2(gap >= tickMs / 1000.0 - 0.02,
                 qPrintable(QStringLiteral("sends %1 ms apart").arg(gap * 1000)));
    }
    // Changes merged: fewer sends than hands when they came fast, and the
    // last send carries the last change.
    QVERIFY(sends.size() <= actions.size());
    const QList<WireEvent> commands = only(record.from(since), {WireEvent::Command});
    const Action &last = actions.last();
    const QByteArray c = commands.last().bytes;
    if (last.hand == Hand::Apply) {
        const quint32 hertz = (quint8(c[2]) << 16) | (quint8(c[3]) << 8) | quint8(c[4]);
        QCOMPARE(hertz, quint32(last.value));
    }
    if (last.hand == Hand::DragToLevel)
        QVERIFY2(qAbs(quint8(c[6]) - last.value) <= kLevelSlack, c.toHex(' ').constData());
    // The frame that follows the last send is passed over, not drawn.
    QVERIFY(waitUntil(
        [&] {
            const auto c = lastCounters(logPath());
            return c && c->stale > before->stale && c->shown > before->shown;
        },
        kWireMs));
}

void LiveTest::keepRunningTakesEveryTriggeredFrame()
{
    VirtualInstrument *instrument = rig().addInstrument("scope", {});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());
    QVERIFY2(keepRunningAtTheLevel(*panel, *instrument), why());
    // The counters' next line is of frames taken at the level.
    QTest::qWait(1500);
    Counters change;
    double seconds = 0;
    QVERIFY2(watch(change, seconds), why());
    qInfo("%lld frames, %lld triggered, %lld painted in %.1f s", change.shown, change.triggerStops,
          change.painted, seconds);
    // Every frame of the 1 kHz wave triggers at 2.5 V, and each is taken:
    // about every frame the line carried (a tick's pace took one in ten).
    QCOMPARE(change.triggerStops, change.shown);
    QVERIFY2(change.shown >= 0.8 * seconds / kFrameSeconds1ms,
             qPrintable(QStringLiteral("%1 frames in %2 s").arg(change.shown).arg(seconds)));
    QCOMPARE(change.rearms, 0);
}

void LiveTest::silentBoardIsRearmed()
{
    // A board that sends nothing after a triggered frame until it is
    // re-armed: the settings command goes out again, and sweeps keep coming.
    VirtualInstrument *instrument = rig().addInstrument("scope", {"--hold-after-trigger"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());
    QVERIFY2(keepRunningAtTheLevel(*panel, *instrument), why());
    const qsizetype since = instrument->record().size();
    Counters change;
    double seconds = 0;
    QVERIFY2(watch(change, seconds), why());
    const QList<double> sends = sendTimes(instrument->record(), since);
    qInfo("%lld re-arms, %lld sends, %lld triggered sweeps in %.1f s", change.rearms,
          qlonglong(sends.size()), change.triggerStops, seconds);
    QVERIFY(change.rearms >= 2);
    QVERIFY(change.triggerStops >= 2);
    for (qsizetype i = 1; i < sends.size(); ++i)
        QVERIFY(sends[i] - sends[i - 1] >= 0.3 - 0.02);
}

QTEST_MAIN(LiveTest)
#include "tst_e2e_live.moc"
