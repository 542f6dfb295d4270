// The connection indicator's state on a hand-driven clock: which text each
// event leads to, and the frames a second over a sliding second.

#include "link/ConnectionState.h"

#include <QObject>
#include <QTest>

class TestConnectionState : public QObject {
    Q_OBJECT

private slots:
    void texts();
    void framesPerSecond();
};

void TestConnectionState::texts()
{
    ConnectionState s;
    QCOMPARE(s.text(0), QString());
    s.searchStarted();
    QCOMPARE(s.text(0), QStringLiteral("searching…"));
    // The search closes the ports it probes: no "disconnected" then.
    s.portClosed();
    QCOMPARE(s.text(0), QStringLiteral("searching…"));
    s.noInstrumentFound();
    QCOMPARE(s.text(0), QStringLiteral("no instrument"));
    s.frameShown(10); // nothing is counted without an instrument
    s.searchStarted();
    s.instrumentFound(3, 100);
    QCOMPARE(s.text(100), QStringLiteral("model 3 · 0 frames/s"));
    s.portClosed();
    QCOMPARE(s.text(200), QStringLiteral("disconnected"));
    s.searchStarted();
    s.instrumentFound(0, 300);
    QCOMPARE(s.text(300), QStringLiteral("instrument · 0 frames/s"));
}

void TestConnectionState::framesPerSecond()
{
    ConnectionState s;
    s.instrumentFound(2, 0);
    for (int ms = 0; ms < 2000; ms += 25) // 40 frames a second
        s.frameShown(ms);
    QCOMPARE(s.framesPerSecond(2000), 40);
    QCOMPARE(s.text(2000), QStringLiteral("model 2 · 40 frames/s"));
    QCOMPARE(s.framesPerSecond(2500), 20);
    QCOMPARE(s.framesPerSecond(3000), 0);
    // A closed port forgets them.
    s.frameShown(3000);
    s.portClosed();
    QCOMPARE(s.framesPerSecond(3000), 0);
}

QTEST_APPLESS_MAIN(TestConnectionState)
#include "tst_connectionstate.moc"
