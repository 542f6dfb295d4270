// The acquisition tick's gate: when a tick may run, and which of its errors
// are shown, as sequences of ticks.

#include "link/SerialIo.h"
#include "control/TickGate.h"

#include <QObject>
#include <QStringList>
#include <QTest>

#include <stdexcept>

// Drives TickGate through whole ticks: the callable given to run() is the tick's work, and the
// string that comes back is what the user would be shown, empty for nothing.
class TestTickGate : public QObject {
    Q_OBJECT

private slots:
    void mayRun_data();
    void mayRun();
    void errorsShown_data();
    void errorsShown();
    void shutdownShowsARepeatedError();
};

void TestTickGate::mayRun_data()
{
    QTest::addColumn<bool>("tickUnderWay");
    QTest::addColumn<bool>("searchRunning");
    QTest::addColumn<bool>("errorBoxOpen");
    QTest::addColumn<bool>("runs");
    QTest::newRow("nothing under way") << false << false << false << true;
    QTest::newRow("inside another tick") << true << false << false << false;
    QTest::newRow("during a search") << false << true << false << false;
    QTest::newRow("an error box open") << false << false << true << false;
    QTest::newRow("all at once") << true << true << true << false;
}

void TestTickGate::mayRun()
{
    QFETCH(bool, tickUnderWay);
    QFETCH(bool, searchRunning);
    QFETCH(bool, errorBoxOpen);
    QFETCH(bool, runs);
    TickGate gate;
    bool answer = false;
    const auto ask = [&] { answer = gate.mayRun(searchRunning, errorBoxOpen); };
    // The capture by reference lets the nested question leave its result in answer. In the row
    // "inside another tick" both flags are false, so the tick under way is the sole reason for a
    // refusal.
    if (tickUnderWay)
        gate.run(ask); // asked from inside a tick's work, as a nested tick is
    else
        ask();
    QCOMPARE(answer, runs);
    QVERIFY(!gate.running());
}

// Each tick ends well ("") or throws; what the user is shown after each.
void TestTickGate::errorsShown_data()
{
    QTest::addColumn<QStringList>("ticks");
    QTest::addColumn<QStringList>("shown");
    // The text must begin with "ComPort", since errorsShown() picks the exception type by that
    // prefix.
    const QString closed = QStringLiteral("ComPort error: can not read from a closed port.");
    QTest::newRow("a repeating failure is shown once")
        << QStringList{closed, closed, closed} << QStringList{closed, "", ""};
    QTest::newRow("again after a tick that went well")
        << QStringList{closed, "", closed} << QStringList{closed, "", closed};
    // The third tick repeats the first one's text but not the second's, so it is shown: a failure
    // is compared with the latest one, not with all seen before.
    QTest::newRow("a new failure is shown")
        << QStringList{closed, "other", closed} << QStringList{closed, "other", closed};
    QTest::newRow("no failure, nothing shown") << QStringList{"", ""} << QStringList{"", ""};
}

void TestTickGate::errorsShown()
{
    QFETCH(QStringList, ticks);
    QFETCH(QStringList, shown);
    TickGate gate;
    QStringList got;
    for (const QString &failure : ticks) {
        // run() catches what the work throws and hands its text back, so got gains one entry per
        // tick, with "" for a good or repeated one. A failed QVERIFY in here leaves the lambda,
        // not the test.
        got << gate.run([&] {
            QVERIFY(gate.running());
            if (failure.startsWith(QStringLiteral("ComPort")))
                throw SerialError(failure.toStdString());
            if (!failure.isEmpty())
                throw std::runtime_error(failure.toStdString());
        });
        QVERIFY(!gate.running());
    }
    QCOMPARE(got, shown);
}

// The second failure is silent as a repeat; forgetError() drops the remembered text, so the same
// failure is shown again.
void TestTickGate::shutdownShowsARepeatedError()
{
    TickGate gate;
    const auto fail = [] { throw SerialError("ComPort error: can not read from a closed port."); };
    QVERIFY(!gate.run(fail).isEmpty());
    QVERIFY(gate.run(fail).isEmpty());
    gate.forgetError();
    QVERIFY(!gate.run(fail).isEmpty());
}

QTEST_APPLESS_MAIN(TestTickGate)
#include "tst_tickgate.moc"
