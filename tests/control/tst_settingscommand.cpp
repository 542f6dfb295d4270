// The settings command's bytes, its framing and pauses per model, the drain
// of pending input before it, and a closed port.

#include "control/SettingsCommand.h"
#include "rules/TimeBaseTable.h"
#include "tests/common/FakePort.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTest>

namespace {

// fromHex() skips the spaces, so the expected strings can be grouped by field.
QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

QByteArray commandBytes(const SettingsCommand &command)
{
    return QByteArray(reinterpret_cast<const char *>(command.data()), qsizetype(command.size()));
}

// The start values: 1 ms/div, 1000 Hz, 50 %, level 110, rising edge.
ScopeState startState(int deviceModel)
{
    ScopeState state;
    state.DeviceModel = deviceModel;
    state.TimeBaseCode = timeBaseRow(TimeBase::Ms1, deviceModel).code;
    state.GenFrequency = 1000;
    state.GenDuty = 50;
    state.TriggerLevel = 110;
    state.TriggerEdge = 'R';
    return state;
}

} // namespace

class TestSettingsCommand : public QObject {
    Q_OBJECT

private slots:
    void bytes_data();
    void bytes();
    void framing_data();
    void framing();
    void bytesArrivingMeanwhileAreDiscarded_data();
    void bytesArrivingMeanwhileAreDiscarded();
    void drainEnds_data();
    void drainEnds();
    void closedPortWritesNothing_data();
    void closedPortWritesNothing();
};

// The expected bytes are the start byte 24, the time base code, the frequency in three bytes with
// the highest first, then duty, level and edge. 1000 Hz becomes 0003E8, 50 % becomes 32, level 110
// becomes 6E and 'R' is 52. The code byte is the character '1' for models 2 and 3 and '0' without
// a model.
void TestSettingsCommand::bytes_data()
{
    QTest::addColumn<int>("deviceModel");
    QTest::addColumn<int>("frequency");
    QTest::addColumn<int>("duty");
    QTest::addColumn<int>("level");
    QTest::addColumn<char>("edge");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("1 ms/div, model 2")
        << 2 << 1000 << 50 << 110 << 'R' << hex("2431 0003E8 32 6E 52");
    QTest::newRow("1 ms/div, model 3")
        << 3 << 1000 << 50 << 110 << 'R' << hex("2431 0003E8 32 6E 52");
    QTest::newRow("1 ms/div, no model")
        << 0 << 1000 << 50 << 110 << 'R' << hex("2430 0003E8 32 6E 52");
    QTest::newRow("lowest frequency 31 Hz")
        << 2 << 31 << 50 << 110 << 'R' << hex("2431 00001F 32 6E 52");
    // 200000 is 030D40 in hex and needs the third frequency byte; two bytes end at 65535.
    QTest::newRow("highest frequency 200000 Hz")
        << 2 << 200000 << 50 << 110 << 'R' << hex("2431 030D40 32 6E 52");
    QTest::newRow("level 0") << 2 << 1000 << 50 << 0 << 'R' << hex("2431 0003E8 32 00 52");
    // A duty of 36 is 24 in hex. It goes out unchanged, so the length stays eight bytes.
    QTest::newRow("duty 36 equals the start byte, no escape")
        << 2 << 1000 << 36 << 110 << 'R' << hex("2431 0003E8 24 6E 52");
    QTest::newRow("falling edge") << 2 << 1000 << 50 << 110 << 'F' << hex("2431 0003E8 32 6E 46");
}

void TestSettingsCommand::bytes()
{
    QFETCH(int, deviceModel);
    QFETCH(int, frequency);
    QFETCH(int, duty);
    QFETCH(int, level);
    QFETCH(char, edge);
    QFETCH(QByteArray, expected);

    ScopeState state = startState(deviceModel);
    state.GenFrequency = frequency;
    state.GenDuty = std::uint8_t(duty);
    state.TriggerLevel = level;
    state.TriggerEdge = edge;

    // Compared as spaced hex so that a failure shows which byte differs.
    QCOMPARE(commandBytes(buildSettingsCommand(state)).toHex(' '), expected.toHex(' '));
}

void TestSettingsCommand::framing_data()
{
    QTest::addColumn<int>("deviceModel");
    QTest::addColumn<QList<int>>("expectedTimes");
    QTest::addColumn<QList<QByteArray>>("expectedWrites");

    const QByteArray command = hex("2431 0003E8 32 6E 52");
    const QByteArray noModelCommand = hex("2430 0003E8 32 6E 52");

    // Model 2 gets the eight command bytes as eight separate writes, which is why its row expects
    // eight times of 0.
    QList<QByteArray> oneByteWrites;
    for (const char byte : command)
        oneByteWrites.append(QByteArray(1, byte));

    QTest::newRow("model 2: once, byte by byte, no pause")
        << 2 << QList<int>(8, 0) << oneByteWrites;
    // The times are the fake clock's, which only sleepMs() advances: '%' at 0, the command after a
    // 50 ms pause, and again 50 ms later.
    QTest::newRow("model 3: prefix, command, command")
        << 3 << QList<int>{0, 50, 100} << QList<QByteArray>{"%", command, command};
    QTest::newRow("no model: command twice")
        << 0 << QList<int>{0, 50} << QList<QByteArray>{noModelCommand, noModelCommand};
    QTest::newRow("model 1: command twice")
        << 1 << QList<int>{0, 50} << QList<QByteArray>{noModelCommand, noModelCommand};
    // Code byte and framing follow the model differently. Model 4 carries the code '1' like models
    // 2 and 3, yet is framed like model 0, without a prefix.
    QTest::newRow("unknown model 4: command twice")
        << 4 << QList<int>{0, 50} << QList<QByteArray>{command, command};
}

void TestSettingsCommand::framing()
{
    QFETCH(int, deviceModel);
    QFETCH(QList<int>, expectedTimes);
    QFETCH(QList<QByteArray>, expectedWrites);

    // The port keeps a reference to this clock and stamps its writes with it, so sendSettings()
    // must be given the same clock for the times to include its pauses.
    FakeClock waits;
    FakePort port(waits);
    // Part of a frame is waiting, in three pieces; all of it goes first.
    port.pendingReads = {QByteArray(7, 0x55), QByteArray(500, 0x55), QByteArray(3, 0x55)};

    sendSettings(startState(deviceModel), port, waits);

    QList<int> times;
    QList<QByteArray> written;
    for (const FakePort::Write &write : port.writes) {
        // Three pieces plus the empty read that ends the drain make four. The same count at every
        // write shows that nothing is read between writes.
        QCOMPARE(write.readsBefore, 4);
        times.append(int(write.atMs));
        written.append(write.bytes);
    }
    QCOMPARE(written, expectedWrites);
    QCOMPARE(times, expectedTimes);
    // Four reads drain the backlog, one more finds that nothing came since.
    QCOMPARE(port.reads, 5);
    // Pauses must not run pending events, since other handlers could then act in the middle of a
    // command.
    QCOMPARE(waits.eventRuns, 0);
}

void TestSettingsCommand::bytesArrivingMeanwhileAreDiscarded_data()
{
    QTest::addColumn<int>("deviceModel");
    QTest::newRow("model 2") << 2;
    QTest::newRow("model 3") << 3;
    QTest::newRow("no model") << 0;
}

void TestSettingsCommand::bytesArrivingMeanwhileAreDiscarded()
{
    QFETCH(int, deviceModel);

    FakeClock waits;
    FakePort port(waits);
    // Frames keep arriving while the command goes out, captured with the
    // settings it replaces: none may be left for the decoders.
    port.arrivesPerWrite = QByteArray(529, 0x55);

    sendSettings(startState(deviceModel), port, waits);

    QVERIFY(!port.writes.isEmpty());
    // The input has to be read after the last write as well, because that write queues one more
    // chunk. Model 3, with three writes, leaves three chunks to discard.
    QVERIFY(port.reads > port.writes.last().readsBefore);
    QVERIFY(port.pendingReads.isEmpty());
    QVERIFY(!port.hasReceived());
}

void TestSettingsCommand::drainEnds_data()
{
    QTest::addColumn<QList<int>>("chunks");
    QTest::addColumn<int>("endlessChunk"); // 0: the line runs dry after the chunks
    QTest::addColumn<int>("expectedReads");

    // A dry line still costs one read, the empty one that ends the drain; likewise 40 chunks below
    // take 41 reads.
    QTest::newRow("nothing waiting") << QList<int>{} << 0 << 1;
    QTest::newRow("bytes keep coming for a while") << QList<int>(40, 12) << 0 << 41;
    // The backlog of a long stop is taken whole; what follows it is bounded.
    QTest::newRow("large backlog, then a trickle") << QList<int>{200000, 23040} << 0 << 3;
    // Reads of 16 bytes are small enough that the count of reads ends the drain before the byte
    // bound does.
    QTest::newRow("never dry, small reads: read bound") << QList<int>{} << 16 << kDrainMaxReads;
    // 6 reads of 4095 after the first exceed a second of the line.
    QTest::newRow("never dry, full reads: byte bound") << QList<int>{} << 4095 << 7;
}

void TestSettingsCommand::drainEnds()
{
    QFETCH(QList<int>, chunks);
    QFETCH(int, endlessChunk);
    QFETCH(int, expectedReads);

    FakeClock waits;
    FakePort port(waits);
    for (const int size : chunks)
        port.pendingReads.append(QByteArray(size, 0x55));
    // Left unset for 0, so the port returns empty reads once the chunks are used up.
    if (endlessChunk > 0)
        port.endlessRead = QByteArray(endlessChunk, 0x55);

    // Model 3 is used because its first write is the lone prefix, followed by two whole commands:
    // three writes in all.
    sendSettings(startState(3), port, waits);

    // The command must go out even when a bound ended the drain with input still arriving.
    QCOMPARE(port.writes.size(), 3);
    // Reads made before the first write are those of the opening drain alone, without the
    // discarding read that follows the command.
    QCOMPARE(port.writes.first().readsBefore, expectedReads);
}

void TestSettingsCommand::closedPortWritesNothing_data()
{
    QTest::addColumn<int>("deviceModel");
    QTest::newRow("model 2") << 2;
    QTest::newRow("model 3") << 3;
    QTest::newRow("no model") << 0;
}

void TestSettingsCommand::closedPortWritesNothing()
{
    QFETCH(int, deviceModel);

    FakeClock waits;
    FakePort port(waits);
    port.open = false;

    // The error comes from the drain's first read and must reach the caller. The fake port's
    // writeBytes() does not check whether the port is open, so the list of writes stays empty only
    // because the drain runs before any write.
    QVERIFY_THROWS_EXCEPTION(SerialError, sendSettings(startState(deviceModel), port, waits));
    QVERIFY(port.writes.isEmpty());
    // No pause may be spent on a port that is already closed.
    QVERIFY(waits.sleeps.isEmpty());
}

QTEST_APPLESS_MAIN(TestSettingsCommand)
#include "tst_settingscommand.moc"
