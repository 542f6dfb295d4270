// The board's logic on the host, from the same sources as the firmware:
// commands out of a byte stream (framings, junk, broken and partial
// commands), Timer1's settings for a frequency and duty, the sweep and its
// trigger, and the frame's bytes.

#include "firmware/board/CommandParser.h"
#include "firmware/board/Frame.h"
#include "firmware/board/GeneratorTiming.h"
#include "firmware/board/SampleClock.h"
#include "firmware/board/SweepRecorder.h"

#include <QByteArray>
#include <QList>
#include <QTest>

#include <cmath>
#include <vector>

using namespace board;

namespace {

// A received chunk and the tick it arrives at.
struct Chunk {
    QByteArray bytes;
    // Eight bits wide like the tick feed() is given, so 255 is followed by 0.
    uint8_t tick = 0;
};

// Builds the eight bytes of one command: '$', the time base code, the frequency in three bytes
// with the highest first, duty, level and edge. 200000 Hz goes out as 03 0d 40. Nothing is
// range-checked here, so the tests can build bad commands too.
QByteArray command(char code, uint32_t hz, uint8_t duty, uint8_t level, char edge)
{
    QByteArray c("$");
    c += code;
    c += char(hz >> 16);
    c += char(hz >> 8);
    c += char(hz);
    c += char(duty);
    c += char(level);
    c += edge;
    return c;
}

// One line of text for all five settings, so that a single string comparison covers them and a
// failure shows every value.
QString describe(const Settings &s)
{
    return QStringLiteral("%1 %2 Hz %3 % level %4 %5")
        .arg(QChar(s.timeBaseCode))
        .arg(s.frequencyHz)
        .arg(s.dutyPercent)
        .arg(s.triggerLevel)
        .arg(QChar(s.triggerEdge));
}

// The samples of a square wave between low and high, period samples long,
// starting low for the first phase samples.
std::vector<uint8_t> squareWave(int count, int period, int phase, uint8_t low, uint8_t high)
{
    // Adding period keeps the dividend from going negative. With period 100 and phase 30, sample 0
    // gives 70 and is low, samples 30 to 79 are high, and 130 rises again. The phase must not
    // exceed half a period, or the wave would start high.
    std::vector<uint8_t> wave(count);
    for (int i = 0; i < count; ++i)
        wave[i] = ((i + period - phase) % period) < period / 2 ? high : low;
    return wave;
}

} // namespace

// Qt Test runs each private slot as a test, except those ending in _data: such a slot fills a
// table first, and the test of the same name then runs once for each row.
class FirmwareBoardTest : public QObject {
    Q_OBJECT

private slots:
    void commands_data();
    void commands();
    void generatorTiming_data();
    void generatorTiming();
    void sampleClockSpacing();
    void sweep_data();
    void sweep();
    void frameBytes();
    void rearmRunsBroken_data();
    void rearmRunsBroken();
};

void FirmwareBoardTest::commands_data()
{
    // Column names and types must match the QFETCH lines of the test that reads them.
    QTest::addColumn<QList<Chunk>>("chunks");
    QTest::addColumn<QStringList>("taken");

    const QByteArray ms1 = command('1', 1000, 50, 110, 'R');
    const QByteArray fast = command('0', 200000, 36, 25, 'F');
    const QString ms1Text = QStringLiteral("1 1000 Hz 50 % level 110 R");
    const QString fastText = QStringLiteral("0 200000 Hz 36 % level 25 F");

    // The lone '%' yields nothing, and the same command sent twice is reported twice: repeats are
    // not merged.
    QTest::newRow("model 3: percent, then twice")
        << QList<Chunk>{{"%", 0}, {ms1, 3}, {ms1, 6}} << QStringList{ms1Text, ms1Text};
    QTest::newRow("a single command") << QList<Chunk>{{ms1, 0}} << QStringList{ms1Text};
    QTest::newRow("byte by byte") << [&] {
        QList<Chunk> c;
        for (char b : ms1)
            c.append({QByteArray(1, b), 0});
        return c;
    }() << QStringList{ms1Text};
    // 36 is the code of '$'. Inside a command it has to be taken as data, or this one would
    // restart at its duty byte.
    QTest::newRow("duty 36 and level 36 are values, not starts")
        << QList<Chunk>{{command('2', 500, 36, 36, 'R'), 0}}
        << QStringList{QStringLiteral("2 500 Hz 36 % level 36 R")};
    QTest::newRow("junk and frame bytes around it")
        << QList<Chunk>{{QByteArray::fromHex("ff55f55f33a0a0") + fast + "xyz", 0}}
        << QStringList{fastText};
    QTest::newRow("a broken command, the good one right after")
        << QList<Chunk>{{"$9" + ms1, 0}} << QStringList{ms1Text};
    // The first three bytes are '$', '7' and 00, the top byte of 1000 Hz; '7' is no time base
    // code, so the whole command after them must still be found.
    QTest::newRow("a '$' within a broken command starts the next")
        << QList<Chunk>{{command('7', 1000, 50, 110, 'R').left(3) + fast, 0}}
        << QStringList{fastText};
    // Each command has one bad value and is otherwise good, so each limit is tested alone. The
    // rows above take 200000 Hz and level 110, the last values allowed.
    QTest::newRow("frequency, duty, level or edge out of range: dropped")
        << QList<Chunk>{{command('1', 200001, 50, 110, 'R'), 0},
                        {command('1', 1000, 101, 110, 'R'), 0},
                        {command('1', 1000, 50, 111, 'R'), 0},
                        {command('1', 1000, 50, 110, 'X'), 0},
                        {command('5', 1000, 50, 110, 'R'), 0}}
        << QStringList{};
    // Were the five old bytes kept, the next three ('$', '0', 03) would be read as duty 36, level
    // 48 and a bad edge, and the good command would be lost with them.
    QTest::newRow("a partial command dropped after two ticks, the next taken whole")
        << QList<Chunk>{{ms1.left(5), 0}, {fast, 3}} << QStringList{fastText};
    QTest::newRow("a partial command within its tick completes")
        << QList<Chunk>{{ms1.left(5), 7}, {ms1.mid(5), 8}} << QStringList{ms1Text};
    // From 255 to 0 is one tick when subtracted in eight bits, so the partial command is not
    // stale.
    QTest::newRow("the tick counter wraps")
        << QList<Chunk>{{ms1.left(2), 255}, {ms1.mid(2), 0}} << QStringList{ms1Text};
}

void FirmwareBoardTest::commands()
{
    QFETCH(QList<Chunk>, chunks);
    QFETCH(QStringList, taken);

    // A fresh parser for each row, but one for all the row's chunks, so a partial command carries
    // over from chunk to chunk.
    CommandParser parser;
    QStringList got;
    for (const Chunk &chunk : chunks)
        for (char byte : chunk.bytes)
            if (parser.feed(uint8_t(byte), chunk.tick))
                got << describe(parser.command());
    QCOMPARE(got, taken);
}

void FirmwareBoardTest::generatorTiming_data()
{
    QTest::addColumn<uint>("hz");
    QTest::addColumn<uint>("duty");
    QTest::addColumn<uint>("prescaler");
    QTest::addColumn<uint>("top");
    QTest::addColumn<int>("drive"); // PinDrive
    QTest::addColumn<uint>("compare");
    QTest::addColumn<double>("errorPercent"); // of the frequency, at most

    // In the wave rows top is the counts in a period less one, and compare the high counts less
    // one. At 20 kHz, 16000000 / 20000 = 800 counts gives top 799, and 25 % of them, 200, gives
    // compare 199.
    const int wave = int(PinDrive::Wave);
    // At /1 this would take 516129 counts, more than 16 bits hold; at /8 it takes 64516.
    QTest::newRow("31 Hz: /8") << 31u << 50u << 8u << 64515u << wave << 32257u << 0.001;
    QTest::newRow("1 kHz") << 1000u << 50u << 1u << 15999u << wave << 7999u << 0.0;
    QTest::newRow("20 kHz, 25 %") << 20000u << 25u << 1u << 799u << wave << 199u << 0.0;
    QTest::newRow("200 kHz: 80 counts") << 200000u << 50u << 1u << 79u << wave << 39u << 0.0;
    // 245 Hz takes 65306 counts, which still fit in 16 bits; 244 Hz would take 65574.
    QTest::newRow("244 Hz: the slowest at /1")
        << 245u << 50u << 1u << 65305u << wave << 32652u << 0.001;
    // 16000000 / 199000 is 80.4, and a whole 80 counts makes 200 kHz, 0.503 % too fast.
    QTest::newRow("199 kHz: 80 counts, +0.5 %")
        << 199000u << 50u << 1u << 79u << wave << 39u << 0.51;
    QTest::newRow("below 31 Hz taken as 31") << 5u << 50u << 8u << 64515u << wave << 32257u << 0.001;
    QTest::newRow("above 200 kHz taken as 200 kHz")
        << 300000u << 50u << 1u << 79u << wave << 39u << 0.0;
    QTest::newRow("duty 0: held low") << 1000u << 0u << 1u << 15999u << int(PinDrive::Low) << 0u
                                      << 0.0;
    QTest::newRow("duty 100: held high")
        << 1000u << 100u << 1u << 15999u << int(PinDrive::High) << 0u << 0.0;
    QTest::newRow("duty above 100: held high")
        << 1000u << 150u << 1u << 15999u << int(PinDrive::High) << 0u << 0.0;
    // 1 % of 80 counts is 0.8, rounded to one. Compare 0 is therefore a real pulse, and only the
    // drive tells it from duty 0.
    QTest::newRow("200 kHz, 1 %: one count high")
        << 200000u << 1u << 1u << 79u << wave << 0u << 0.0;
    QTest::newRow("200 kHz, 99 %: one count low")
        << 200000u << 99u << 1u << 79u << wave << 78u << 0.0;
}

void FirmwareBoardTest::generatorTiming()
{
    QFETCH(uint, hz);
    QFETCH(uint, duty);
    QFETCH(uint, prescaler);
    QFETCH(uint, top);
    QFETCH(int, drive);
    QFETCH(uint, compare);
    QFETCH(double, errorPercent);

    // The namespace is needed because the test method of the same name hides the function.
    const GeneratorTiming t = board::generatorTiming(hz, uint8_t(std::min(duty, 255u)));
    QCOMPARE(uint(t.prescaler), prescaler);
    QCOMPARE(uint(t.top), top);
    QCOMPARE(int(t.drive), drive);
    // A pin held low or high has no compare value to check.
    if (t.drive == PinDrive::Wave)
        QCOMPARE(uint(t.compare), compare);
    // The error is measured against the frequency after limiting: 5 Hz is judged as 31, and 300000
    // as 200000.
    const uint asked = std::clamp(hz, kMinGeneratorHz, kMaxGeneratorHz);
    const double made = double(kCpuHz) / (double(t.prescaler) * (double(t.top) + 1.0));
    // The tiny allowance keeps floating-point rounding from failing the rows that allow no error.
    QVERIFY2(std::abs(made - asked) / asked * 100.0 <= errorPercent + 1e-9,
             qPrintable(QStringLiteral("%1 Hz made for %2").arg(made).arg(asked)));
}

void FirmwareBoardTest::sampleClockSpacing()
{
    // Each code's spacing, in CPU cycles: prescaler times counts.
    const struct {
        char code;
        uint micros;
    } cases[] = {{'0', 20}, {'1', 40}, {'2', 80}, {'3', 200}, {'4', 400}};
    for (const auto &c : cases) {
        const SampleClock clock = sampleClock(uint8_t(c.code));
        // An unexpected clock select gives 0 here, so the comparison below fails.
        const uint prescaler = clock.clockSelect == 2 ? 8 : clock.clockSelect == 3 ? 64 : 0;
        // For '0', 20 microseconds at 16 cycles each are 320 cycles, which is 40 counts at /8.
        QCOMPARE(prescaler * (uint(clock.top) + 1), c.micros * (kCpuHz / 1000000));
        QCOMPARE(uint(clock.spacingMicros), c.micros);
    }
}

void FirmwareBoardTest::sweep_data()
{
    QTest::addColumn<std::vector<uint8_t>>("input");
    QTest::addColumn<uint>("level");
    QTest::addColumn<char>("edge");
    QTest::addColumn<int>("samplesTaken");
    QTest::addColumn<uint>("triggerIndex");
    QTest::addColumn<int>("firstInput"); // the input sample that is the sweep's sample 0

    // 0..255 for 0..10 V: level 25 (2.5 V) is sample 63.
    const auto wave = squareWave(1200, 100, 30, 10, 120);
    QTest::newRow("no trigger level: the first 500")
        << wave << 110u << 'R' << 500 << 999u << 0;
    QTest::newRow("level 0 never triggers") << wave << 0u << 'R' << 500 << 999u << 0;
    // Rises at 30, 130, ...: 30 is within the pretrigger, so 130 counts.
    QTest::newRow("rising: 50 samples before the edge")
        << wave << 25u << 'R' << 130 + 450 << 50u << 80;
    // The fall at 80 already has 50 samples before it, so the sweep starts at 30 and ends after
    // 530.
    QTest::newRow("falling") << wave << 25u << 'F' << 80 + 450 << 50u << 30;
    QTest::newRow("a level above the wave: untriggered after 500")
        << wave << 80u << 'R' << 500 << 999u << 0;
    const auto late = squareWave(1200, 1000, 480, 10, 120);
    QTest::newRow("an edge at the 481st sample: the sweep runs on past 500")
        << late << 25u << 'R' << 480 + 450 << 50u << 430;
    QTest::newRow("at the threshold counts as crossed")
        << squareWave(1200, 100, 30, 10, 63) << 25u << 'R' << 130 + 450 << 50u << 80;
    QTest::newRow("one below the threshold does not")
        << squareWave(1200, 100, 30, 10, 62) << 25u << 'R' << 500 << 999u << 0;
}

void FirmwareBoardTest::sweep()
{
    QFETCH(std::vector<uint8_t>, input);
    QFETCH(uint, level);
    QFETCH(char, edge);
    QFETCH(int, samplesTaken);
    QFETCH(uint, triggerIndex);
    QFETCH(int, firstInput);

    // The caller owns the ring; the recorder writes into it, and sweepSample() reads it back in
    // time order.
    uint8_t ring[kSweepSamples];
    SweepRecorder recorder;
    recorder.start(ring, uint8_t(level), uint8_t(edge));
    int taken = 0;
    while (taken < int(input.size()) && !recorder.add(input[taken]))
        ++taken;
    // The loop stops without counting the sample that completed the sweep. An input that never
    // completes one ends at 1201, which no row expects.
    ++taken;
    QCOMPARE(taken, samplesTaken);
    QCOMPARE(uint(recorder.triggerIndex()), triggerIndex);
    for (uint16_t i = 0; i < kSweepSamples; ++i)
        QCOMPARE(sweepSample(ring, recorder.first(), i), input[firstInput + i]);
    QVERIFY(recorder.add(0)); // a complete sweep takes no more
    // No wave contains a 0, so a stray write over the oldest sample would show here.
    QCOMPARE(sweepSample(ring, recorder.first(), 0), input[firstInput]);
}

void FirmwareBoardTest::frameBytes()
{
    uint8_t ring[kSweepSamples];
    // The ring is filled 123 places on, so that only reading from first, and around the ring's
    // end, gives 0, 1, 2 and so on.
    for (int i = 0; i < int(kSweepSamples); ++i)
        ring[(i + 123) % kSweepSamples] = uint8_t(i);
    FrameSource frame;
    frame.samples = ring;
    frame.first = 123;
    frame.triggerIndex = 999;
    frame.number = 0x1234;
    frame.settings = {'4', 50, 36, 109, 'F'};

    QByteArray bytes;
    for (uint16_t offset = 0; offset < kFrameLength; ++offset)
        bytes += char(frameByte(frame, offset));
    QCOMPARE(bytes.size(), 529);
    // After the four marker bytes the order is not that of Settings: code '4', 33, level 109 (6d),
    // edge 'F' (46), duty 36 (24).
    QCOMPARE(bytes.left(9).toHex(' '), QByteArray("ff 55 f5 5f 34 33 6d 46 24"));
    for (int i = 0; i < int(kSweepSamples); ++i)
        QCOMPARE(uint8_t(bytes[9 + i]), uint8_t(i));
    // The trigger index, 999, and the frame number, each with its high byte first.
    QCOMPARE(bytes.mid(509, 4).toHex(' '), QByteArray("03 e7 12 34"));
    QCOMPARE(bytes.mid(513), QByteArray(16, char(0xA0)));
}

void FirmwareBoardTest::rearmRunsBroken_data()
{
    QTest::addColumn<int>("run");        // samples of 0xA0 in a row
    QTest::addColumn<int>("start");      // where the run starts, in time order
    QTest::addColumn<int>("lowered");    // how many of them are sent as 0x9F

    QTest::newRow("seven stay") << 7 << 100 << 0;
    QTest::newRow("eight: the eighth lowered") << 8 << 100 << 1;
    // Lowering the 8th and 16th leaves runs of 7, 7 and 4.
    QTest::newRow("twenty: the 8th and the 16th") << 20 << 0 << 2;
    // The run fills ring places 496 to 499 and then 0 to 5, so it is found whole only when
    // followed in time order.
    QTest::newRow("a run across the ring's end (its sample 0 at 300)") << 10 << 196 << 1;
}

void FirmwareBoardTest::rearmRunsBroken()
{
    QFETCH(int, run);
    QFETCH(int, start);
    QFETCH(int, lowered);

    const uint16_t first = 300; // the ring's sample 0 somewhere inside it
    uint8_t ring[kSweepSamples];
    for (int i = 0; i < int(kSweepSamples); ++i) {
        const bool inRun = i >= start && i < start + run;
        // The filler stays below 100, so it can be mistaken neither for a pad byte nor for a
        // lowered one.
        ring[(first + i) % kSweepSamples] = inRun ? kPadByte : uint8_t(i % 100);
    }
    breakRearmRuns(ring, first);

    int longest = 0;
    int current = 0;
    int low = 0;
    for (int i = 0; i < int(kSweepSamples); ++i) {
        const uint8_t s = sweepSample(ring, first, uint16_t(i));
        current = s == kPadByte ? current + 1 : 0;
        longest = std::max(longest, current);
        low += s == kPadByte - 1;
    }
    // Both checks are needed: the first that no run is long enough to re-arm, the second that no
    // more samples were lowered than that takes.
    QVERIFY(longest < kRearmRun);
    QCOMPARE(low, lowered);
}

// Runs the tests with an application object that needs no display.
QTEST_GUILESS_MAIN(FirmwareBoardTest)
#include "tst_firmware_board.moc"
