// Stream synchronisation, through both decoders: frames whole, split at every
// byte, behind garbage, markers inside samples, short reads, cut trigger
// indexes, failed continuations, re-entry and a closed port.

#include "RecorderHost.h"
#include "TestStreams.h"
#include "acquire/FrameDecoder.h"

#include <QtTest/QtTest>

#include <stdexcept>

using namespace teststreams;

namespace {

// n = 1 stands for the single-sweep decoder.
void decode(FrameDecoder &decoder, ScopeState &state, RecorderHost &host, int n)
{
    if (n == 1)
        decoder.singleSweep(state, host);
    else
        decoder.multiSweep(state, host, n);
}

// The points a whole frame leaves on the chart: the sweep, or the last window.
std::vector<RecorderHost::Point> shown(const Samples &s, int n, int timeScale)
{
    return points(s, n == 1 ? 0 : 500 - 500 / n, 499, timeScale);
}

Bytes tail(const Bytes &b) { return slice(b, b.size() - 3, b.size()); }

Bytes tailOf(const ScopeState &s) { return Bytes(std::begin(s.TailBytes), std::end(s.TailBytes)); }

bool sameState(const ScopeState &a, const ScopeState &b)
{
    return a.SampleIndex == b.SampleIndex && a.TimeScale == b.TimeScale
        && a.SettingsDirty == b.SettingsDirty && a.AcqMode == b.AcqMode && a.SyncSeen == b.SyncSeen
        && a.SplitState == b.SplitState && a.SplitTriggerHigh == b.SplitTriggerHigh
        && tailOf(a) == tailOf(b);
}

const char *decoderName(int n)
{
    switch (n) {
    case 1:
        return "single";
    case 2:
        return "n2";
    case 5:
        return "n5";
    default:
        return "n10";
    }
}

} // namespace

class FrameSyncTest : public QObject {
    Q_OBJECT

private slots:
    void wholeFrame_data();
    void wholeFrame();
    void splitEverywhere_data();
    void splitEverywhere();
    void splitMarkerOnlyAtStart_data();
    void splitMarkerOnlyAtStart();
    void shortReads_data();
    void shortReads();
    void splitTriggerAcrossReads_data();
    void splitTriggerAcrossReads();
    void splitTriggerWithoutFrame();
    void markerInSamples_data();
    void markerInSamples();
    void frameAfterCommandIsPassedOver_data();
    void frameAfterCommandIsPassedOver();
    void cutFrameNeverDrawn_data();
    void cutFrameNeverDrawn();
    void falseStartBeforeMarker_data();
    void falseStartBeforeMarker();
    void wrongClosingBytes_data();
    void wrongClosingBytes();
    void closingBytesInNextRead_data();
    void closingBytesInNextRead();
    void continuationRefused_data();
    void continuationRefused();
    void cutHeaderThenHeaderBytes();
    void reentryDoesNothing();
    void closedPortLeavesState();
    void invalidWindowCount();
};

void FrameSyncTest::wholeFrame_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("trace");

    const QByteArray none;
    const QByteArray garbage("\x00\x13\x55\xF5\x5F\xA0\x42", 7);
    const QByteArray nearMarkers("\xFF\x55\xF5\x00\xFF\xFF\x55\xF5\x5E\x55\xF5\x5F", 12);
    for (int n : {1, 2, 5, 10}) {
        const QString trace = n == 1
            ? "read suspend clear events append:500 resume events"
            : QString("read suspend clear events append:%1 resume events").arg(500 / n);
        QTest::addRow("%s clean", decoderName(n)) << n << none << trace;
        QTest::addRow("%s garbage before", decoderName(n)) << n << garbage << trace;
        QTest::addRow("%s near-markers before", decoderName(n)) << n << nearMarkers << trace;
    }
}

void FrameSyncTest::wholeFrame()
{
    QFETCH(int, n);
    QFETCH(QByteArray, before);
    QFETCH(QString, trace);

    ScopeState state = runningState();
    RecorderHost host(state);
    FrameDecoder decoder;
    const Bytes read = cat({fromQt(before), frame(3)});
    host.queue(read);
    decode(decoder, state, host, n);

    QCOMPARE(QString::fromStdString(host.trace()), trace);
    QVERIFY(host.wave == shown(samples(3), n, 20));
    QVERIFY(host.markers.empty());
    QCOMPARE(decoder.counters().framesShown, 1u);
    QCOMPARE(decoder.counters().bytesSkipped, std::uint64_t(before.size()));
    QCOMPARE(state.SampleIndex, 499);
    QCOMPARE(state.SplitState, '%');
    QCOMPARE(state.SyncSeen, n == 1 ? 'X' : '\0');
    QVERIFY(tailOf(state) == tail(read));
    QVERIFY(host.timerEnabled);
    QVERIFY(!host.drawingSuspended);
}

// One frame with `before` bytes ahead of it and two after, cut in two reads
// at every position. The frame is lost only when a read too short to be read
// at all (under 4 bytes) held part of its marker or its closing bytes; every other
// cut reassembles, through a split marker, a cut header, cut samples, a cut
// trigger index or cut closing bytes, and is published once.
void FrameSyncTest::splitEverywhere_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("cut");
    QTest::addColumn<int>("indexAfterFirst");
    QTest::addColumn<char>("splitAfterFirst");
    QTest::addColumn<bool>("reassembled");

    for (int n : {1, 5}) {
        for (int before : {0, 6}) {
            const int total = before + acquire::kFrameLength + 2;
            for (int cut = 1; cut < total; ++cut) {
                const int inFrame = cut - before; // frame bytes in the first read
                int index = 499;
                if (cut >= 4 && inFrame >= 4 && inFrame <= 508)
                    index = inFrame - 10; // -6..-1 in the header, then the last sample
                // Cut after its samples, the frame is held until its
                // closing bytes come: '2' right after sample 499, '1' inside
                // the trigger index, '3' after it.
                const char split = cut < 4 || inFrame < 509 || inFrame >= 529 ? '%'
                    : inFrame == 509                                          ? '2'
                    : inFrame == 510                                          ? '1'
                                                                              : '3';
                // A read under 4 bytes is never looked at: the frame is lost
                // when such a read holds part of its marker or of its
                // closing bytes (then it stays held, never drawn).
                const bool lost = (cut < 4 && inFrame > 0) || (total - cut < 4 && inFrame < 529);
                QTest::addRow("%s before %d cut %d", decoderName(n), before, cut)
                    << n << before << cut << index << split << !lost;
            }
        }
    }
}

void FrameSyncTest::splitEverywhere()
{
    QFETCH(int, n);
    QFETCH(int, before);
    QFETCH(int, cut);
    QFETCH(int, indexAfterFirst);
    QFETCH(char, splitAfterFirst);
    QFETCH(bool, reassembled);

    const Bytes stream =
        cat({Bytes(static_cast<std::size_t>(before), 0x42), frame(7), Bytes{0x01, 0x02}});
    const Bytes first = slice(stream, 0, static_cast<std::size_t>(cut));
    const Bytes second = slice(stream, static_cast<std::size_t>(cut), stream.size());

    ScopeState state = runningState();
    state.SplitState = '%';
    RecorderHost host(state);
    FrameDecoder decoder;
    host.queue(first);
    host.queue(second);

    decode(decoder, state, host, n);
    QCOMPARE(state.SampleIndex, indexAfterFirst);
    QCOMPARE(state.SplitState, splitAfterFirst);
    QVERIFY(tailOf(state) == (first.size() >= 4 ? tail(first) : Bytes{0, 0, 0}));

    decode(decoder, state, host, n);
    if (reassembled)
        QVERIFY(host.wave == shown(samples(7), n, 20));
    else
        QVERIFY(host.wave.empty());
    QCOMPARE(decoder.counters().framesShown, reassembled ? 1u : 0u);
    QCOMPARE(host.published.size(), reassembled ? 1u : 0u);
    if (reassembled) {
        QVERIFY(host.published[0].samples == bytesOf(samples(7)));
        QCOMPARE(host.published[0].triggerIndex, int(kNoTrigger));
    }
    QCOMPARE(decoder.counters().continuationsRefused, 0u);
    QCOMPARE(decoder.counters().framesCut, 0u);
    QCOMPARE(decoder.counters().triggerStops, 0u);
    QCOMPARE(state.SampleIndex, 499);
    QCOMPARE(state.SplitState, second.size() >= 4 ? '%' : splitAfterFirst);
    QVERIFY(host.markers.empty());
    QVERIFY(host.timerEnabled);
    QVERIFY(tailOf(state) == (second.size() >= 4 ? tail(second) : tail(first)));
}

// After a read that ended in the first bytes of a marker, the rest of the
// marker counts only at the start of the next read, not later in it.
void FrameSyncTest::splitMarkerOnlyAtStart_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("inTail"); // marker bytes that ended the previous read
    QTest::addColumn<int>("restAt"); // where the rest of the marker lies in the read
    QTest::addColumn<bool>("found");

    for (int n : {1, 5}) {
        for (int inTail : {1, 2, 3}) {
            QTest::addRow("%s %d+%d at 0", decoderName(n), inTail, 4 - inTail)
                << n << inTail << 0 << true;
            QTest::addRow("%s %d+%d at 1", decoderName(n), inTail, 4 - inTail)
                << n << inTail << 1 << false;
            QTest::addRow("%s %d+%d at 40", decoderName(n), inTail, 4 - inTail)
                << n << inTail << 40 << false;
        }
    }
}

void FrameSyncTest::splitMarkerOnlyAtStart()
{
    QFETCH(int, n);
    QFETCH(int, inTail);
    QFETCH(int, restAt);
    QFETCH(bool, found);

    const Bytes f = frame(2);
    ScopeState state = runningState();
    for (int i = 0; i < 3; ++i)
        state.TailBytes[i] = i < 3 - inTail ? 0x10 : f[static_cast<std::size_t>(i - (3 - inTail))];
    const Bytes read = cat({Bytes(static_cast<std::size_t>(restAt), 0x10),
                            slice(f, static_cast<std::size_t>(inTail), f.size())});
    RecorderHost host(state);
    FrameDecoder decoder;
    host.queue(read);
    decode(decoder, state, host, n);

    if (found) {
        QVERIFY(host.wave == shown(samples(2), n, 20));
    } else {
        QCOMPARE(QString::fromStdString(host.trace()), QString("read"));
        QVERIFY(host.wave.empty());
    }
    QCOMPARE(state.SampleIndex, 499);
}

// Reads of 0 to 3 bytes change nothing and are never used, not even to finish
// a split marker or a cut trigger index.
void FrameSyncTest::shortReads_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<char>("split");

    for (int n : {1, 2}) {
        QTest::addRow("%s empty", decoderName(n)) << n << QByteArray() << '%';
        QTest::addRow("%s one byte ending a marker", decoderName(n))
            << n << QByteArray("\x5F", 1) << '%';
        QTest::addRow("%s two bytes", decoderName(n)) << n << QByteArray("\x5F\x01", 2) << '%';
        QTest::addRow("%s three bytes", decoderName(n))
            << n << QByteArray("\x5F\x01\x02", 3) << '%';
        QTest::addRow("%s trigger 0 after samples", decoderName(n))
            << n << QByteArray("\x00\x00\xA0", 3) << '2';
        QTest::addRow("%s trigger 0 after its high byte", decoderName(n))
            << n << QByteArray("\x00", 1) << '1';
    }
}

void FrameSyncTest::shortReads()
{
    QFETCH(int, n);
    QFETCH(QByteArray, read);
    QFETCH(char, split);

    ScopeState state = runningState();
    state.TailBytes[0] = 0xFF;
    state.TailBytes[1] = 0x55;
    state.TailBytes[2] = 0xF5;
    state.SplitState = split;
    state.SampleIndex = 300;
    const ScopeState before = state;
    RecorderHost host(state);
    host.wave.push_back({0, 0});
    FrameDecoder decoder;
    host.queue(fromQt(read));
    decode(decoder, state, host, n);

    QCOMPARE(QString::fromStdString(host.trace()), QString("read"));
    QVERIFY(sameState(state, before));
}

// A frame whose first read ends right after sample 499 ('2') or inside its
// trigger index ('1') is held undrawn. When the next read opens with the rest
// of it, its sixteen 0xA0 bytes in place, it is published and drawn, and a
// trigger index below 999 then stops acquisition without a marker (normal
// trigger mode holds nothing). When the rest is not its own, nothing of it is
// drawn or published and nothing stops.
void FrameSyncTest::splitTriggerAcrossReads_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("trigger");
    QTest::addColumn<int>("cutAfter"); // frame offset of the first byte of the second read
    QTest::addColumn<QString>("rest"); // "own", "bad pad", "junk": what opens the second read
    QTest::addColumn<bool>("keepRunning");
    QTest::addColumn<bool>("stops");

    for (int n : {1, 5}) {
        const char *d = decoderName(n);
        for (int cut : {509, 510}) {
            for (int trigger : {250, 600, 998, 999, 1000, 1280})
                QTest::addRow("%s trigger %d cut at %d", d, trigger, cut)
                    << n << trigger << cut << "own" << false << (trigger < 999);
            QTest::addRow("%s trigger 250 cut at %d, normal trigger mode", d, cut)
                << n << 250 << cut << "own" << true << false;
            QTest::addRow("%s trigger 250 cut at %d, a pad byte wrong", d, cut)
                << n << 250 << cut << "bad pad" << false << false;
            QTest::addRow("%s trigger 250 cut at %d, junk follows", d, cut)
                << n << 250 << cut << "junk" << false << false;
        }
    }
}

void FrameSyncTest::splitTriggerAcrossReads()
{
    QFETCH(int, n);
    QFETCH(int, trigger);
    QFETCH(int, cutAfter);
    QFETCH(QString, rest);
    QFETCH(bool, keepRunning);
    QFETCH(bool, stops);

    Bytes first = frame(1, static_cast<std::uint16_t>(trigger));
    if (rest == "bad pad")
        first[acquire::kPadOffset + 9] = 0xA1;
    Bytes stream = cat({first, frame(2)});
    if (rest == "junk") // the cut frame's last bytes never came: junk with a trigger index
        stream = cat({slice(first, 0, static_cast<std::size_t>(cutAfter)),
                      Bytes{0x00, 0xFA, 0x00, 0x00, 0x13, 0x37}, frame(2)});
    ScopeState state = runningState();
    state.KeepRunning = keepRunning;
    RecorderHost host(state);
    FrameDecoder decoder;
    const Bytes firstRead = slice(stream, 0, static_cast<std::size_t>(cutAfter));
    host.queue(firstRead);
    host.queue(slice(stream, static_cast<std::size_t>(cutAfter), stream.size()));

    decode(decoder, state, host, n);
    QCOMPARE(state.SplitState, cutAfter == 509 ? '2' : '1');
    QVERIFY(host.wave.empty());
    QVERIFY(host.published.empty());
    decode(decoder, state, host, n);
    QVERIFY(host.markers.empty());
    QCOMPARE(state.SplitState, '%');
    QCOMPARE(decoder.counters().triggerStops, 0u);
    const bool own = rest == "own";
    QCOMPARE(decoder.counters().continuationsRefused, own ? 0u : 1u);
    QCOMPARE(host.published.size(), std::size_t{stops ? 1u : own ? 2u : 1u});
    QVERIFY(host.published.back().samples == bytesOf(samples(stops ? 1 : 2)));
    if (own)
        QCOMPARE(host.published.front().triggerIndex, trigger);
    if (stops) {
        QVERIFY(host.wave == shown(samples(1), n, 20));
        QVERIFY(host.toggleChecked);
        QCOMPARE(host.caption, std::string("stopped"));
        QVERIFY(!host.timerEnabled);
        QCOMPARE(state.AcqMode, '%');
        QVERIFY(tailOf(state) == tail(firstRead));
    } else {
        QVERIFY(host.wave == shown(samples(2), n, 20));
        QVERIFY(!host.toggleChecked);
        QVERIFY(host.timerEnabled);
    }
}

// SplitState '2' or '1' that the decoder did not leave with a frame held
// (no samples came before it) stops nothing, whatever the read holds.
void FrameSyncTest::splitTriggerWithoutFrame()
{
    for (const char split : {'1', '2', '3'}) {
        ScopeState state = runningState();
        state.SplitState = split;
        RecorderHost host(state);
        host.wave.push_back({0, 1});
        FrameDecoder decoder;
        host.queue(cat({Bytes{0x00, 0xFA, 0x00, 0x00}, Bytes(16, 0xA0)}));
        decoder.singleSweep(state, host);
        QCOMPARE(QString::fromStdString(host.trace()), QString("read"));
        QCOMPARE(state.SplitState, '%');
        QVERIFY(host.timerEnabled);
        QVERIFY(host.published.empty());
    }
}

// A marker pattern inside samples is not told apart from a real marker. The
// bytes of a frame whole in the read are its own, so a pattern anywhere among
// its samples is passed over. In bytes of a frame whose start was not seen,
// it starts a false frame at once.
void FrameSyncTest::markerInSamples_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("startSeen");
    QTest::addColumn<int>("patternAt"); // sample number of the pattern's first byte
    QTest::addColumn<int>("falseFrames");

    for (int n : {1, 2}) {
        QTest::addRow("%s pattern at 100 of a seen frame", decoderName(n)) << n << true << 100 << 0;
        QTest::addRow("%s pattern at 491 of a seen frame", decoderName(n)) << n << true << 491 << 0;
        QTest::addRow("%s pattern at 492 of a seen frame", decoderName(n)) << n << true << 492 << 0;
        QTest::addRow("%s pattern at 496 of a seen frame", decoderName(n)) << n << true << 496 << 0;
        QTest::addRow("%s pattern at 300 of an unseen frame", decoderName(n))
            << n << false << 300 << 1;
    }
}

void FrameSyncTest::markerInSamples()
{
    QFETCH(int, n);
    QFETCH(bool, startSeen);
    QFETCH(int, patternAt);
    QFETCH(int, falseFrames);

    Samples s = samples(4);
    std::copy(acquire::kMarker.begin(), acquire::kMarker.end(), s.begin() + patternAt);
    const Bytes whole = frame(s);
    const Bytes read = startSeen ? whole : slice(whole, 100, whole.size());
    ScopeState state = runningState();
    RecorderHost host(state);
    FrameDecoder decoder;
    host.queue(read);
    decode(decoder, state, host, n);

    const auto clears =
        std::count_if(host.calls.begin(), host.calls.end(),
                      [](const RecorderHost::Call &c) { return c.op == RecorderHost::Op::Clear; });
    if (falseFrames == 0) {
        QCOMPARE(clears, std::ptrdiff_t{1});
        QVERIFY(host.wave == shown(s, n, 20));
        QCOMPARE(state.SampleIndex, 499);
        return;
    }
    // The false frame's sample 0 is 9 bytes after the pattern; it runs to the
    // end of the read, so it is cut and left in progress.
    const int falseSample0 =
        patternAt + acquire::kSampleOffset + acquire::kSampleOffset - (startSeen ? 0 : 100);
    const int inRead = static_cast<int>(read.size()) - falseSample0;
    QCOMPARE(state.SampleIndex, inRead - 1);
    if (n == 1) {
        QCOMPARE(host.wave.size(), static_cast<std::size_t>(inRead));
        QCOMPARE(host.wave.front().y, volts(read[static_cast<std::size_t>(falseSample0)]));
        QVERIFY(host.drawingSuspended);
    }
}

// A continuation whose sixteen 0xA0 bytes are not where they must be draws
// nothing and keeps SampleIndex; the next read tries again.
// After a settings command the first frame whose marker arrives may have
// been captured with the old settings: it is passed over whole, a triggered
// one too, however the reads cut it, and the frame after it is drawn. The
// state the command leaves also forgets a trigger index cut before it.
void FrameSyncTest::frameAfterCommandIsPassedOver_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("cut"); // where the stream is cut in two reads; 0: one read

    for (int n : {1, 2, 10}) {
        for (int cut : {0, 6, 300, 529, 700})
            QTest::addRow("%s cut %d", decoderName(n), cut) << n << cut;
    }
}

void FrameSyncTest::frameAfterCommandIsPassedOver()
{
    QFETCH(int, n);
    QFETCH(int, cut);

    ScopeState state = runningState();
    state.AcqMode = 'T';
    // A trigger index cut just before the command would stop at once.
    state.SplitState = '2';
    acquire::forgetStream(state);
    RecorderHost host(state);
    host.wave.push_back({0, 1});
    FrameDecoder decoder;
    const Bytes stream = cat({frame(1, 40), frame(2)});
    if (cut == 0) {
        host.queue(stream);
    } else {
        host.queue(slice(stream, 0, static_cast<std::size_t>(cut)));
        host.queue(slice(stream, static_cast<std::size_t>(cut), stream.size()));
    }
    decode(decoder, state, host, n);
    if (cut != 0)
        decode(decoder, state, host, n);

    QVERIFY(host.wave == shown(samples(2), n, 20));
    QVERIFY(host.markers.empty());
    QVERIFY(!host.toggleChecked);
    QCOMPARE(state.StaleFrames, 0);
    QCOMPARE(decoder.counters().staleFramesPassed, 1u);
    QCOMPARE(decoder.counters().framesShown, 1u);
    QCOMPARE(decoder.counters().triggerStops, 0u);
    QCOMPARE(state.SampleIndex, 499);
}

// Feeds `stream` cut at the positions `cuts` (ascending; none: one read).
void feed(FrameDecoder &decoder, ScopeState &state, RecorderHost &host, int n, const Bytes &stream,
          std::initializer_list<int> cuts)
{
    std::size_t from = 0;
    for (const int c : cuts) {
        const auto to = std::min(static_cast<std::size_t>(c), stream.size());
        host.queue(slice(stream, from, to));
        from = to;
    }
    host.queue(slice(stream, from, stream.size()));
    while (!host.reads.empty())
        decode(decoder, state, host, n);
}

// A frame cut short (the instrument's line lost its end), junk after it, then
// a whole frame, however the reads fall. Nothing of the cut frame is drawn,
// published or taken for a trigger, not even junk lying where its trigger
// index would (00 64: "triggered" at sample 100 at a level that never
// triggers); the whole frame after it is drawn and published.
void FrameSyncTest::cutFrameNeverDrawn_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("kept");    // bytes of the cut frame sent
    QTest::addColumn<int>("trigger"); // the cut frame's own trigger index
    QTest::addColumn<int>("junk");    // bytes of junk after it
    QTest::addColumn<int>("readCut"); // where the stream is cut in two reads, 0: one read

    for (int n : {1, 5, 10}) {
        const char *d = decoderName(n);
        for (int readCut : {0, 150, 300, 400, 620, 1045}) {
            QTest::addRow("%s 300 cut, 00 64 in the junk, read cut %d", d, readCut)
                << n << 300 << 999 << 220 << readCut;
        }
        for (int readCut : {0, 515, 540})
            QTest::addRow("%s cut inside its pad, trigger 100, read cut %d", d, readCut)
                << n << 520 << 100 << 30 << readCut;
        for (int readCut : {0, 60, 200})
            QTest::addRow("%s 100 cut, whole frame right after, read cut %d", d, readCut)
                << n << 100 << 100 << 0 << readCut;
        QTest::addRow("%s bare marker, junk", d) << n << 4 << 999 << 10 << 0;
        QTest::addRow("%s cut after its trigger index", d) << n << 512 << 100 << 40 << 0;
    }
}

void FrameSyncTest::cutFrameNeverDrawn()
{
    QFETCH(int, n);
    QFETCH(int, kept);
    QFETCH(int, trigger);
    QFETCH(int, junk);
    QFETCH(int, readCut);

    Bytes junkBytes(static_cast<std::size_t>(junk), 0x13);
    for (std::size_t i = 0; i < junkBytes.size(); ++i)
        junkBytes[i] = static_cast<std::uint8_t>(0x20 + i % 64);
    // Where the cut frame's trigger index would lie: 00 64, sample 100.
    const int at = acquire::kTriggerOffset - kept;
    if (at >= 0 && at + 1 < junk) {
        junkBytes[static_cast<std::size_t>(at)] = 0x00;
        junkBytes[static_cast<std::size_t>(at + 1)] = 0x64;
    }
    const Bytes stream = cat(
        {slice(frame(1, static_cast<std::uint16_t>(trigger)), 0, static_cast<std::size_t>(kept)),
         junkBytes, frame(2)});
    ScopeState state = runningState();
    RecorderHost host(state);
    FrameDecoder decoder;
    if (readCut == 0)
        feed(decoder, state, host, n, stream, {});
    else
        feed(decoder, state, host, n, stream, {readCut});

    QVERIFY(host.markers.empty());
    QVERIFY(!host.toggleChecked);
    QVERIFY(host.timerEnabled);
    QCOMPARE(decoder.counters().triggerStops, 0u);
    QCOMPARE(host.published.size(), std::size_t{1});
    QVERIFY(host.published[0].samples == bytesOf(samples(2)));
    QCOMPARE(host.published[0].triggerIndex, int(kNoTrigger));
    QCOMPARE(host.shown.size(), std::size_t{1});
    QVERIFY(host.shown[0] == shown(samples(2), n, 20));
    QVERIFY(host.wave == shown(samples(2), n, 20));
    QCOMPARE(decoder.counters().framesShown, 1u);
    QCOMPARE(decoder.counters().framesCut + decoder.counters().continuationsRefused,
             std::uint64_t{kept >= 4 ? 1u : 0u});
    QCOMPARE(state.SampleIndex, 499);
}

// A byte or two that could start a marker, right before a real one: the
// search tries the real marker at the very next position, wherever the false
// start lies (at the read's start, after junk, right after a whole frame, in
// the previous read's last bytes, after a frame cut short).
void FrameSyncTest::falseStartBeforeMarker_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QByteArray>("falseStart");
    QTest::addColumn<QString>("after");

    const QList<QByteArray> starts{QByteArray("\xFF", 1), QByteArray("\xFF\xFF", 2),
                                   QByteArray("\xFF\x55", 2), QByteArray("\xFF\x55\xF5", 3),
                                   QByteArray("\xFF\x55\xF5\xFF\x55", 5)};
    for (int n : {1, 2}) {
        for (const QByteArray &start : starts) {
            for (const char *after :
                 {"nothing", "junk", "whole frame", "previous read", "cut frame"})
                QTest::addRow("%s %s after %s", decoderName(n), start.toHex(' ').constData(), after)
                    << n << start << QString(after);
        }
    }
}

void FrameSyncTest::falseStartBeforeMarker()
{
    QFETCH(int, n);
    QFETCH(QByteArray, falseStart);
    QFETCH(QString, after);

    Bytes before;
    if (after == "junk")
        before = Bytes{0x10, 0x55, 0xF5, 0x5F, 0x22};
    else if (after == "whole frame")
        before = frame(1);
    else if (after == "cut frame")
        before = slice(frame(1), 0, 200);
    const Bytes stream = cat({before, fromQt(falseStart), frame(3)});
    ScopeState state = runningState();
    RecorderHost host(state);
    FrameDecoder decoder;
    if (after == "previous read") // the false start ends one read, the marker opens the next
        feed(decoder, state, host, n, cat({Bytes{0x01, 0x02, 0x03}, fromQt(falseStart), frame(3)}),
             {3 + static_cast<int>(falseStart.size())});
    else
        feed(decoder, state, host, n, stream, {});

    QVERIFY(!host.published.empty());
    QVERIFY(host.published.back().samples == bytesOf(samples(3)));
    QCOMPARE(host.published.size(), std::size_t{after == "whole frame" ? 2u : 1u});
    QVERIFY(host.wave == shown(samples(3), n, 20));
    QCOMPARE(decoder.counters().framesCut, std::uint64_t{after == "cut frame" ? 1u : 0u});
    QCOMPARE(state.SampleIndex, 499);
}

// A frame whose sixteen closing bytes are not all 0xA0 is not its own, even
// with all its bytes in the read and a trigger index below 500: it is not
// drawn, held or published, and the frame after it is.
void FrameSyncTest::wrongClosingBytes_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("wrongAt"); // pad byte that is not 0xA0: 0..15
    QTest::addColumn<int>("readCut"); // frame offset where the stream is cut, 0: one read

    for (int n : {1, 5, 10}) {
        for (int wrongAt : {0, 7, 15}) {
            for (int readCut : {0, 300, 509, 511, 520})
                QTest::addRow("%s pad byte %d wrong, read cut %d", decoderName(n), wrongAt, readCut)
                    << n << wrongAt << readCut;
        }
        // The wrong byte opens the second read, wherever among the closing
        // bytes the read is cut: the first byte of a read is checked too.
        for (int readCut = acquire::kPadOffset + 1; readCut < acquire::kFrameLength; ++readCut) {
            const int wrongAt = readCut - acquire::kPadOffset;
            QTest::addRow("%s pad byte %d wrong, opening the read cut there", decoderName(n), wrongAt)
                << n << wrongAt << readCut;
        }
    }
}

void FrameSyncTest::wrongClosingBytes()
{
    QFETCH(int, n);
    QFETCH(int, wrongAt);
    QFETCH(int, readCut);

    Bytes bad = frame(1, 100);
    bad[static_cast<std::size_t>(acquire::kPadOffset + wrongAt)] = 0x0A;
    const Bytes stream = cat({bad, frame(2)});
    ScopeState state = runningState();
    RecorderHost host(state);
    FrameDecoder decoder;
    if (readCut == 0)
        feed(decoder, state, host, n, stream, {});
    else
        feed(decoder, state, host, n, stream, {readCut});

    QVERIFY(host.markers.empty());
    QVERIFY(host.timerEnabled);
    QCOMPARE(host.published.size(), std::size_t{1});
    QVERIFY(host.published[0].samples == bytesOf(samples(2)));
    QCOMPARE(host.shown.size(), std::size_t{1});
    QVERIFY(host.wave == shown(samples(2), n, 20));
    // Seen wrong in the read that found the frame, or when the next read
    // brings it.
    const bool seenAtOnce = readCut == 0 || acquire::kPadOffset + wrongAt < readCut;
    QCOMPARE(decoder.counters().framesCut, std::uint64_t{seenAtOnce ? 1u : 0u});
    QCOMPARE(decoder.counters().continuationsRefused, std::uint64_t{seenAtOnce ? 0u : 1u});
}

// A frame whose read ended after its trigger index but before the last of its
// sixteen 0xA0 bytes is held, undrawn, until the next read: then it is
// published and drawn as a whole frame found there, and its trigger stops
// with the marker (or re-arms on eight 0xA0 bytes among its samples).
void FrameSyncTest::closingBytesInNextRead_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("cutAt"); // frame offset that opens the second read
    QTest::addColumn<int>("trigger");
    QTest::addColumn<bool>("rearm");

    for (int n : {1, 5}) {
        for (int cut : {511, 513, 520, 528}) {
            QTest::addRow("%s cut at %d, trigger 250", decoderName(n), cut)
                << n << cut << 250 << false;
            QTest::addRow("%s cut at %d, no trigger", decoderName(n), cut)
                << n << cut << 999 << false;
        }
        QTest::addRow("%s cut at 515, trigger 250, re-arm", decoderName(n))
            << n << 515 << 250 << true;
    }
}

void FrameSyncTest::closingBytesInNextRead()
{
    QFETCH(int, n);
    QFETCH(int, cutAt);
    QFETCH(int, trigger);
    QFETCH(bool, rearm);

    Samples s = samples(1);
    if (rearm)
        std::fill_n(s.begin() + 40, 8, std::uint8_t{0xA0});
    const Bytes stream = cat({frame(s, static_cast<std::uint16_t>(trigger)), frame(2)});
    ScopeState state = runningState();
    state.TimeScale = 10000;
    RecorderHost host(state);
    FrameDecoder decoder;
    host.queue(slice(stream, 0, static_cast<std::size_t>(cutAt)));
    decode(decoder, state, host, n);
    QCOMPARE(state.SplitState, cutAt <= 510 ? '1' : '3');
    QVERIFY(host.shown.empty());
    QVERIFY(host.published.empty());

    host.calls.clear();
    host.queue(slice(stream, static_cast<std::size_t>(cutAt), stream.size()));
    decode(decoder, state, host, n);
    QCOMPARE(state.SplitState, '%');
    QVERIFY(host.published.front().samples == bytesOf(s));
    QCOMPARE(host.published.front().triggerIndex, trigger);
    const int width = 500 / n;
    const int window = n == 1 ? 0 : trigger < 500 ? trigger / width * width : 500 - width;
    QVERIFY(host.shown.front() == points(s, window, window + width - 1, 10000));
    if (trigger >= 500) {
        QCOMPARE(host.published.size(), std::size_t{2});
        QVERIFY(host.wave == shown(samples(2), n, 10000));
        QVERIFY(host.timerEnabled);
        return;
    }
    QCOMPARE(host.published.size(), std::size_t{1});
    QCOMPARE(decoder.counters().triggerStops, 1u);
    if (rearm) {
        QVERIFY(host.markers.empty());
        QVERIFY(host.timerEnabled);
        QVERIFY(state.SettingsDirty);
        return;
    }
    QCOMPARE(QString::fromStdString(host.trace()),
             QString("read suspend clear events append:%1 resume events marker toggle:on timer:off")
                 .arg(width));
    QCOMPARE(host.markers.size(), std::size_t{1});
    QCOMPARE(host.markers[0].x, at(trigger - window, 10000));
    QCOMPARE(host.markers[0].y, volts(s[static_cast<std::size_t>(trigger)]));
    QVERIFY(!host.timerEnabled);
}

// A read that does not continue the frame in progress (its sixteen 0xA0 bytes
// not where they must be) gives that frame up: what was drawn of it is
// cleared, drawing stays off, and no later read can complete it, not even
// one whose bytes would fit.
void FrameSyncTest::continuationRefused_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("cutAfter"); // last sample of the first read
    QTest::addColumn<bool>("drawnCleared");

    QTest::newRow("single cut after 200") << 1 << 200 << true;
    QTest::newRow("single cut in the header") << 1 << -3 << false;
    QTest::newRow("n5 cut after 200") << 5 << 200 << false;
    QTest::newRow("n5 cut after 420") << 5 << 420 << true;
}

void FrameSyncTest::continuationRefused()
{
    QFETCH(int, n);
    QFETCH(int, cutAfter);
    QFETCH(bool, drawnCleared);

    const Bytes f = frame(5);
    const auto cut = static_cast<std::size_t>(cutAfter + 10);
    ScopeState state = runningState();
    RecorderHost host(state);
    FrameDecoder decoder;
    host.queue(slice(f, 0, cut));
    host.queue(Bytes(20, 0x00));
    host.queue(slice(f, cut, f.size()));

    decode(decoder, state, host, n);
    QCOMPARE(state.SampleIndex, cutAfter);
    host.calls.clear();
    decode(decoder, state, host, n);
    QCOMPARE(QString::fromStdString(host.trace()), QString(drawnCleared ? "read clear" : "read"));
    QCOMPARE(state.SampleIndex, 499);
    QCOMPARE(decoder.counters().continuationsRefused, 1u);
    decode(decoder, state, host, n);
    QCOMPARE(decoder.counters().framesShown, 0u);
    QVERIFY(host.published.empty());
    QVERIFY(host.wave.empty());
    QVERIFY(n != 1 || host.drawingSuspended);
}

// A read that ends right after the marker leaves -6; the next read starts
// with the five header bytes and its sample 0 is at position 5.
void FrameSyncTest::cutHeaderThenHeaderBytes()
{
    const Bytes f = frame(6);
    ScopeState state = runningState();
    RecorderHost host(state);
    FrameDecoder decoder;
    host.queue(slice(f, 0, 4));
    host.queue(slice(f, 4, f.size()));

    decoder.singleSweep(state, host);
    QCOMPARE(state.SampleIndex, -6);
    QCOMPARE(state.SyncSeen, 'X');
    QCOMPARE(QString::fromStdString(host.trace()), QString("read suspend clear events"));
    QVERIFY(host.drawingSuspended);
    decoder.singleSweep(state, host);
    QVERIFY(host.wave == points(samples(6), 0, 499, 20));
    QCOMPARE(state.SampleIndex, 499);
}

// A decoder call made from inside a running one (a tick firing while events
// run) does nothing and reads nothing.
void FrameSyncTest::reentryDoesNothing()
{
    ScopeState state = runningState();
    RecorderHost host(state);
    FrameDecoder decoder;
    host.queue(frame(1));
    host.queue(frame(2));
    host.onEvents = [&](int) {
        decoder.singleSweep(state, host);
        decoder.multiSweep(state, host, 5);
    };
    decoder.singleSweep(state, host);

    QCOMPARE(host.reads.size(), std::size_t{1});
    QVERIFY(host.wave == points(samples(1), 0, 499, 20));
    host.onEvents = nullptr;
    decoder.singleSweep(state, host);
    QVERIFY(host.wave == points(samples(2), 0, 499, 20));
}

class ClosedPortHost : public RecorderHost {
public:
    using RecorderHost::RecorderHost;
    std::vector<std::uint8_t> readReceived() override
    {
        throw std::runtime_error("ComPort error: can not read from a closed port.");
    }
};

void FrameSyncTest::closedPortLeavesState()
{
    ScopeState state = runningState();
    state.SampleIndex = 120;
    const ScopeState before = state;
    ClosedPortHost closed(state);
    FrameDecoder decoder;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, decoder.singleSweep(state, closed));
    QVERIFY(sameState(state, before));

    // The decoder is free again after the error.
    RecorderHost host(state);
    state.SampleIndex = 499;
    host.queue(frame(1));
    decoder.singleSweep(state, host);
    QVERIFY(host.wave == points(samples(1), 0, 499, 20));
}

void FrameSyncTest::invalidWindowCount()
{
    ScopeState state = runningState();
    RecorderHost host(state);
    FrameDecoder decoder;
    host.queue(frame(1));
    for (int n : {0, 1, 3, 4, 500, -5})
        decoder.multiSweep(state, host, n);
    QVERIFY(host.calls.empty());
    QCOMPARE(host.reads.size(), std::size_t{1});
}

QTEST_APPLESS_MAIN(FrameSyncTest)
#include "tst_framesync.moc"
