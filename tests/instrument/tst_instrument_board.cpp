// The board's logic without a terminal: settings commands found in a byte
// stream however it is cut, and only once whole; the trigger; junk that must
// never hold a frame marker; and the pacing of bytes at the line rate.

#include "DataFrame.h"
#include "LineFaults.h"
#include "LinePacer.h"
#include "SettingsScanner.h"
#include "Trigger.h"

#include <QList>
#include <QTest>

#include <random>

// Exercises the scanner, the trigger search, the junk source and the pacer with plain byte arrays
// and with times passed in as numbers, so nothing here waits or opens a port. Where a slot has a
// partner ending in _data, the partner fills a table and the slot runs once per row, fetching its
// columns by name. Scanner and pacer keep state between calls, so the order of calls within a test
// is part of what it checks. Random input comes from generators with fixed seeds.
Q_DECLARE_METATYPE(InstrumentSettings)

namespace {
// The span points into the array and copies nothing, so it must not outlive it. For a temporary
// such as wanted.mid(cut) that means the end of the full expression, which covers the call it is
// passed to.
std::span<const std::uint8_t> bytesOf(const QByteArray &bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

QByteArray command(char code, quint32 frequency, quint8 duty, quint8 level, char edge)
{
    // The frequency takes 24 bits, high byte first: 70000 is 0x011170 and becomes 01 11 70. A
    // frequency above 0xFFFFFF would lose its top bits.
    const char bytes[] = {
        '$',         code, char(frequency >> 16), char(frequency >> 8), char(frequency), char(duty),
        char(level), edge};
    // The explicit length matters, because zero bytes are common in a command and would end a C
    // string early.
    return QByteArray(bytes, sizeof bytes);
}

bool holdsMarker(const std::vector<std::uint8_t> &bytes)
{
    return std::search(bytes.begin(), bytes.end(), kMarker.begin(), kMarker.end()) != bytes.end();
}
} // namespace

class InstrumentBoardTest : public QObject {
    Q_OBJECT

private slots:
    void scannerFindsTheLatestCommand_data();
    void scannerFindsTheLatestCommand();
    void scannerTakesACommandWithItsLastByte();
    void scannerRecoversAfterJunk();
    void trigger_data();
    void trigger();
    void junkNeverHoldsAMarker();
    void pacerKeepsTheLineRate();
};

void InstrumentBoardTest::scannerFindsTheLatestCommand_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<bool>("found");
    QTest::addColumn<InstrumentSettings>("expected");

    const QByteArray oneMs = command('1', 1000, 50, 110, 'R');
    const InstrumentSettings oneMsSettings{'1', 1000, 50, 110, 'R'};
    QTest::newRow("one command") << QList<QByteArray>{oneMs} << true << oneMsSettings;
    QTest::newRow("prefix and two copies in one read")
        << QList<QByteArray>{"%" + oneMs + oneMs} << true << oneMsSettings;
    QList<QByteArray> byteByByte;
    for (char b : oneMs)
        byteByByte.append(QByteArray(1, b));
    QTest::newRow("eight one-byte reads") << byteByByte << true << oneMsSettings;
    // 36 is the code of '$'. The first read is six bytes long and so ends on this duty byte; a
    // scanner that started again at the newest '$' would lose the command.
    const QByteArray dutyIsStart = command('0', 31, 36, 0, 'F');
    QTest::newRow("duty equal to the start byte")
        << QList<QByteArray>{dutyIsStart.left(6), dutyIsStart.mid(6)} << true
        << InstrumentSettings{'0', 31, 36, 0, 'F'};
    const QByteArray fastest = command('4', 200000, 100, 55, 'F');
    const InstrumentSettings fastestSettings{'4', 200000, 100, 55, 'F'};
    QTest::newRow("stray start byte in noise before it")
        << QList<QByteArray>{QByteArray("\x01$\x02", 3), fastest} << true << fastestSettings;
    QTest::newRow("latest of two")
        << QList<QByteArray>{oneMs + fastest.left(3), fastest.mid(3)} << true << fastestSettings;
    QTest::newRow("unknown edge") << QList<QByteArray>{command('1', 1000, 50, 110, 'X')} << false
                                  << InstrumentSettings{};
    QTest::newRow("unknown code") << QList<QByteArray>{command('5', 1000, 50, 110, 'R')} << false
                                  << InstrumentSettings{};
    QTest::newRow("incomplete") << QList<QByteArray>{oneMs.left(7)} << false
                                << InstrumentSettings{};
}

void InstrumentBoardTest::scannerFindsTheLatestCommand()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(bool, found);
    QFETCH(InstrumentSettings, expected);

    SettingsScanner scanner;
    std::optional<InstrumentSettings> latest;
    for (const QByteArray &read : reads) {
        // A read that completes no command leaves latest as it was, so the newest command of the
        // whole row is what remains.
        if (auto settings = scanner.feed(bytesOf(read)))
            latest = settings;
    }
    QCOMPARE(latest.has_value(), found);
    if (!found)
        return;
    QCOMPARE(latest->timeBaseCode, expected.timeBaseCode);
    QCOMPARE(latest->frequencyHz, expected.frequencyHz);
    QCOMPARE(latest->dutyPercent, expected.dutyPercent);
    QCOMPARE(latest->triggerLevel, expected.triggerLevel);
    QCOMPARE(latest->triggerEdge, expected.triggerEdge);
}

void InstrumentBoardTest::scannerTakesACommandWithItsLastByte()
{
    // A command cut anywhere, even at its start byte, is nothing until its
    // last byte arrives; then it is taken whole.
    const QByteArray wanted = command('2', 70000, 36, 25, 'F');
    // Seven cuts, each with a new scanner so that no bytes remain from the cut before. Cut 1 ends
    // on the start byte, and cut 6 on the duty 36, which looks like another one.
    for (qsizetype cut = 1; cut < wanted.size(); ++cut) {
        SettingsScanner scanner;
        QVERIFY2(!scanner.feed(bytesOf("%" + wanted.left(cut))).has_value(),
                 qPrintable(QString("cut %1").arg(cut)));
        const auto settings = scanner.feed(bytesOf(wanted.mid(cut)));
        QVERIFY2(settings.has_value(), qPrintable(QString("cut %1").arg(cut)));
        QCOMPARE(settings->frequencyHz, 70000u);
        QCOMPARE(settings->dutyPercent, quint8(36));
        QCOMPARE(settings->triggerEdge, 'F');
    }
}

void InstrumentBoardTest::scannerRecoversAfterJunk()
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 40);
    SettingsScanner scanner;
    for (int i = 0; i < 2000; ++i) {
        QByteArray read;
        for (int n = length(random); n > 0; --n)
            read.append(char(byte(random)));
        // The result is ignored, since random bytes may form a valid command by chance. Reads of
        // length 0 occur too.
        scanner.feed(bytesOf(read));
    }
    // Up to seven junk bytes may still be taken for the start of a command.
    const QByteArray wanted = command('3', 4321, 25, 40, 'F');
    // A command begun in the junk already has at least one of its eight bytes, so seven zeros
    // complete it before the real start byte arrives.
    const auto settings = scanner.feed(bytesOf(QByteArray(7, '\0') + wanted));
    QVERIFY(settings.has_value());
    QCOMPARE(settings->frequencyHz, 4321u);
    QCOMPARE(settings->triggerEdge, 'F');
}

void InstrumentBoardTest::trigger_data()
{
    QTest::addColumn<QByteArray>("samples");
    QTest::addColumn<int>("level");
    QTest::addColumn<char>("edge");
    QTest::addColumn<int>("index");

    // Level 25 is the sample value 63.
    const QByteArray wave = QByteArray::fromHex("05057A7A0505");
    // The expected index is that of the first sample past the crossing: the step from 05 to 7A
    // lies between samples 1 and 2 and gives 2, the drop back to 05 gives 4.
    QTest::newRow("rising") << wave << 25 << 'R' << 2;
    QTest::newRow("falling") << wave << 25 << 'F' << 4;
    QTest::newRow("reaching the level counts") << QByteArray::fromHex("3E3F") << 25 << 'R' << 1;
    QTest::newRow("starting above is no rising edge")
        << QByteArray::fromHex("7A7A05") << 25 << 'R' << int(kNoTrigger);
    QTest::newRow("above full scale")
        << QByteArray::fromHex("00FF00FF") << 110 << 'R' << int(kNoTrigger);
    // Falling needs a sample below the level, and no unsigned byte is below 0.
    QTest::newRow("zero never falls")
        << QByteArray::fromHex("FF00FF00") << 0 << 'F' << int(kNoTrigger);
}

void InstrumentBoardTest::trigger()
{
    QFETCH(QByteArray, samples);
    QFETCH(int, level);
    QFETCH(char, edge);
    QFETCH(int, index);
    QCOMPARE(int(findTrigger(bytesOf(samples), level, edge)), index);
}

void InstrumentBoardTest::junkNeverHoldsAMarker()
{
    std::mt19937 random(5);
    LineFaults faults(random);
    for (std::size_t cut = 0; cut <= 3; ++cut) {
        // The bytes sent ahead of the junk must stay shorter than the marker; with a whole marker
        // in them the search would succeed whatever the junk was.
        const std::vector<std::uint8_t> before(kMarker.begin(),
                                               kMarker.begin() + static_cast<std::ptrdiff_t>(cut));
        for (int i = 0; i < 200; ++i) {
            std::vector<std::uint8_t> line = before;
            const auto junk = faults.junk(64, before);
            QCOMPARE(junk.size(), std::size_t{64});
            // The joined line is searched, not the junk alone, because junk could complete a
            // marker that the bytes before it began.
            line.insert(line.end(), junk.begin(), junk.end());
            QVERIFY2(!holdsMarker(line), qPrintable(QString("after %1 marker bytes").arg(cut)));
        }
    }
    const auto noise = faults.resetNoise(4096);
    QVERIFY(std::find(noise.begin(), noise.end(), 0xFF) == noise.end());
}

void InstrumentBoardTest::pacerKeepsTheLineRate()
{
    LinePacer pacer;
    const std::vector<std::uint8_t> frame(kFrameLength, 0x11);
    pacer.enqueue(frame, 10.0);
    QVERIFY(pacer.takeDue(9.99).empty());
    QCOMPARE(pacer.takeDue(10.0).size(), std::size_t{1});
    // 10 ms of line carry 230.4 bytes: bytes 0..230 have started by then.
    QCOMPARE(pacer.takeDue(10.010).size(), std::size_t{230});
    // 231 bytes are out by now, and a whole frame takes about 23 ms, so at 100 ms the rest is due
    // at once.
    QCOMPARE(pacer.takeDue(10.1).size(), kFrameLength - 231);
    QVERIFY(pacer.idle());
    QCOMPARE(pacer.endTime(), 10.0 + kFrameLength / kLineBytesPerSecond);

    // After a stall the line restarts instead of bursting what is overdue.
    pacer.enqueue(frame, 20.0);
    // The whole frame is overdue by a second, yet one byte comes out and the line's clock starts
    // again at 21.0. The next 5 ms carry 115.2 bytes: bytes 0 to 115 have started, and byte 0 was
    // already taken.
    QCOMPARE(pacer.takeDue(21.0).size(), std::size_t{1});
    QCOMPARE(pacer.takeDue(21.005).size(), std::size_t{115});
}

QTEST_APPLESS_MAIN(InstrumentBoardTest)
#include "tst_instrument_board.moc"
