// The serial port against a pseudo-terminal whose master plays the
// instrument.

#include "PtyPeer.h"
#include "link/SerialPort.h"

#include <QByteArray>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Tests compare what() with this whole text, so a change of wording in the port must be made here
// too.
const QString kClosedMessage = QStringLiteral("ComPort error: can not read from a closed port.");

// The factor 7 is odd, so the first 256 bytes take every value once, control characters included,
// which a terminal not in raw mode would act on. The i / 251 term stops the run from repeating
// every 256 bytes: byte 0 is 0, byte 256 is 1792 + 1, masked to 1. A lost or swapped block
// therefore shows in a comparison.
QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// The reasons and values a spy on SerialPort::status has seen, as text.
QStringList reports(const QSignalSpy &spy)
{
    QStringList lines;
    for (const QList<QVariant> &args : spy) {
        const auto reason = args.at(0).value<SerialReason>();
        lines << QString::number(int(reason)) + QLatin1Char(' ') + args.at(1).toString();
    }
    return lines;
}

QString connected(const QString &path)
{
    return QString::number(HR_Connect) + QLatin1Char(' ') + path;
}
QString closed(const QString &path)
{
    return QString::number(HR_SerialClose) + QLatin1Char(' ') + path;
}

// Gives a null string when the read does not throw, so comparing the result with kClosedMessage
// also fails for a read that succeeded. Bytes read on the way are discarded.
QString readError(SerialPort &port)
{
    try {
        port.readReceived();
    } catch (const SerialError &error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

// Reads the port, letting events run, until size bytes have come or
// kArrivalMs has passed; everything read, in order.
constexpr int kArrivalMs = 5000;
QByteArray readAtLeast(SerialPort &port, qsizetype size)
{
    QByteArray got;
    // When fewer come, the caller's comparison shows what did.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            // Runs again on each check, so the pieces add up in order. One read may bring more
            // than was asked for, and the surplus is kept so that the caller's comparison sees it.
            got += port.readReceived();
            return got.size() >= size;
        },
        kArrivalMs));
    return got;
}

} // namespace

// Qt Test runs a slot ending in _data first and then the test of the same name once per row. Each
// test makes its own port, so none depends on what another left open.
class TestSerialPort : public QObject {
    Q_OBJECT

private slots:
    void openSetsTheLineAndDropsStaleBytes();
    void openOnAnOpenPortDoesNothing();
    void openFailureThrows_data();
    void openFailureThrows();
    void closedPortRefusesReads_data();
    void closedPortRefusesReads();
    void readReturnsEverythingWaiting_data();
    void readReturnsEverythingWaiting();
    void writeReachesThePeer();
    void writeToAStalledPeerGivesUpAndDrops();
    void closeReportsTheOpenedPath();
    void hangUpClosesOnce_data();
    void hangUpClosesOnce();
    void lineEmptiedBeforeTheWatchFiresStaysOpen();
};

void TestSerialPort::openSetsTheLineAndDropsStaleBytes()
{
    PtyPeer peer;
    QVERIFY(peer.isValid());
    QVERIFY(peer.send("stale bytes from before the open"));

    SerialPort port;
    QCOMPARE(port.device(), QStringLiteral("COM1"));
    QSignalSpy spy(&port, &SerialPort::status);
    port.setDevice(peer.slavePath());
    port.openPort();
    QVERIFY(port.isOpen());
    QCOMPARE(reports(spy), QStringList{connected(peer.slavePath())});

    // Had the earlier bytes survived the open, they would come before these five and the
    // comparison would fail.
    QVERIFY(peer.send("fresh"));
    QCOMPARE(readAtLeast(port, 5), QByteArray("fresh"));

    // The line settings, as the terminal holds them.
    const int fd =
        ::open(QFile::encodeName(peer.slavePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    // The settings belong to the terminal, not to a descriptor, so a second descriptor reads what
    // the port has set. The port must still be open here. O_NOCTTY keeps the terminal from
    // becoming the controlling one of the test process.
    QVERIFY(fd >= 0);
    termios tio{};
    const int got = ::tcgetattr(fd, &tio);
    ::close(fd);
    // Checked only after the descriptor is closed, because a failing QCOMPARE returns from the
    // function at once.
    QCOMPARE(got, 0);
    QCOMPARE(cfgetispeed(&tio), speed_t(B230400));
    QCOMPARE(cfgetospeed(&tio), speed_t(B230400));
    QCOMPARE(tio.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    // With IXON set, the terminal would take the bytes 0x11 and 0x13 out of binary data as flow
    // control.
    QCOMPARE(tio.c_iflag & (IXON | IXOFF), tcflag_t(0));
}

void TestSerialPort::openOnAnOpenPortDoesNothing()
{
    PtyPeer first;
    PtyPeer second;
    QVERIFY(first.isValid() && second.isValid());
    SerialPort port;
    port.setDevice(first.slavePath());
    port.openPort();
    // Made after the first open, so that its connect report is not counted.
    QSignalSpy spy(&port, &SerialPort::status);

    // On an open port the new name must not touch the line in use: the bytes below still come from
    // the first terminal, and the close names it.
    port.setDevice(second.slavePath());
    port.openPort();
    QCOMPARE(spy.count(), 0);
    QVERIFY(first.send("still the first"));
    QCOMPARE(readAtLeast(port, 15), QByteArray("still the first"));
    port.closePort();
    QCOMPARE(reports(spy), QStringList{closed(first.slavePath())});
}

void TestSerialPort::openFailureThrows_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("linkTarget");
    QTest::addColumn<QByteArray>("fileContent");
    // Empty where the text of the reason is not checked.
    QTest::addColumn<QString>("reasonStart"); // what the box shows beneath the message
    QTest::newRow("missing") << "gone" << QString() << QByteArray() << "No such device";
    QTest::newRow("broken link") << "link"
                                 << "/nonexistent/pts/77" << QByteArray() << "No such device";
    QTest::newRow("not a terminal") << "plain" << QString() << QByteArray("x") << QString();
}

void TestSerialPort::openFailureThrows()
{
    QFETCH(QString, entry);
    QFETCH(QString, linkTarget);
    QFETCH(QByteArray, fileContent);
    QFETCH(QString, reasonStart);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(entry);
    if (!linkTarget.isEmpty())
        QVERIFY(QFile::link(linkTarget, path));
    // The file object lives only in this block. Its destructor flushes and closes the file before
    // the port tries the path.
    if (!fileContent.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fileContent);
    }

    SerialPort port;
    QSignalSpy spy(&port, &SerialPort::status);
    port.setDevice(path);
    QString message;
    QString reason;
    try {
        port.openPort();
    } catch (const SerialError &error) {
        message = QString::fromUtf8(error.what());
        reason = error.reason();
    }
    // The message names the path as it was set, not the target of a link. If openPort did not
    // throw, message is still empty and this fails.
    QCOMPARE(message, QStringLiteral("Could not open device ") + path);
    if (!reasonStart.isEmpty())
        QVERIFY2(reason.startsWith(reasonStart), qPrintable(reason));
    QVERIFY(!port.isOpen());
    // A failed open is told by the exception alone, with no status report.
    QCOMPARE(spy.count(), 0);
}

void TestSerialPort::closedPortRefusesReads_data()
{
    QTest::addColumn<bool>("openFirst");
    QTest::newRow("never opened") << false;
    QTest::newRow("opened and closed") << true;
}

void TestSerialPort::closedPortRefusesReads()
{
    QFETCH(bool, openFirst);
    PtyPeer peer;
    QVERIFY(peer.isValid());
    SerialPort port;
    port.setDevice(peer.slavePath());
    if (openFirst) {
        port.openPort();
        QVERIFY(peer.send("left unread"));
        // The bytes must have arrived before the close, or the row would not show that a close
        // makes unread bytes unreachable.
        QTRY_VERIFY_WITH_TIMEOUT(port.hasReceived(), kArrivalMs);
        port.closePort();
    }
    QSignalSpy spy(&port, &SerialPort::status);

    QVERIFY(!port.hasReceived());
    QCOMPARE(readError(port), kClosedMessage);
    // The full count comes back although nothing is sent, so a caller cannot learn from the return
    // value that the port is closed.
    QCOMPARE(port.writeBytes("abc"), 3);
    QCOMPARE(peer.receive(50), QByteArray());
    port.closePort();
    QCOMPARE(spy.count(), 0);
}

void TestSerialPort::readReturnsEverythingWaiting_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("nothing") << 0;
    QTest::newRow("one byte") << 1;
    QTest::newRow("4095 bytes") << 4095;
    QTest::newRow("4096 bytes") << 4096;
    // This is 4587 bytes. A read limited to one block of 4096 would pass the rows above and fail
    // from here on.
    QTest::newRow("three sweeps' worth") << 3 * 529 + 3000;
    QTest::newRow("10000") << 10000;
}

void TestSerialPort::readReturnsEverythingWaiting()
{
    QFETCH(int, size);
    PtyPeer peer;
    QVERIFY(peer.isValid());
    SerialPort port;
    port.setDevice(peer.slavePath());
    port.openPort();

    const QByteArray sent = pattern(size);
    QVERIFY(peer.send(sent));
    // No event loop meanwhile: the bytes wait in the driver, as they do while
    // the program runs a handler.
    QThread::msleep(100);
    // A single call has to return it all, so readAtLeast, which gathers several reads, would not
    // do here.
    QCOMPARE(port.readReceived(), sent);
    QVERIFY(!port.hasReceived());
    // On an open port, nothing waiting gives an empty array; only a closed port throws.
    QCOMPARE(port.readReceived(), QByteArray());
}

void TestSerialPort::writeReachesThePeer()
{
    PtyPeer peer;
    QVERIFY(peer.isValid());
    SerialPort port;
    port.setDevice(peer.slavePath());
    port.openPort();

    // fromHex skips the space, which leaves 8 bytes. The third is zero, so a write that treated
    // the data as a C string would send only two.
    const QByteArray command = QByteArray::fromHex("243100 03e8326e52");
    QCOMPARE(port.writeBytes(command), 8);
    QCOMPARE(peer.receive(1000), command);

    // The instrument streams while commands go out: bytes waiting to be read
    // must not make a write give up, and nothing read is lost by writing.
    QVERIFY(peer.send("streaming"));
    QTRY_VERIFY_WITH_TIMEOUT(port.hasReceived(), kArrivalMs);
    // More input comes in before the writes, and none of it is read until they are done: 9 + 3
    // bytes must then come out in order.
    QVERIFY(peer.send(" on"));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(port.writeBytes(command), 8);
    QCOMPARE(peer.receive(1000), command + command + command);
    QCOMPARE(readAtLeast(port, 12), QByteArray("streaming on"));
}

void TestSerialPort::writeToAStalledPeerGivesUpAndDrops()
{
    PtyPeer peer;
    QVERIFY(peer.isValid());
    SerialPort port;
    port.setDevice(peer.slavePath());
    port.openPort();
    // Bounds the wait of the write below, which can't finish because the master is not read
    // meanwhile.
    port.setWriteTimeoutMs(200);

    // Far more than the terminal buffers while nobody reads the master.
    const QByteArray flood = pattern(1 << 20);
    // The count is that of the bytes handed over, not of those that went out, even when the write
    // gives up.
    QCOMPARE(port.writeBytes(flood), flood.size());
    const QByteArray taken = peer.receive(100);
    QVERIFY(taken.size() < flood.size());
    // What did get through is the unbroken start of the data; only the tail is dropped.
    QVERIFY(flood.startsWith(taken));
    // The rest is gone, not sent later by the event loop.
    QTest::qWait(100);
    QCOMPARE(peer.receive(100), QByteArray());

    QVERIFY(port.isOpen());
    // Giving up leaves the port usable, and no remainder of the flood may come before these bytes.
    QCOMPARE(port.writeBytes("after"), 5);
    QCOMPARE(peer.receive(1000), QByteArray("after"));
}

void TestSerialPort::closeReportsTheOpenedPath()
{
    PtyPeer peer;
    QVERIFY(peer.isValid());
    SerialPort port;
    QSignalSpy spy(&port, &SerialPort::status);
    port.setDevice(peer.slavePath());
    port.openPort();
    // Changes the name while the port is open; the close report must still carry the path that was
    // opened.
    port.setDevice(QStringLiteral("/elsewhere"));
    port.closePort();
    port.closePort();
    QVERIFY(!port.isOpen());
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma into
    // two macro arguments.
    QCOMPARE(reports(spy), (QStringList{connected(peer.slavePath()), closed(peer.slavePath())}));
}

void TestSerialPort::hangUpClosesOnce_data()
{
    // Says which use of the port is the first to meet the hang-up. Each must end in the same
    // state: closed, with one report.
    QTest::addColumn<QString>("noticedBy");
    QTest::addColumn<QByteArray>("readBefore");
    QTest::newRow("event loop") << "events" << QByteArray();
    QTest::newRow("read") << "read" << QByteArray();
    QTest::newRow("read keeps bytes taken before") << "read" << QByteArray("abc");
    QTest::newRow("test for bytes") << "test" << QByteArray();
    QTest::newRow("write") << "write" << QByteArray();
}

void TestSerialPort::hangUpClosesOnce()
{
    QFETCH(QString, noticedBy);
    QFETCH(QByteArray, readBefore);
    PtyPeer peer;
    QVERIFY(peer.isValid());
    SerialPort port;
    port.setDevice(peer.slavePath());
    port.openPort();
    QSignalSpy spy(&port, &SerialPort::status);
    if (!readBefore.isEmpty()) {
        QVERIFY(peer.send(readBefore));
        // The bytes must reach the port before the hang-up, or there would be nothing for the read
        // to keep.
        QTRY_VERIFY_WITH_TIMEOUT(port.hasReceived(), kArrivalMs);
    }
    peer.hangUp();

    if (noticedBy == QLatin1String("events")) {
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 2000);
    } else if (noticedBy == QLatin1String("read")) {
        // What the port had taken in before the hang-up comes back; a
        // pseudo-terminal throws away the rest, as an unplugged line would.
        const QByteArray got = port.readReceived();
        // The read that meets the hang-up does not throw. It may return fewer bytes than were
        // sent, but they must be the first ones, and at least one if some were sent.
        QVERIFY(readBefore.startsWith(got));
        QCOMPARE(got.isEmpty(), readBefore.isEmpty());
    } else if (noticedBy == QLatin1String("test")) {
        QVERIFY(!port.hasReceived());
    } else {
        QCOMPARE(port.writeBytes("lost"), 4);
    }
    QVERIFY(!port.isOpen());
    // Gives the event loop time to notice the same hang-up again; a second close report would then
    // show in the list.
    QTest::qWait(100);
    QCOMPARE(reports(spy), QStringList{closed(peer.slavePath())});
    QCOMPARE(readError(port), kClosedMessage);
}

// The port's own watch and the program's read both take bytes from the line.
// When a queued read empties it in the same pass of the event loop in which
// the watch saw bytes waiting, the watch's read finds nothing and QSerialPort
// reports an error: the line is still there and must stay open.
void TestSerialPort::lineEmptiedBeforeTheWatchFiresStaysOpen()
{
    PtyPeer peer;
    QVERIFY(peer.isValid());
    SerialPort port;
    port.setDevice(peer.slavePath());
    port.openPort();
    QSignalSpy spy(&port, &SerialPort::status);
    QByteArray got;
    const QByteArray sent = pattern(64);
    // Repeated because the order of the two reads within a pass depends on timing. The loop stops
    // once the port closes, since a queued read would then throw inside the event loop.
    for (int round = 0; round < 20 && port.isOpen(); ++round) {
        QVERIFY(peer.send(sent));
        // Lets the bytes reach the line first, so that the watch and the queued read are both due
        // in the next pass.
        QThread::msleep(5);
        QMetaObject::invokeMethod(
            &port, [&] { got += port.readReceived(); }, Qt::QueuedConnection);
        QCoreApplication::processEvents();
        // A second pass handles events that the first one posted, before the next round sends
        // again.
        QCoreApplication::processEvents();
    }
    QVERIFY(port.isOpen());
    QVERIFY(spy.isEmpty());
}

// Creates a QCoreApplication, which gives the tests an event loop without needing a display.
QTEST_GUILESS_MAIN(TestSerialPort)
#include "tst_serialport.moc"
