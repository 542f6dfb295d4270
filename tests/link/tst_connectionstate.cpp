// The connection indicator's state on a hand-driven clock: which text each
// event leads to, and the frames a second of streams as the acquisition tick
// sees them: each tick draws, in one burst, every frame that arrived since
// the tick before.

#include "link/ConnectionState.h"

#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QTest>

#include <cmath>

namespace {

// Frames arriving at the given times (ms), drawn by ticks every tickMs from
// the search's end at 0 on, the indicator read every 100 ms: the lowest and
// highest reading over a stretch of time, and the text at its end.
struct Readings {
    double low = 1e9;
    double high = -1;
    QString lastText;
};

class Stream {
public:
    Stream(ConnectionState &state, QList<double> arrivals, int tickMs)
        : m_state(state)
        , m_arrivals(std::move(arrivals))
        , m_tickMs(tickMs)
    {
    }

    // Runs on until untilMs; readings from fromMs on count.
    Readings runUntil(int untilMs, int fromMs = 0)
    {
        Readings r;
        for (; m_now <= untilMs; m_now += kStepMs) {
            if (m_now > 0 && m_now % m_tickMs == 0) {
                int count = 0;
                while (m_next < m_arrivals.size() && m_arrivals.at(m_next) <= m_now) {
                    ++count;
                    ++m_next;
                }
                m_state.framesShown(count, m_now);
            }
            if (m_now >= fromMs && m_now % kReadEveryMs == 0) {
                const double rate = m_state.framesPerSecond(m_now).value_or(-1);
                r.low = std::min(r.low, rate);
                r.high = std::max(r.high, rate);
                r.lastText = m_state.text(m_now);
            }
        }
        return r;
    }

private:
    static constexpr int kStepMs = 50;
    static constexpr int kReadEveryMs = 100;
    ConnectionState &m_state;
    QList<double> m_arrivals;
    int m_tickMs;
    int m_now = 0;
    qsizetype m_next = 0;
};

// A frame every 1000/rate ms from firstMs on, up to untilMs.
QList<double> steady(double rate, double firstMs, double untilMs)
{
    QList<double> times;
    for (double t = firstMs; t <= untilMs; t += 1000.0 / rate)
        times.append(t);
    return times;
}

// count frames back to back every periodMs from firstMs on.
QList<double> bursts(int count, double periodMs, double firstMs, double untilMs)
{
    QList<double> times;
    for (double t = firstMs; t <= untilMs; t += periodMs) {
        for (int i = 0; i < count; ++i)
            times.append(t + i);
    }
    return times;
}

} // namespace

class TestConnectionState : public QObject {
    Q_OBJECT

private slots:
    void texts();
    void framesPerSecond_data();
    void framesPerSecond();
    void rateFollowsAChangeAndFallsWhenFramesStop();
    void stoppedAtOnceAndAfreshAfter();
    void drawnBesideReceived_data();
    void drawnBesideReceived();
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
    // The silent port a fruitless search left open closes: still none.
    s.portClosed();
    QCOMPARE(s.text(0), QStringLiteral("no instrument"));
    s.frameShown(10); // nothing is counted without an instrument
    QVERIFY(!s.framesPerSecond(10));
    s.searchStarted();
    s.instrumentFound(3, 100);
    QCOMPARE(s.text(100), QStringLiteral("model 3 · 0 sweeps/s"));
    s.portClosed();
    QCOMPARE(s.link(), ConnectionState::Link::Disconnected);
    QCOMPARE(s.text(200), QStringLiteral("disconnected"));
    s.frameShown(250);
    QVERIFY(!s.framesPerSecond(300));
    s.searchStarted();
    s.instrumentFound(0, 300);
    QCOMPARE(s.text(300), QStringLiteral("instrument · 0 sweeps/s"));
}

void TestConnectionState::framesPerSecond_data()
{
    QTest::addColumn<QList<double>>("arrivals");
    QTest::addColumn<int>("tickMs");
    QTest::addColumn<int>("fromMs"); // readings checked from here on
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("text"); // the form of the text at the end

    constexpr double kEnd = 40000;
    // 1 ms/div and the slower time bases tick every 300 ms, the two fastest
    // every 500 ms.
    QTest::newRow("steady 23.8/s, 300 ms ticks")
        << steady(23.8, 170, kEnd) << 300 << 3000 << 23.8 << "model 3 · 2[34] sweeps/s";
    QTest::newRow("steady 30.5/s, 500 ms ticks")
        << steady(30.5, 40, kEnd) << 500 << 3000 << 30.5 << "model 3 · (30|31|32) sweeps/s";
    QTest::newRow("steady 40/s, 300 ms ticks")
        << steady(40, 0, kEnd) << 300 << 3000 << 40.0 << "model 3 · (39|40|41) sweeps/s";
    // Ten frames at once every 2.22 s: a one-second window read 10 or 0.
    QTest::newRow("bursts averaging 4.5/s, 300 ms ticks")
        << bursts(10, 10000.0 / 4.5, 700, kEnd) << 300 << 12000 << 4.5
        << "model 3 · 4\\.[3-7] sweeps/s";
    QTest::newRow("bursts averaging 4.5/s, 500 ms ticks")
        << bursts(10, 10000.0 / 4.5, 700, kEnd) << 500 << 12000 << 4.5
        << "model 3 · 4\\.[3-7] sweeps/s";
    QTest::newRow("slow: a frame every 1.5 s")
        << steady(2.0 / 3.0, 450, kEnd) << 300 << 8000 << 2.0 / 3.0 << "model 3 · 0\\.7 sweeps/s";
}

void TestConnectionState::framesPerSecond()
{
    QFETCH(QList<double>, arrivals);
    QFETCH(int, tickMs);
    QFETCH(int, fromMs);
    QFETCH(double, rate);
    QFETCH(QString, text);
    ConnectionState s;
    s.searchStarted();
    s.instrumentFound(3, 0);
    const Readings r = Stream(s, arrivals, tickMs).runUntil(39000, fromMs);
    // Every reading within 5 % of the stream's rate.
    QVERIFY2(r.low >= 0.95 * rate && r.high <= 1.05 * rate,
             qPrintable(QStringLiteral("read %1 to %2").arg(r.low).arg(r.high)));
    QVERIFY2(
        QRegularExpression(QRegularExpression::anchoredPattern(text)).match(r.lastText).hasMatch(),
        qPrintable(r.lastText));
}

void TestConnectionState::rateFollowsAChangeAndFallsWhenFramesStop()
{
    ConnectionState s;
    s.instrumentFound(2, 0);
    // 40/s for 10 s, then 24/s (another time base) for 10 s, then nothing.
    QList<double> arrivals = steady(40, 10, 10000);
    arrivals += steady(24, 10010, 20000);
    Stream stream(s, arrivals, 300);
    Readings r = stream.runUntil(10000, 3000);
    QVERIFY2(r.low >= 0.95 * 40 && r.high <= 1.05 * 40,
             qPrintable(QStringLiteral("read %1 to %2").arg(r.low).arg(r.high)));
    // The new rate within a few seconds of the change.
    stream.runUntil(13000);
    r = stream.runUntil(20000, 13000);
    QVERIFY2(r.low >= 0.95 * 24 && r.high <= 1.05 * 24,
             qPrintable(QStringLiteral("read %1 to %2").arg(r.low).arg(r.high)));
    // After the last frame the rate only falls: below half within a second
    // and a half, and 0 once the history has passed.
    double before = 24 * 1.05;
    for (int now = 20100; now <= 32000; now += 100) {
        const Readings step = stream.runUntil(now, now);
        QVERIFY2(step.high <= before,
                 qPrintable(QStringLiteral("%1 at %2 ms").arg(step.high).arg(now)));
        if (now == 21500)
            QVERIFY2(step.high < 12, qPrintable(QString::number(step.high)));
        before = step.high;
    }
    QCOMPARE(s.text(32000), QStringLiteral("model 2 · 0 sweeps/s"));
    // A closed port forgets them.
    s.frameShown(33000);
    s.portClosed();
    QVERIFY(!s.framesPerSecond(33000));
}

// A stop says so at once, with no rate decaying from the sweeps before it;
// running again, the rate is that of the sweeps since, not a mean with the
// stop's silence.
void TestConnectionState::stoppedAtOnceAndAfreshAfter()
{
    ConnectionState s;
    s.instrumentFound(3, 0);
    Stream stream(s, steady(24, 10, 5000) + steady(24, 20010, 30000), 300);
    QVERIFY(stream.runUntil(5000, 4000).low > 20);
    s.setHeld(true, 5000);
    QCOMPARE(s.text(5000), QStringLiteral("model 3 · stopped"));
    stream.runUntil(20000);
    QCOMPARE(s.text(20000), QStringLiteral("model 3 · stopped"));
    s.setHeld(false, 20000);
    const Readings r = stream.runUntil(23000, 20000 + ConnectionState::kWindowMs);
    QVERIFY2(r.low >= 0.95 * 24 && r.high <= 1.05 * 24,
             qPrintable(QStringLiteral("read %1 to %2").arg(r.low).arg(r.high)));
}

void TestConnectionState::drawnBesideReceived_data()
{
    // Sweeps received and painted a second, read every 10 ms as the live
    // read tells them; the indicator's text after 5 s.
    QTest::addColumn<double>("received");
    QTest::addColumn<double>("painted");
    QTest::addColumn<QString>("text");
    QTest::newRow("every sweep painted") << 30.0 << 30.0 << "model 3 · 30 sweeps/s";
    QTest::newRow("a few fewer painted: within a tenth") << 30.0 << 28.0 << "model 3 · 30 sweeps/s";
    QTest::newRow("the screen behind") << 30.0 << 12.0 << "model 3 · 30 sweeps/s, 12 drawn/s";
    QTest::newRow("none painted (window hidden)") << 30.0 << 0.0 << "model 3 · 30 sweeps/s, 0 drawn/s";
}

void TestConnectionState::drawnBesideReceived()
{
    QFETCH(double, received);
    QFETCH(double, painted);
    QFETCH(QString, text);
    ConnectionState s;
    s.searchStarted();
    s.instrumentFound(3, 0);
    double got = 0, drawn = 0;
    for (int now = 10; now <= 5000; now += 10) {
        const int r = int(now * received / 1000.0 - got);
        const int d = int(now * painted / 1000.0 - drawn);
        got += r;
        drawn += d;
        s.framesShown(r, now);
        s.sweepsDrawn(d, now);
    }
    QCOMPARE(s.text(5000), text);
}

QTEST_APPLESS_MAIN(TestConnectionState)
#include "tst_connectionstate.moc"
