// The command spacing with a fake clock: changes made as a user makes them
// (rapid clicks, a slider drag, 確定, a re-arm, stop and run), the panel's
// live read looking every 10 ms, and the commands that leave. And the re-arm
// after a line that falls silent after a triggered frame.

#include "control/CommandPacer.h"
#include "control/SilenceRearm.h"

#include <QList>
#include <QObject>
#include <QTest>

using Times = QList<qint64>;
Q_DECLARE_METATYPE(Times)

namespace {

// The live read's pace.
constexpr qint64 kLookMs = 10;

// Commands leaving when the settings change at `changes` (ms), the first
// command having left at 0: each look sends what changed since the last
// command once the spacing allows.
Times commandsLeaving(const Times &changes, int spacingMs, qint64 untilMs)
{
    CommandPacer pacer;
    pacer.sent(0);
    Times sent;
    bool dirty = false;
    qsizetype next = 0;
    for (qint64 now = 0; now <= untilMs; now += kLookMs) {
        while (next < changes.size() && changes[next] <= now) {
            dirty = true;
            ++next;
        }
        if (dirty && pacer.mayLeave(now, spacingMs)) {
            pacer.sent(now);
            sent.append(now);
            dirty = false;
        }
    }
    return sent;
}

Times drag(qint64 from, qint64 to, qint64 step)
{
    Times t;
    for (qint64 at = from; at <= to; at += step)
        t.append(at);
    return t;
}

} // namespace

class TestCommandPacing : public QObject {
    Q_OBJECT

private slots:
    void commandsLeave_data();
    void commandsLeave();
    void waitIsTheRestOfTheSpacing();
    void rearmAfterSilence_data();
    void rearmAfterSilence();
};

void TestCommandPacing::commandsLeave_data()
{
    QTest::addColumn<Times>("changes");
    QTest::addColumn<int>("spacingMs");
    QTest::addColumn<Times>("sent");
    QTest::newRow("a click a while after the last command leaves at once")
        << Times{1000} << 300 << Times{1000};
    QTest::newRow("a click right at the spacing leaves at once") << Times{300} << 300 << Times{300};
    QTest::newRow("a click too soon waits for the spacing") << Times{120} << 300 << Times{300};
    QTest::newRow("rapid clicks: the first at once, the rest merged into one")
        << Times{1000, 1050, 1100, 1150} << 300 << Times{1000, 1300};
    QTest::newRow("a slider drag: one command a tick, the last position last")
        << drag(1000, 1500, 20) << 300 << Times{1000, 1300, 1600};
    QTest::newRow("確定 then a time base at 100 μs/div: the tick is 500 ms")
        << Times{1000, 1100} << 500 << Times{1000, 1500};
    QTest::newRow("re-arm bytes just after a command") << Times{40} << 300 << Times{300};
    QTest::newRow("stop and run again within a tick") << Times{2000, 2090} << 300
                                                      << Times{2000, 2300};
    QTest::newRow("changes far apart leave each at once") << Times{400, 900, 1500} << 300
                                                          << Times{400, 900, 1500};
}

void TestCommandPacing::commandsLeave()
{
    QFETCH(Times, changes);
    QFETCH(int, spacingMs);
    QFETCH(Times, sent);
    const Times got = commandsLeaving(changes, spacingMs, 5000);
    QCOMPARE(got, sent);
    // Never two commands closer than the spacing (the first left at 0).
    qint64 last = 0;
    for (const qint64 at : got) {
        QVERIFY2(at - last >= spacingMs, qPrintable(QString::number(at)));
        last = at;
    }
}

void TestCommandPacing::waitIsTheRestOfTheSpacing()
{
    CommandPacer pacer;
    QVERIFY(pacer.mayLeave(0, 300)); // no command yet on this line
    pacer.sent(1000);
    QCOMPARE(pacer.waitMs(1000, 300), 300);
    QCOMPARE(pacer.waitMs(1299, 300), 1);
    QCOMPARE(pacer.waitMs(1300, 300), 0);
    QCOMPARE(pacer.waitMs(1200, 500), 300);
    pacer.forget();
    QVERIFY(pacer.mayLeave(1001, 300));
}

void TestCommandPacing::rearmAfterSilence_data()
{
    // Frames as (time ms, triggered); a command at `commandAt` (-1: none);
    // whether a re-arm is due at `askAt` with frames of 30 ms.
    QTest::addColumn<Times>("frameTimes");
    QTest::addColumn<QList<bool>>("triggered");
    QTest::addColumn<qint64>("commandAt");
    QTest::addColumn<qint64>("askAt");
    QTest::addColumn<bool>("due");
    QTest::newRow("silent two frames' time after a triggered frame: not yet")
        << Times{0, 30, 60} << QList<bool>{true, true, true} << qint64(-1) << qint64(120) << false;
    QTest::newRow("silent longer: due")
        << Times{0, 30, 60} << QList<bool>{true, true, true} << qint64(-1) << qint64(121) << true;
    QTest::newRow("silent after an untriggered frame: a free-running line, never")
        << Times{0, 30} << QList<bool>{true, false} << qint64(-1) << qint64(5000) << false;
    QTest::newRow("a command since: its frame is waited for, no re-arm owed")
        << Times{0} << QList<bool>{true} << qint64(50) << qint64(5000) << false;
    QTest::newRow("no frame yet") << Times{} << QList<bool>{} << qint64(-1) << qint64(5000) << false;
    // A frame on its way (-2: bytes came at 100 ms) is no silence.
    QTest::newRow("bytes of the next frame coming")
        << Times{0} << QList<bool>{true} << qint64(-2) << qint64(121) << false;
}

void TestCommandPacing::rearmAfterSilence()
{
    QFETCH(Times, frameTimes);
    QFETCH(QList<bool>, triggered);
    QFETCH(qint64, commandAt);
    QFETCH(qint64, askAt);
    QFETCH(bool, due);
    SilenceRearm silence;
    for (qsizetype i = 0; i < frameTimes.size(); ++i)
        silence.frame(triggered[i], frameTimes[i]);
    if (commandAt >= 0)
        silence.commandSent(commandAt);
    if (commandAt == -2)
        silence.afterRead(true, 0, 100);
    QCOMPARE(silence.due(askAt, 30), due);
    if (!due)
        return;
    // Not under keep-running: no re-arm.
    QVERIFY(!silence.rearmNow(false, askAt, 30));
    // One re-arm per triggered frame: a board that answers none is not sent
    // one command after another; its next triggered frame owes the next.
    QVERIFY(silence.rearmNow(true, askAt, 30));
    QCOMPARE(silence.count(), 1u);
    QVERIFY(!silence.rearmNow(true, askAt + 10000, 30));
    // The command that leaves is the re-arm; the frame passed over after it
    // is heard as a triggered one, and silence after it owes the next.
    QVERIFY(silence.commandSent(askAt + 300));
    QVERIFY(!silence.commandSent(askAt + 600));
    silence.afterRead(true, 1, askAt + 700);
    QVERIFY(!silence.due(askAt + 760, 30));
    QVERIFY(silence.rearmNow(true, askAt + 761, 30));
    QCOMPARE(silence.count(), 2u);
}

QTEST_APPLESS_MAIN(TestCommandPacing)
#include "tst_commandpacing.moc"
