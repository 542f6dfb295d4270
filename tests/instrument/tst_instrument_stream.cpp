// The virtual instrument's stream as the front panel meets it: frames of the
// right shape at the line rate, the trigger where the wave crosses the level,
// settings commands in each model's framing that change the sample spacing
// and the wave from the next sweep on, the record of those commands, bytes
// lost rather than delayed while the port is not read, faults that never
// forge a frame marker, and the circuit the generator drives the input
// through.

#include "InstrumentPeer.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

#include <memory>
#include <utility>

namespace {
// How the front panel writes a command to each model.
enum Framing { PrefixAndTwice, Twice, ByteByByte };
constexpr int kCommandPauseMs = 50;
// Sample value halfway between the square wave's levels.
constexpr int kMidSample = 63;
// A level that never triggers and marks the frames taken after a command.
constexpr quint8 kMarkLevel = 109;
// How late a loaded machine may let the instrument read a write: the record
// holds the time of each read, so a pause between two writes may show
// shortened by up to this much.
constexpr double kReadLatenessSeconds = 0.025;
// Bound on waiting for the next frames at the slowest time base (a frame
// every 223 ms).
constexpr int kFramesWaitMs = 3000;
// How long a reader stays away after the port is full.
constexpr int kUnreadPauseMs = 1000;
// What the instrument says once the port holds all it can.
const QByteArray kLosingMessage = "bytes that do not fit are lost";
// ... and how many it lost, when the port closes.
const QByteArray kLostMessage = "bytes lost";

struct Write {
    QByteArray bytes;
    bool pauseBefore = false;
};

QList<Write> framed(Framing framing, const QByteArray &cmd)
{
    switch (framing) {
    case PrefixAndTwice:
        return {{"%", false}, {cmd, true}, {cmd, true}};
    case Twice:
        return {{cmd, false}, {cmd, true}};
    case ByteByByte:
        break;
    }
    QList<Write> writes;
    for (char b : cmd)
        writes.append({QByteArray(1, b), false});
    return writes;
}

// Frames after the announcement whose header carries this trigger level.
QList<QByteArray> framesWithLevel(const QByteArray &stream, quint8 level)
{
    QList<QByteArray> frames;
    for (const QByteArray &frame : wholeFrames(stream)) {
        if (byteAt(frame, kLevelOffset) == level)
            frames.append(frame);
    }
    return frames;
}

// Sample numbers where the wave rises through the middle of its span.
QList<int> risingEdges(const QByteArray &frame)
{
    QList<int> edges;
    for (int i = 1; i < kSampleCount; ++i) {
        if (sample(frame, i - 1) < kMidSample && sample(frame, i) >= kMidSample)
            edges.append(i);
    }
    return edges;
}

double samplesPerPeriod(const QList<int> &edges)
{
    return double(edges.last() - edges.first()) / double(edges.size() - 1);
}

// Two settings at the slowest time base of model 3 (sweeps of 200 ms) that a
// frame tells apart both in its header and in its samples: the edge in the
// header and in the trigger, the frequency in the wave's period.
struct SlowSweep {
    quint32 frequency;
    char edge;
};
constexpr char kSlowCode = '4';
constexpr double kSlowSpacingSeconds = 400e-6;
// The middle of the wave's span: sample value 63.
constexpr quint8 kMidLevel = 25;

QByteArray commandFor(const SlowSweep &sweep)
{
    return settingsCommand(kSlowCode, sweep.frequency, 50, kMidLevel, sweep.edge);
}

bool endsWithFrame(const QByteArray &stream)
{
    const QList<qsizetype> markers = markerPositions(stream);
    return !markers.isEmpty() && markers.last() + kFrameLength == stream.size();
}

bool endsWithFrameOf(const QByteArray &stream, const SlowSweep &sweep)
{
    return endsWithFrame(stream)
        && char(byteAt(wholeFrames(stream).last(), kEdgeOffset)) == sweep.edge
        && char(byteAt(wholeFrames(stream).last(), kCodeOffset)) == kSlowCode;
}

// Empty when the frame's header and samples show the sweep's settings, else
// what differs.
QString mismatch(const QByteArray &frame, const SlowSweep &sweep)
{
    if (char(byteAt(frame, kCodeOffset)) != kSlowCode
        || char(byteAt(frame, kEdgeOffset)) != sweep.edge)
        return QString("header code %1 edge %2")
            .arg(char(byteAt(frame, kCodeOffset)))
            .arg(char(byteAt(frame, kEdgeOffset)));
    const QList<int> edges = risingEdges(frame);
    if (edges.size() < 3)
        return QString("%1 rising edges").arg(edges.size());
    const double period = 1.0 / (sweep.frequency * kSlowSpacingSeconds);
    if (qAbs(samplesPerPeriod(edges) - period) > 0.5)
        return QString("period %1 samples, not %2").arg(samplesPerPeriod(edges)).arg(period);
    const int t = triggerIndex(frame);
    if (t < 1 || t >= kSampleCount)
        return QString("trigger index %1").arg(t);
    const bool rising = sample(frame, t - 1) < kMidSample && sample(frame, t) >= kMidSample;
    const bool falling = sample(frame, t - 1) >= kMidSample && sample(frame, t) < kMidSample;
    if (!(sweep.edge == 'R' ? rising : falling))
        return QString("no %1 edge at the trigger index %2").arg(sweep.edge).arg(t);
    return {};
}

// How a command reaches the board relative to its sweeps: each piece is
// written just after a frame has arrived, while the next sweep is acquired.
enum Arrival { Whole, LastByteASweepLater, ModelThreeFramingASweepApart };

QList<QByteArray> piecesOf(Arrival arrival, const QByteArray &command)
{
    switch (arrival) {
    case Whole:
        return {command};
    case LastByteASweepLater:
        return {command.chopped(1), command.right(1)};
    case ModelThreeFramingASweepApart:
        return {"%", command, command};
    }
    return {};
}
} // namespace

class InstrumentStreamTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void framesCarryTheSweepAndItsTrigger_data();
    void framesCarryTheSweepAndItsTrigger();
    void commandsSetSampleSpacingAndWave_data();
    void commandsSetSampleSpacingAndWave();
    void commandRestartsTheSweepUnderWay_data();
    void commandRestartsTheSweepUnderWay();
    void unreadBytesAreLostNotDelayed();
    void faultsNeverForgeAMarker_data();
    void faultsNeverForgeAMarker();
    void circuitShapesTheInput_data();
    void circuitShapesTheInput();

private:
    std::unique_ptr<ScratchDir> m_scratch;
};

void InstrumentStreamTest::init()
{
    m_scratch = std::make_unique<ScratchDir>();
    QVERIFY(m_scratch->isValid());
}

void InstrumentStreamTest::framesCarryTheSweepAndItsTrigger_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("level");
    QTest::addColumn<char>("edge");
    QTest::addColumn<bool>("triggers");

    QTest::newRow("level above full scale") << QStringList{} << 110 << 'R' << false;
    QTest::newRow("level 0 falling") << QStringList{} << 0 << 'F' << false;
    QTest::newRow("rising at 2.5 V") << QStringList{} << 25 << 'R' << true;
    QTest::newRow("falling at 2.5 V") << QStringList{} << 25 << 'F' << true;
    QTest::newRow("re-arm run") << QStringList{"--rearm"} << 25 << 'R' << true;
}

void InstrumentStreamTest::framesCarryTheSweepAndItsTrigger()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, level);
    QFETCH(char, edge);
    QFETCH(bool, triggers);
    const bool rearm = arguments.contains("--rearm");

    InstrumentProcess instrument;
    const QString path = instrument.start(
        m_scratch->portDir(), arguments + QStringList{"--flood", "--announce-delay", "20"});
    PortEnd port;
    QVERIFY(port.open(path));
    QByteArray stream = port.readAtLeast(5, 3000);
    QCOMPARE(stream.left(5), marker() + "3");
    stream.remove(0, 5);
    QVERIFY(port.write(settingsCommand('1', 1000, 50, quint8(level), edge)));
    stream += port.readUntil(
        [&](const QByteArray &b) { return framesWithLevel(stream + b, quint8(level)).size() >= 4; },
        3000);

    const QList<qsizetype> markers = markerPositions(stream);
    for (qsizetype i = 1; i < markers.size(); ++i)
        QCOMPARE(markers[i] - markers[i - 1], kFrameLength);
    const QList<QByteArray> frames = framesWithLevel(stream, quint8(level));
    QVERIFY(frames.size() >= 4);
    const int threshold = level * 255 / 100;
    for (const QByteArray &frame : frames) {
        QCOMPARE(char(byteAt(frame, kCodeOffset)), '1');
        QCOMPARE(char(byteAt(frame, kModelOffset)), '3');
        QCOMPARE(char(byteAt(frame, kEdgeOffset)), edge);
        QCOMPARE(frame.mid(kTailOffset), QByteArray(16, char(0xA0)));
        const int t = triggerIndex(frame);
        if (!triggers) {
            QCOMPARE(t, kNoTrigger);
            continue;
        }
        QVERIFY2(t > 0 && t < kSampleCount, qPrintable(QString::number(t)));
        if (rearm) {
            const int first = t >= 8 ? t - 8 : 0;
            QCOMPARE(frame.mid(kSampleOffset + first, 8), QByteArray(8, char(0xA0)));
            continue;
        }
        const auto above = [&](int i) { return sample(frame, i) >= threshold; };
        for (int i = 1; i <= t; ++i) {
            const bool crosses =
                edge == 'R' ? !above(i - 1) && above(i) : above(i - 1) && !above(i);
            QCOMPARE(crosses, i == t);
        }
    }
}

void InstrumentStreamTest::commandsSetSampleSpacingAndWave_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("framing");
    QTest::addColumn<char>("code");
    QTest::addColumn<int>("frequency");
    QTest::addColumn<int>("duty");
    QTest::addColumn<char>("takenCode");
    QTest::addColumn<double>("period");

    // period: samples per period of the wave, frequency times sample spacing.
    QTest::newRow("model 3, code 1: 40 us")
        << "3" << int(PrefixAndTwice) << '1' << 1000 << 50 << '1' << 25.0;
    QTest::newRow("model 3, code 0: 20 us")
        << "3" << int(PrefixAndTwice) << '0' << 1000 << 50 << '0' << 50.0;
    QTest::newRow("model 3, code 4: 400 us")
        << "3" << int(PrefixAndTwice) << '4' << 100 << 20 << '4' << 25.0;
    QTest::newRow("model 2, code 2: 80 us")
        << "2" << int(ByteByByte) << '2' << 500 << 30 << '2' << 25.0;
    QTest::newRow("model 4, code 1: 80 us")
        << "4" << int(Twice) << '1' << 1000 << 50 << '1' << 12.5;
    QTest::newRow("model 4, code 3: 400 us")
        << "4" << int(Twice) << '3' << 100 << 70 << '3' << 25.0;
    QTest::newRow("model 4 keeps 80 us for code 4")
        << "4" << int(Twice) << '4' << 100 << 50 << '1' << 125.0;
}

void InstrumentStreamTest::commandsSetSampleSpacingAndWave()
{
    QFETCH(QString, model);
    QFETCH(int, framing);
    QFETCH(char, code);
    QFETCH(int, frequency);
    QFETCH(int, duty);
    QFETCH(char, takenCode);
    QFETCH(double, period);

    InstrumentProcess instrument;
    const QStringList arguments{"--model", model, "--flood", "--announce-delay", "20"};
    const QString path = instrument.start(m_scratch->portDir(), arguments + m_scratch->recording());
    PortEnd port;
    QVERIFY(port.open(path));
    QByteArray stream = port.readAtLeast(5, 3000);
    QCOMPARE(stream.left(5), marker() + model.toLatin1());
    stream.remove(0, 5);

    const QByteArray command =
        settingsCommand(code, quint32(frequency), quint8(duty), kMarkLevel, 'R');
    const QList<Write> writes = framed(Framing(framing), command);
    for (const Write &write : writes) {
        if (write.pauseBefore)
            QThread::msleep(kCommandPauseMs);
        QVERIFY(port.write(write.bytes));
    }
    stream += port.readUntil(
        [&](const QByteArray &b) { return !framesWithLevel(stream + b, kMarkLevel).isEmpty(); },
        3000);
    const QList<QByteArray> frames = framesWithLevel(stream, kMarkLevel);
    QVERIFY(!frames.isEmpty());
    const QByteArray &frame = frames.first();
    QCOMPARE(char(byteAt(frame, kCodeOffset)), takenCode);

    const QList<int> edges = risingEdges(frame);
    QVERIFY2(edges.size() >= 3, qPrintable(QString("%1 rising edges").arg(edges.size())));
    const double measured = samplesPerPeriod(edges);
    QVERIFY2(qAbs(measured - period) <= 0.5,
             qPrintable(QString("period %1 samples").arg(measured)));
    int high = 0;
    for (int i = 0; i < kSampleCount; ++i)
        high += sample(frame, i) >= kMidSample;
    QVERIFY2(qAbs(high / double(kSampleCount) - duty / 100.0) <= 0.05,
             qPrintable(QString("%1 high").arg(high)));

    // The record holds every byte written, and the pauses between writes as
    // far as the instrument's reads show them.
    QByteArray written;
    for (const Write &write : writes)
        written += write.bytes;
    QByteArray recorded;
    QList<double> byteTimes;
    QDeadlineTimer deadline(3000);
    while (recorded.size() < written.size() && !deadline.hasExpired()) {
        recorded.clear();
        byteTimes.clear();
        for (const RecordLine &line : readRecord(m_scratch->recordPath())) {
            if (line.what == "OPEN" || line.what == "CLOSE")
                continue;
            const QByteArray bytes = QByteArray::fromHex(line.what.toLatin1());
            QCOMPARE(line.what, QString::fromLatin1(bytes.toHex(' ').toUpper()));
            recorded += bytes;
            byteTimes.append(QList<double>(bytes.size(), line.seconds));
        }
        QThread::msleep(10);
    }
    QCOMPARE(recorded, written);
    qsizetype at = 0;
    for (const Write &write : writes) {
        if (write.pauseBefore)
            QVERIFY2(byteTimes[at] - byteTimes[at - 1]
                         >= kCommandPauseMs / 1000.0 - kReadLatenessSeconds,
                     qPrintable(QString("pause before byte %1: %2 s")
                                    .arg(at)
                                    .arg(byteTimes[at] - byteTimes[at - 1])));
        at += write.bytes.size();
    }
}

void InstrumentStreamTest::commandRestartsTheSweepUnderWay_data()
{
    QTest::addColumn<int>("arrival");
    QTest::addColumn<int>("oldFrames");

    // oldFrames: frames after the first piece that still show the settings
    // in effect before the command; every later frame shows the new ones.
    // The sweep under way when the command counts is begun anew with it.
    QTest::newRow("whole command during a sweep") << int(Whole) << 0;
    QTest::newRow("last byte a sweep later") << int(LastByteASweepLater) << 1;
    QTest::newRow("model 3 framing, a sweep between its writes")
        << int(ModelThreeFramingASweepApart) << 1;
}

void InstrumentStreamTest::commandRestartsTheSweepUnderWay()
{
    QFETCH(int, arrival);
    QFETCH(int, oldFrames);

    InstrumentProcess instrument;
    const QString path = instrument.start(m_scratch->portDir(), {"--announce-delay", "20"});
    PortEnd port;
    QVERIFY(port.open(path));
    QCOMPARE(port.readAtLeast(5, 3000).left(5), marker() + "3");

    SlowSweep before{100, 'R'};
    SlowSweep after{50, 'F'};
    QVERIFY(port.write(commandFor(before)));
    // A round whose pieces did not all reach the board while the sweep they
    // were meant for was acquired (the test was held up) shows nothing; the
    // next round goes back to the first settings.
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round) {
        const QByteArray synced = port.readUntil(
            [&](const QByteArray &b) { return endsWithFrameOf(b, before); }, kFramesWaitMs);
        QVERIFY2(endsWithFrameOf(synced, before),
                 qPrintable(QString("round %1: no frame ends the stream").arg(round)));

        const QList<QByteArray> pieces = piecesOf(Arrival(arrival), commandFor(after));
        QByteArray stream;
        bool inTime = true;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0) {
                stream += port.readUntil(
                    [&](const QByteArray &b) {
                        return endsWithFrame(stream + b) && wholeFrames(stream + b).size() >= i;
                    },
                    kFramesWaitMs);
                inTime &= endsWithFrame(stream) && wholeFrames(stream).size() == i;
            }
            QVERIFY(port.write(pieces[i]));
            // Nothing of the next frame yet: the sweep under way was still
            // being acquired when the piece arrived.
            inTime &= port.waiting() == 0;
        }
        stream += port.readUntil(
            [&](const QByteArray &b) { return wholeFrames(stream + b).size() >= oldFrames + 2; },
            kFramesWaitMs);
        const QList<QByteArray> frames = wholeFrames(stream);
        QVERIFY2(frames.size() >= oldFrames + 2,
                 qPrintable(QString("%1 frames").arg(frames.size())));
        if (!inTime) {
            std::swap(before, after);
            continue;
        }
        for (qsizetype k = 0; k < frames.size(); ++k) {
            const bool old = k < oldFrames;
            const QString wrong = mismatch(frames[k], old ? before : after);
            QVERIFY2(
                wrong.isEmpty(),
                qPrintable(
                    QString("frame %1 after the first piece, meant to show the %2 settings: %3")
                        .arg(k)
                        .arg(old ? "old" : "new", wrong)));
        }
        return;
    }
    QFAIL("no round wrote its command while a sweep was acquired");
}

void InstrumentStreamTest::unreadBytesAreLostNotDelayed()
{
    InstrumentProcess instrument;
    const QString path =
        instrument.start(m_scratch->portDir(),
                         QStringList{"--flood", "--announce-delay", "20"} + m_scratch->recording());
    PortEnd port;
    QVERIFY(port.open(path));
    const QByteArray first =
        port.readUntil([](const QByteArray &b) { return !wholeFrames(b).isEmpty(); }, 3000);
    QVERIFY(!wholeFrames(first).isEmpty());

    // Nothing is read now: the terminal fills up and the line goes on. The
    // reader stays away a while longer, so that a board that kept what the
    // terminal refused would hold a backlog of some forty frames.
    QVERIFY2(instrument.waitForMessage(kLosingMessage, 10000), instrument.messages().constData());
    QThread::msleep(kUnreadPauseMs);

    // The front panel sends a command and throws away what it received
    // before. Only the frame on the line when the command came may still
    // show the old settings: the frames the terminal had no room for are
    // gone, not waiting to be sent late.
    const QByteArray command = settingsCommand('1', 1000, 50, kMarkLevel, 'R');
    QVERIFY(port.write(command));
    QVERIFY(waitForRecordedBytes(m_scratch->recordPath(), command, 3000));
    port.discardReceived();
    const QByteArray stream = port.readUntil(
        [](const QByteArray &b) { return framesWithLevel(b, kMarkLevel).size() >= 3; }, 3000);
    const QList<QByteArray> frames = wholeFrames(stream);
    QStringList levels;
    for (const QByteArray &frame : frames)
        levels.append(QString::number(byteAt(frame, kLevelOffset)));
    const qsizetype firstNew = levels.indexOf(QString::number(kMarkLevel));
    QVERIFY2(firstNew >= 0 && firstNew <= 1, qPrintable("levels: " + levels.join(' ')));
    QCOMPARE(levels.mid(firstNew),
             QStringList(levels.size() - firstNew, QString::number(kMarkLevel)));

    port.close();
    QVERIFY2(instrument.waitForMessage(kLostMessage, 3000), instrument.messages().constData());
}

void InstrumentStreamTest::faultsNeverForgeAMarker_data()
{
    QTest::addColumn<QString>("fault");

    QTest::newRow("garbage between frames") << "--garbage";
    QTest::newRow("cut frames") << "--cut";
    QTest::newRow("random bytes only") << "--random-bytes";
}

void InstrumentStreamTest::faultsNeverForgeAMarker()
{
    QFETCH(QString, fault);

    InstrumentProcess instrument;
    const QString path = instrument.start(
        m_scratch->portDir(), {fault, "--flood", "--announce-delay", "20", "--seed", "7"});
    PortEnd port;
    QVERIFY(port.open(path));
    QByteArray stream = port.readAtLeast(20 * kFrameLength, 5000);
    QVERIFY(stream.size() >= 20 * kFrameLength);
    QCOMPARE(stream.left(5), marker() + "3");
    stream.remove(0, 5);

    // Every marker on the line starts a frame: whole ones end in the 0xA0
    // tail; only a cut frame is followed by the next marker sooner.
    const QList<qsizetype> markers = markerPositions(stream);
    if (fault == "--random-bytes") {
        QCOMPARE(markers.size(), 0);
        return;
    }
    QVERIFY(markers.size() >= 12);
    bool shorter = false;
    bool longer = false;
    for (qsizetype i = 1; i < markers.size(); ++i) {
        const qsizetype distance = markers[i] - markers[i - 1];
        shorter |= distance < kFrameLength;
        longer |= distance > kFrameLength;
        if (distance >= kFrameLength)
            QCOMPARE(stream.mid(markers[i - 1] + kTailOffset, 16), QByteArray(16, char(0xA0)));
    }
    QCOMPARE(shorter, fault == "--cut");
    QCOMPARE(longer, fault == "--garbage");
}

void InstrumentStreamTest::circuitShapesTheInput_data()
{
    QTest::addColumn<QString>("circuit");
    QTest::addColumn<double>("mean");
    QTest::addColumn<int>("leastSpan");
    QTest::addColumn<int>("mostSpan");

    // The default wave, 1000 Hz at 50 %, sampled every 40 us: 20 whole
    // periods a sweep. Span: the highest sample less the lowest, each with
    // up to 3 LSB of noise and rounding.
    QTest::newRow("wire") << "through" << 63.5 << 113 << 121;
    // A triangle of 9 LSB around the middle of the two levels.
    QTest::newRow("low-pass 50 Hz") << "lowpass:50" << 63.5 << 3 << 16;
    // The square wave around mid-scale, its tops tilted from 59 to 58 LSB.
    QTest::newRow("high-pass 10 Hz") << "highpass:10" << 127.5 << 109 << 125;
    // Nearly the fundamental alone: 4/pi times the swing, peak to peak.
    QTest::newRow("band-pass 1 kHz Q 5") << "bandpass:1000:5" << 127.5 << 136 << 166;
}

void InstrumentStreamTest::circuitShapesTheInput()
{
    QFETCH(QString, circuit);
    QFETCH(double, mean);
    QFETCH(int, leastSpan);
    QFETCH(int, mostSpan);

    InstrumentProcess instrument;
    const QString path =
        instrument.start(m_scratch->portDir(), {"--circuit", circuit, "--announce-delay", "20"});
    PortEnd port;
    QVERIFY(port.open(path));
    const QByteArray stream = port.readUntil(
        [](const QByteArray &b) { return b.size() > 5 && wholeFrames(b.mid(5)).size() >= 3; },
        kFramesWaitMs);
    const QList<QByteArray> frames = wholeFrames(stream.mid(5));
    QVERIFY(frames.size() >= 3);
    for (const QByteArray &frame : frames) {
        int lowest = 255;
        int highest = 0;
        double sum = 0.0;
        for (int i = 0; i < kSampleCount; ++i) {
            lowest = qMin<int>(lowest, sample(frame, i));
            highest = qMax<int>(highest, sample(frame, i));
            sum += sample(frame, i);
        }
        const QString shape =
            QString("mean %1, span %2").arg(sum / kSampleCount).arg(highest - lowest);
        // 25 samples a period, 12 or 13 of them on the high half: the mean
        // of a square wave is off by up to 2.3 LSB.
        QVERIFY2(qAbs(sum / kSampleCount - mean) < 3.0, qPrintable(shape));
        QVERIFY2(highest - lowest >= leastSpan && highest - lowest <= mostSpan, qPrintable(shape));
    }
}

QTEST_GUILESS_MAIN(InstrumentStreamTest)
#include "tst_instrument_stream.moc"
