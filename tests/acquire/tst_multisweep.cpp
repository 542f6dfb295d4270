// The multi-sweep decoder: which window of a frame is shown, where its marker
// goes, and how a frame cut between two reads is completed window by window.

#include "RecorderHost.h"
#include "TestStreams.h"
#include "acquire/FrameDecoder.h"

#include <QtTest/QtTest>

using namespace teststreams;

class MultiSweepTest : public QObject {
    Q_OBJECT

private slots:
    void wholeFrame_data();
    void wholeFrame();
    void cutAfter150Trigger123();
    void cutAfter420();
    void cutInTheHeader();
    void cutBeforeLastWindow_data();
    void cutBeforeLastWindow();
    void foreignChartNeverOverfull();
    void stopRequest_data();
    void stopRequest();
    void syncSeenGatesContinuationStop();
};

// A whole frame: with a trigger below 500 the window holding it is drawn with
// its marker and acquisition stops; otherwise only the last window is drawn.
void MultiSweepTest::wholeFrame_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("trigger");
    QTest::addColumn<int>("window");
    QTest::addColumn<bool>("marks");

    QTest::newRow("n5 trigger 730") << 5 << 730 << 5 << false;
    QTest::newRow("n5 trigger 123") << 5 << 123 << 2 << true;
    QTest::newRow("n10 trigger 499") << 10 << 499 << 10 << true;
    QTest::newRow("n2 trigger 250") << 2 << 250 << 2 << true;
    QTest::newRow("n2 trigger 249") << 2 << 249 << 1 << true;
    QTest::newRow("n10 trigger 0") << 10 << 0 << 1 << true;
    QTest::newRow("n5 trigger 999") << 5 << 999 << 5 << false;
    QTest::newRow("n2 trigger 500") << 2 << 500 << 2 << false;
}

void MultiSweepTest::wholeFrame()
{
    QFETCH(int, n);
    QFETCH(int, trigger);
    QFETCH(int, window);
    QFETCH(bool, marks);

    const int width = 500 / n;
    const int first = (window - 1) * width;
    const Samples s = samples(2);
    ScopeState state = runningState();
    state.TimeScale = 10000;
    RecorderHost host(state);
    FrameDecoder decoder;
    host.queue(cat({frame(s, static_cast<std::uint16_t>(trigger)), frame(3)}));
    decoder.multiSweep(state, host, n);

    const QString drawn = QString("suspend clear events append:%1 resume events").arg(width);
    QVERIFY(host.wave == points(marks ? s : samples(3), first, first + width - 1, 10000));
    if (marks) {
        QCOMPARE(QString::fromStdString(host.trace()),
                 "read " + drawn + " marker toggle:on timer:off");
        QCOMPARE(host.markers.size(), std::size_t{1});
        QCOMPARE(host.markers[0].x, at(trigger - first, 10000));
        QCOMPARE(host.markers[0].y, volts(s[static_cast<std::size_t>(trigger)]));
        QVERIFY(host.toggleChecked);
        QVERIFY(!host.timerEnabled);
        QCOMPARE(state.AcqMode, '%');
    } else {
        QCOMPARE(QString::fromStdString(host.trace()), "read " + drawn + " " + drawn);
        QVERIFY(host.markers.empty());
        QVERIFY(host.timerEnabled);
    }
    QCOMPARE(state.SampleIndex, 499);
}

// n = 5, a frame cut after sample 150 whose trigger index is 123: the
// continuation completes window 2 without showing it, then draws window 5
// and puts the marker left of the axis, with the voltage of sample 123 that
// came with the first read.
void MultiSweepTest::cutAfter150Trigger123()
{
    const Samples s = samples(4);
    const Bytes f = frame(s, 123);
    ScopeState state = runningState();
    state.TimeScale = 10000;
    RecorderHost host(state);
    FrameDecoder decoder;
    host.queue(slice(f, 0, 160));
    host.queue(cat({slice(f, 160, f.size()), frame(5)}));

    decoder.multiSweep(state, host, 5);
    QCOMPARE(QString::fromStdString(host.trace()), QString("read"));
    QCOMPARE(state.SampleIndex, 150);
    host.calls.clear();
    decoder.multiSweep(state, host, 5);
    QCOMPARE(QString::fromStdString(host.trace()),
             QString("read append:49 suspend clear events append:100 resume events marker "
                     "toggle:on timer:off"));
    QVERIFY(host.wave == points(s, 400, 499, 10000));
    QCOMPARE(host.markers.size(), std::size_t{1});
    QCOMPARE(host.markers[0].x, at(123 - 400, 10000));
    QVERIFY(host.markers[0].x < 0);
    QCOMPARE(host.markers[0].y, volts(s[123]));
    QCOMPARE(state.AcqMode, '%');
    QVERIFY(!host.timerEnabled);
    QCOMPARE(state.SampleIndex, 150);
}

// n = 5, a frame cut after sample 420: the first read draws 400..420 with
// drawing off, the next appends 421..499 and leaves drawing off.
void MultiSweepTest::cutAfter420()
{
    const Samples s = samples(6);
    const Bytes f = frame(s);
    ScopeState state = runningState();
    RecorderHost host(state);
    FrameDecoder decoder;
    host.queue(slice(f, 0, 430));
    host.queue(slice(f, 430, f.size()));

    decoder.multiSweep(state, host, 5);
    QCOMPARE(QString::fromStdString(host.trace()), QString("read suspend clear events append:21"));
    QCOMPARE(state.SampleIndex, 420);
    host.calls.clear();
    decoder.multiSweep(state, host, 5);
    QCOMPARE(QString::fromStdString(host.trace()), QString("read append:79"));
    QVERIFY(host.wave == points(s, 400, 499, 20));
    QVERIFY(host.drawingSuspended);
    QCOMPARE(state.SampleIndex, 499);
}

// A cut header: window 1 is drawn onto whatever the chart holds, so its count
// test fails; the last window is then drawn alone.
void MultiSweepTest::cutInTheHeader()
{
    const Samples s = samples(1);
    const Bytes f = frame(s, 30);
    ScopeState state = runningState();
    RecorderHost host(state);
    host.wave.assign(100, {0, 0});
    FrameDecoder decoder;
    host.queue(slice(f, 0, 6));
    host.queue(slice(f, 6, f.size()));

    decoder.multiSweep(state, host, 5);
    QCOMPARE(state.SampleIndex, -4);
    QCOMPARE(state.SyncSeen, 'X');
    host.calls.clear();
    decoder.multiSweep(state, host, 5);
    QCOMPARE(QString::fromStdString(host.trace()),
             QString("read append:100 resume events suspend clear events append:100 resume events "
                     "marker toggle:on timer:off"));
    QVERIFY(host.wave == points(s, 400, 499, 20));
    QCOMPARE(host.markers[0].x, at(30 - 400, 20));
}

// A frame cut just before the last window (after sample 249 with n = 2) draws
// nothing in its first read; its continuation draws the last window on a
// cleared chart, so frames cut there again and again never pile up.
void MultiSweepTest::cutBeforeLastWindow_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("trigger");

    QTest::newRow("n2") << 2 << 1000;
    QTest::newRow("n10") << 10 << 1000;
    QTest::newRow("n2 trigger 100") << 2 << 100;
}

void MultiSweepTest::cutBeforeLastWindow()
{
    QFETCH(int, n);
    QFETCH(int, trigger);

    const int width = 500 / n;
    const auto cut = static_cast<std::size_t>(acquire::kSampleOffset + 500 - width);
    ScopeState state = runningState();
    RecorderHost host(state);
    FrameDecoder decoder;
    host.queue(frame(1));
    decoder.multiSweep(state, host, n);
    QCOMPARE(host.wave.size(), static_cast<std::size_t>(width));

    for (int seed = 2; seed < 5 && host.timerEnabled; ++seed) {
        const Bytes f = frame(seed, static_cast<std::uint16_t>(trigger));
        host.queue(slice(f, 0, cut));
        decoder.multiSweep(state, host, n);
        QCOMPARE(state.SampleIndex, 499 - width);
        host.calls.clear();
        host.queue(slice(f, cut, f.size()));
        decoder.multiSweep(state, host, n);
        QVERIFY(host.wave == points(samples(seed), 500 - width, 499, 20));
        if (trigger < 500) {
            QCOMPARE(
                QString::fromStdString(host.trace()),
                QString(
                    "read suspend clear events append:%1 resume events marker toggle:on timer:off")
                    .arg(width));
            QCOMPARE(host.markers[0].x, at(trigger - (500 - width), 20));
        } else {
            QCOMPARE(QString::fromStdString(host.trace()),
                     QString("read suspend clear events append:%1 resume events").arg(width));
        }
    }
}

// The time base changed twice while a stop was pending, so no settings resend
// cleared the chart: the single-sweep display left 353 points of a cut frame,
// a frame cut after sample 97 under n = 10 drew nothing, and n = 2 continues
// that frame. Its first window is drawn on a cleared chart rather than grown
// past 500 points.
void MultiSweepTest::foreignChartNeverOverfull()
{
    ScopeState state = runningState();
    RecorderHost host(state);
    FrameDecoder decoder;
    host.userToggle(true);
    host.queue(slice(frame(1), 0, 362));
    decoder.singleSweep(state, host);
    QCOMPARE(host.wave.size(), std::size_t{353});
    const Bytes f = frame(2);
    host.queue(slice(f, 0, 107));
    decoder.multiSweep(state, host, 10);
    QCOMPARE(state.SampleIndex, 97);
    QCOMPARE(host.wave.size(), std::size_t{353});
    host.calls.clear();
    host.queue(slice(f, 107, f.size()));
    decoder.multiSweep(state, host, 2);
    QCOMPARE(QString::fromStdString(host.trace()),
             QString("read suspend clear events append:152 suspend clear events append:250 resume "
                     "events timer:off"));
    QVERIFY(host.wave == points(samples(2), 250, 499, 20));
}

// A stop request made while events run is honoured by the next window shown
// in a read, whether or not the decoder saw a frame start before.
void MultiSweepTest::stopRequest_data()
{
    QTest::addColumn<int>("atEvents");
    QTest::addColumn<int>("shownFrame");

    QTest::newRow("while the first window is cleared") << 1 << 1;
    QTest::newRow("after the first window is shown") << 2 << 1;
    QTest::newRow("while the second window is cleared") << 3 << 2;
}

void MultiSweepTest::stopRequest()
{
    QFETCH(int, atEvents);
    QFETCH(int, shownFrame);

    ScopeState state = runningState();
    RecorderHost host(state);
    FrameDecoder decoder;
    host.queue(cat({frame(1), frame(2), frame(3)}));
    host.onEvents = [&](int count) {
        if (count == atEvents)
            host.userToggle(true);
    };
    decoder.multiSweep(state, host, 10);

    QVERIFY(host.wave == points(samples(shownFrame), 450, 499, 20));
    QVERIFY(!host.timerEnabled);
    QCOMPARE(state.AcqMode, '%');
    QCOMPARE(state.SyncSeen, '\0');
}

// This decoder sets SyncSeen only through a cut header. Until then, a stop
// request is not honoured by a continuation, only by a window in a read.
void MultiSweepTest::syncSeenGatesContinuationStop()
{
    for (const char seen : {'\0', 'X'}) {
        const Bytes f = frame(1);
        ScopeState state = runningState();
        state.SyncSeen = seen;
        RecorderHost host(state);
        FrameDecoder decoder;
        host.queue(slice(f, 0, 100)); // through sample 90
        decoder.multiSweep(state, host, 5);
        host.userToggle(true);
        host.queue(cat({slice(f, 100, f.size()), frame(2)}));
        decoder.multiSweep(state, host, 5);
        QVERIFY(!host.timerEnabled);
        QCOMPARE(state.AcqMode, '%');
        // With SyncSeen the stop comes at the continuation's window 5, without
        // it at the next frame's.
        QVERIFY(host.wave == points(samples(seen ? 1 : 2), 400, 499, 20));
        QCOMPARE(state.SampleIndex, seen ? 90 : 499);
    }
}

QTEST_APPLESS_MAIN(MultiSweepTest)
#include "tst_multisweep.moc"
