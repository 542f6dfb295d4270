// The single-sweep decoder: frames drawn in turn, triggers and their marker,
// the re-arm bytes, stop requests arriving while events run, continuations.

#include "RecorderHost.h"
#include "TestStreams.h"
#include "acquire/FrameDecoder.h"

#include <QtTest/QtTest>

using namespace teststreams;

namespace {

const QString kSweep = "suspend clear events append:500 resume events";

} // namespace

class SingleSweepTest : public QObject {
    Q_OBJECT

private slots:
    void threeFramesInOneRead();
    void trigger_data();
    void trigger();
    void rearm_data();
    void rearm();
    void stopRequest_data();
    void stopRequest();
    void stopRequestDuringCutFrame();
    void syncSeenGatesContinuationStop();
    void continuationTrigger_data();
    void continuationTrigger();
    void timeScaleReadPerPoint();
    void continuationRedrawsForeignChart();
    void normalTriggerModeTakesEveryTriggeredFrame();
};

void SingleSweepTest::threeFramesInOneRead()
{
    ScopeState state = runningState();
    RecorderHost host(state);
    FrameDecoder decoder;
    const Bytes read = cat({frame(1), frame(2), frame(3)});
    host.queue(read);
    decoder.singleSweep(state, host);

    QCOMPARE(QString::fromStdString(host.trace()), "read " + kSweep + " " + kSweep + " " + kSweep);
    QVERIFY(host.wave == points(samples(3), 0, 499, 20));
    QCOMPARE(decoder.counters().framesShown, 3u);
    QCOMPARE(decoder.counters().bytesSkipped, 0u);
    QCOMPARE(state.SampleIndex, 499);
    QCOMPARE(state.SyncSeen, 'X');
    QVERIFY(!host.drawingSuspended);
}

// A trigger index below 500 in a whole frame sets the marker at its sample,
// checks the toggle, stops the timer and ignores the rest of the read.
void SingleSweepTest::trigger_data()
{
    QTest::addColumn<int>("trigger");
    QTest::addColumn<int>("timeScale");
    QTest::addColumn<bool>("stops");

    QTest::newRow("250") << 250 << 20 << true;
    QTest::newRow("250 at 10 ms/div") << 250 << 200 << true;
    QTest::newRow("0") << 0 << 20 << true;
    QTest::newRow("499") << 499 << 10000 << true;
    QTest::newRow("500") << 500 << 20 << false;
    QTest::newRow("600") << 600 << 20 << false;
    QTest::newRow("999") << 999 << 20 << false;
    QTest::newRow("65535") << 65535 << 20 << false;
}

void SingleSweepTest::trigger()
{
    QFETCH(int, trigger);
    QFETCH(int, timeScale);
    QFETCH(bool, stops);

    ScopeState state = runningState();
    state.TimeScale = timeScale;
    state.TailBytes[0] = 0x33;
    RecorderHost host(state);
    FrameDecoder decoder;
    host.queue(cat({frame(1, static_cast<std::uint16_t>(trigger)), frame(2)}));
    decoder.singleSweep(state, host);

    if (stops) {
        QCOMPARE(QString::fromStdString(host.trace()),
                 "read " + kSweep + " marker toggle:on timer:off");
        QVERIFY(host.wave == points(samples(1), 0, 499, timeScale));
        QCOMPARE(host.markers.size(), std::size_t{1});
        QCOMPARE(host.markers[0].x, at(trigger, timeScale));
        QCOMPARE(host.markers[0].y, volts(samples(1)[static_cast<std::size_t>(trigger)]));
        QVERIFY(host.toggleChecked);
        QCOMPARE(host.caption, std::string("stopped"));
        QVERIFY(!host.timerEnabled);
        QCOMPARE(state.AcqMode, '%');
        QCOMPARE(state.TailBytes[0], std::uint8_t{0x33});
        // The frame after the trigger is never looked at.
        QCOMPARE(decoder.counters().triggerStops, 1u);
        QCOMPARE(decoder.counters().framesShown, 1u);
    } else {
        QCOMPARE(decoder.counters().triggerStops, 0u);
        QCOMPARE(decoder.counters().framesShown, 2u);
        QCOMPARE(QString::fromStdString(host.trace()), "read " + kSweep + " " + kSweep);
        QVERIFY(host.wave == points(samples(2), 0, 499, timeScale));
        QVERIFY(host.markers.empty());
        QVERIFY(host.timerEnabled);
    }
    QCOMPARE(state.SampleIndex, 499);
}

// Eight 0xA0 bytes in a row among the triggered frame's bytes up to its
// trigger index re-arm at once: the handler clears the marker again, marks
// the settings dirty and restarts the timer.
void SingleSweepTest::rearm_data()
{
    QTest::addColumn<int>("runAt"); // frame offset of the run's first byte
    QTest::addColumn<int>("runLength");
    QTest::addColumn<int>("triggerLevel");
    QTest::addColumn<bool>("resumes");

    QTest::newRow("8 in samples 10..17") << 19 << 8 << 110 << true;
    QTest::newRow("8 in samples 10..17, level in range") << 19 << 8 << 50 << true;
    QTest::newRow("7 in samples") << 19 << 7 << 110 << false;
    QTest::newRow("8 in the header and sample 0..2") << 4 << 8 << 110 << true;
    QTest::newRow("8 in samples 492..499") << 501 << 8 << 110 << true;
    QTest::newRow("none but the pad after the trigger index") << 0 << 0 << 110 << false;
}

void SingleSweepTest::rearm()
{
    QFETCH(int, runAt);
    QFETCH(int, runLength);
    QFETCH(int, triggerLevel);
    QFETCH(bool, resumes);

    Bytes f = frame(1, 250);
    std::fill_n(f.begin() + runAt, runLength, std::uint8_t{0xA0});
    ScopeState state = runningState();
    state.TriggerLevel = triggerLevel;
    RecorderHost host(state);
    FrameDecoder decoder;
    host.queue(cat({f, frame(2)}));
    decoder.singleSweep(state, host);

    QVERIFY(host.wave.size() == 500);
    if (resumes) {
        QCOMPARE(
            QString::fromStdString(host.trace()),
            "read " + kSweep
                + " marker toggle:on timer:off toggle:off marker-clear resume timer:on timer:on");
        QVERIFY(host.markers.empty());
        QVERIFY(!host.toggleChecked);
        QCOMPARE(host.caption, std::string("running"));
        QVERIFY(host.timerEnabled);
        QVERIFY(state.SettingsDirty);
        QCOMPARE(state.AcqMode, triggerLevel > 100 ? '%' : 'T');
    } else {
        QCOMPARE(QString::fromStdString(host.trace()),
                 "read " + kSweep + " marker toggle:on timer:off");
        QCOMPARE(host.markers.size(), std::size_t{1});
        QVERIFY(!host.timerEnabled);
        QCOMPARE(state.AcqMode, '%');
        QVERIFY(!state.SettingsDirty);
    }
}

// The user presses stop while the decoder lets events run (the n-th
// processEvents of the call): the first whole sweep after it stays on screen,
// the timer stops, AcqMode becomes '%', and the call ends there.
void SingleSweepTest::stopRequest_data()
{
    QTest::addColumn<int>("atEvents");
    QTest::addColumn<int>("shownFrame");
    QTest::addColumn<QString>("trace");

    QTest::newRow("while the first frame starts") << 1 << 1 << "read " + kSweep + " timer:off";
    QTest::newRow("after the first frame is shown") << 2 << 1 << "read " + kSweep + " timer:off";
    QTest::newRow("while the second frame starts")
        << 3 << 2 << "read " + kSweep + " " + kSweep + " timer:off";
    QTest::newRow("never") << 0 << 3 << "read " + kSweep + " " + kSweep + " " + kSweep;
}

void SingleSweepTest::stopRequest()
{
    QFETCH(int, atEvents);
    QFETCH(int, shownFrame);
    QFETCH(QString, trace);

    ScopeState state = runningState();
    state.TailBytes[1] = 0x44;
    RecorderHost host(state);
    FrameDecoder decoder;
    host.queue(cat({frame(1), frame(2), frame(3)}));
    host.onEvents = [&](int count) {
        if (count == atEvents)
            host.userToggle(true);
    };
    decoder.singleSweep(state, host);

    QCOMPARE(QString::fromStdString(host.trace()), trace);
    QVERIFY(host.wave == points(samples(shownFrame), 0, 499, 20));
    if (atEvents != 0) {
        QVERIFY(!host.timerEnabled);
        QCOMPARE(state.AcqMode, '%');
        QCOMPARE(state.TailBytes[1], std::uint8_t{0x44});
        QVERIFY(host.toggleChecked);
    } else {
        QVERIFY(host.timerEnabled);
    }
}

// A stop requested while a cut frame is drawn takes effect when the next read
// completes it.
void SingleSweepTest::stopRequestDuringCutFrame()
{
    const Bytes f = frame(2);
    ScopeState state = runningState();
    RecorderHost host(state);
    FrameDecoder decoder;
    host.queue(slice(f, 0, 300));
    host.queue(cat({slice(f, 300, f.size()), frame(3)}));
    host.onEvents = [&](int) { host.userToggle(true); };

    decoder.singleSweep(state, host);
    QVERIFY(host.timerEnabled);
    QCOMPARE(state.AcqMode, 'X');
    QCOMPARE(state.SampleIndex, 290);
    decoder.singleSweep(state, host);
    QVERIFY(!host.timerEnabled);
    QCOMPARE(state.AcqMode, '%');
    QVERIFY(host.wave == points(samples(2), 0, 499, 20));
    QCOMPARE(state.SampleIndex, 290);
}

// The continuation honours a stop request only once a frame start has been
// seen (SyncSeen 'X'); otherwise the next whole sweep in the read does.
void SingleSweepTest::syncSeenGatesContinuationStop()
{
    for (const char seen : {'\0', 'X'}) {
        const Bytes f = frame(1);
        ScopeState state = runningState();
        state.SampleIndex = -1; // marker and header came with an earlier read
        state.SyncSeen = seen;
        state.AcqMode = 'X';
        RecorderHost host(state);
        FrameDecoder decoder;
        host.queue(cat({slice(f, 9, f.size()), frame(2)}));
        decoder.singleSweep(state, host);
        QVERIFY(!host.timerEnabled);
        QCOMPARE(state.AcqMode, '%');
        QVERIFY(host.wave == points(samples(seen ? 1 : 2), 0, 499, 20));
    }
}

// A frame cut inside its samples and completed by the next read; its trigger
// sample may have come with either read, and its marker takes that sample's
// voltage. The re-arm bytes count only within the second read.
void SingleSweepTest::continuationTrigger_data()
{
    QTest::addColumn<int>("cutAfter"); // last sample in the first read
    QTest::addColumn<int>("trigger");
    QTest::addColumn<int>("runAt"); // frame offset of eight 0xA0, or 0
    QTest::addColumn<bool>("resumes");

    QTest::newRow("cut after 200, trigger 100") << 200 << 100 << 0 << false;
    QTest::newRow("cut after 200, trigger 200") << 200 << 200 << 0 << false;
    QTest::newRow("cut after 200, trigger 201") << 200 << 201 << 0 << false;
    QTest::newRow("cut after 200, trigger 450") << 200 << 450 << 0 << false;
    QTest::newRow("cut in the header, trigger 30") << -3 << 30 << 0 << false;
    QTest::newRow("cut after 200, re-arm in the second read") << 200 << 100 << 320 << true;
    QTest::newRow("cut after 200, re-arm in the first read") << 200 << 100 << 20 << false;
    QTest::newRow("cut after 200, no trigger") << 200 << 600 << 0 << false;
}

void SingleSweepTest::continuationTrigger()
{
    QFETCH(int, cutAfter);
    QFETCH(int, trigger);
    QFETCH(int, runAt);
    QFETCH(bool, resumes);

    Samples s = samples(8);
    if (runAt != 0)
        std::fill_n(s.begin() + (runAt - acquire::kSampleOffset), 8, std::uint8_t{0xA0});
    const Bytes f = frame(s, static_cast<std::uint16_t>(trigger));
    const auto cut = static_cast<std::size_t>(cutAfter + 10);
    ScopeState state = runningState();
    RecorderHost host(state);
    FrameDecoder decoder;
    host.queue(slice(f, 0, cut));
    host.queue(slice(f, cut, f.size()));

    decoder.singleSweep(state, host);
    QCOMPARE(state.SampleIndex, cutAfter);
    host.calls.clear();
    decoder.singleSweep(state, host);
    QVERIFY(host.wave == points(s, 0, 499, 20));
    const QString appended = QString("read append:%1 resume").arg(499 - std::max(cutAfter, -1));
    if (trigger >= 500) {
        QCOMPARE(QString::fromStdString(host.trace()), appended);
        QCOMPARE(state.SampleIndex, 499);
        return;
    }
    QCOMPARE(state.SampleIndex, cutAfter); // a stop leaves it
    if (resumes) {
        QVERIFY(host.markers.empty());
        QVERIFY(host.timerEnabled);
        QVERIFY(state.SettingsDirty);
        return;
    }
    QCOMPARE(QString::fromStdString(host.trace()), appended + " marker toggle:on timer:off");
    QCOMPARE(host.markers.size(), std::size_t{1});
    QCOMPARE(host.markers[0].x, at(trigger, 20));
    QCOMPARE(host.markers[0].y, volts(s[static_cast<std::size_t>(trigger)]));
    QVERIFY(!host.timerEnabled);
}

// A handler that runs while events are processed may change the time base:
// every point takes TimeScale as it is when the point is drawn.
void SingleSweepTest::timeScaleReadPerPoint()
{
    ScopeState state = runningState();
    RecorderHost host(state);
    FrameDecoder decoder;
    host.queue(cat({frame(1), frame(2)}));
    host.onEvents = [&](int count) {
        if (count == 2)
            state.TimeScale = 40;
    };
    decoder.singleSweep(state, host);

    QCOMPARE(host.wave.back().x, at(499, 40));
    QCOMPARE(host.wave.front().x, 0.0);
    QCOMPARE(host.wave[1].x, at(1, 40));
}

// When the chart holds something other than the frame's first samples (the
// time base changed while a stop was pending and the other decoder drew), the
// continuation draws those samples again from the frame it kept.
void SingleSweepTest::continuationRedrawsForeignChart()
{
    const Bytes f = frame(9);
    ScopeState state = runningState();
    RecorderHost host(state);
    FrameDecoder decoder;
    host.queue(slice(f, 0, 110)); // through sample 100
    decoder.singleSweep(state, host);
    QCOMPARE(state.SampleIndex, 100);

    host.wave.assign(250, {0, 0});
    host.calls.clear();
    host.queue(slice(f, 110, f.size()));
    decoder.singleSweep(state, host);
    QCOMPARE(QString::fromStdString(host.trace()), QString("read suspend clear append:500 resume"));
    QVERIFY(host.wave == points(samples(9), 0, 499, 20));
}

// In normal trigger mode every triggered frame is taken as it comes: a
// trigger marks its sweep and the read goes on, through a continued frame
// and the frames behind it; acquisition never holds.
void SingleSweepTest::normalTriggerModeTakesEveryTriggeredFrame()
{
    const Bytes f = frame(4, 100);
    ScopeState state = runningState();
    state.KeepRunning = true;
    RecorderHost host(state);
    FrameDecoder decoder;
    host.queue(slice(f, 0, 210));
    host.queue(cat({slice(f, 210, f.size()), frame(5, 120), frame(6, 130), Bytes{0x01, 0x02}}));
    host.queue(frame(7));
    decoder.singleSweep(state, host);
    decoder.singleSweep(state, host);
    QCOMPARE(host.markers.size(), std::size_t{3});
    QCOMPARE(host.published.size(), std::size_t{3});
    QCOMPARE(decoder.counters().triggerStops, 3u);
    QCOMPARE(state.SampleIndex, 499);
    QVERIFY(host.wave == points(samples(6), 0, 499, 20));
    host.calls.clear();
    decoder.singleSweep(state, host);
    QCOMPARE(QString::fromStdString(host.trace()), "read " + kSweep);
    QCOMPARE(decoder.counters().continuationsRefused, 0u);
    QVERIFY(host.wave == points(samples(7), 0, 499, 20));
    QVERIFY(host.timerEnabled);
    QVERIFY(!host.toggleChecked);
}

QTEST_APPLESS_MAIN(SingleSweepTest)
#include "tst_singlesweep.moc"
