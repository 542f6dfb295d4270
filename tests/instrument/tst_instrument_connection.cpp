// The virtual instrument's port as the front panel meets it: a link in a
// port directory that announces itself after every open, keeps quiet when it
// plays a stranger's device, records opens and closes, hangs up and comes
// back when told to, and leaves no link behind when it ends.

#include "InstrumentPeer.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <memory>

// Each test starts the instrument as a separate process on a fresh scratch directory, opens the
// path that start() returns as a client would, and compares the bytes received with the event
// record, the link on disk and the exit state. The process and the client share nothing but the
// port, the record file and signals, so every wait carries a time limit in milliseconds. The link
// must be looked up through the returned path, and record events are waited for because the
// instrument writes them on its own schedule.
class InstrumentConnectionTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void announcesAfterEveryOpen_data();
    void announcesAfterEveryOpen();
    void silentPortSaysNothing();
    void hangsUpAndPublishesAgain();
    void endsCleanly_data();
    void endsCleanly();
    void refusesABadCommandLine_data();
    void refusesABadCommandLine();

private:
    // Replaced by init(), so it holds the directory of the current test row only.
    std::unique_ptr<ScratchDir> m_scratch;
};

void InstrumentConnectionTest::init()
{
    // Qt Test calls init() before each data row as well, so links and record lines from one row
    // cannot be counted in the next.
    m_scratch = std::make_unique<ScratchDir>();
    QVERIFY(m_scratch->isValid());
}

void InstrumentConnectionTest::announcesAfterEveryOpen_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("digit");
    QTest::addColumn<int>("noise");

    // This row passes no announce delay and so runs with the instrument's default; the others
    // shorten it.
    QTest::newRow("model 3 by default") << QStringList{} << QByteArray("3") << 0;
    const QStringList quick{"--announce-delay", "20"};
    QTest::newRow("model 2") << quick + QStringList{"--model", "2"} << QByteArray("2") << 0;
    QTest::newRow("unknown model 4") << quick + QStringList{"--model", "4"} << QByteArray("4") << 0;
    QTest::newRow("reset noise first")
        << quick + QStringList{"--noise", "40"} << QByteArray("3") << 40;
}

void InstrumentConnectionTest::announcesAfterEveryOpen()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, digit);
    QFETCH(int, noise);

    InstrumentProcess instrument;
    const QString path = instrument.start(m_scratch->portDir(), arguments + m_scratch->recording());
    QCOMPARE(path, m_scratch->portDir() + "/scope");

    // The loop counter doubles as the number of CLOSE events to wait for: one after the first
    // pass, two after the second.
    for (int open = 1; open <= 2; ++open) {
        PortEnd port;
        QVERIFY(port.open(path));
        // Read into the first frame, then close with the rest of it unread:
        // none of it may reach the next opener.
        const QByteArray bytes = port.readUntil(
            [](const QByteArray &b) { return markerPositions(b).size() >= 2; }, 3000);
        QVERIFY2(markerPositions(bytes).size() >= 2,
                 qPrintable(QString("open %1: %2 bytes").arg(open).arg(bytes.size())));
        // The marker takes four bytes and the model digit follows it. With 40 bytes of noise the
        // marker must start at index 40 and the digit stand at index 44; without noise, at 0 and
        // 4.
        QCOMPARE(bytes.indexOf(marker()), qsizetype(noise));
        QCOMPARE(bytes.mid(noise + 4, 1), digit);
        port.close();
        // Reopening before the instrument has noticed the close could merge the two sessions, and
        // the event list below would then lack a CLOSE and an OPEN.
        QVERIFY(waitForRecordEvent(m_scratch->recordPath(), "CLOSE", open, 3000));
    }
    QStringList events;
    for (const RecordLine &line : readRecord(m_scratch->recordPath()))
        events.append(line.what);
    // Comparing the whole list also rejects surplus events, which waiting for a count would not
    // show.
    QCOMPARE(events, (QStringList{"OPEN", "CLOSE", "OPEN", "CLOSE"}));
}

void InstrumentConnectionTest::silentPortSaysNothing()
{
    InstrumentProcess instrument;
    const QString path = instrument.start(m_scratch->portDir(),
                                          QStringList{"--silent", "--announce-delay", "20"}
                                              + m_scratch->recording());
    QVERIFY(!path.isEmpty());
    PortEnd port;
    QVERIFY(port.open(path));
    // The quiet period has to be measured from the moment the instrument has seen the open;
    // otherwise silence might only mean that it had not reacted yet.
    QVERIFY(waitForRecordEvent(m_scratch->recordPath(), "OPEN", 1, 3000));
    // Well past the announce delay and a first sweep.
    QCOMPARE(port.readFor(300), QByteArray());
}

void InstrumentConnectionTest::hangsUpAndPublishesAgain()
{
    InstrumentProcess instrument;
    const QStringList arguments{"--flood", "--announce-delay", "20", "--hangup-after", "3"};
    const QString path = instrument.start(m_scratch->portDir(), arguments + m_scratch->recording());
    QVERIFY(!path.isEmpty());
    {
        PortEnd port;
        QVERIFY(port.open(path));
        QVERIFY(port.waitForHangup(3000));
        // Checked before waiting for the second announcement of the path, since the link exists
        // again from then on.
        QVERIFY(!QFileInfo(path).isSymLink());
    }
    // The link must come back under the same name, so a client can reopen the path it already
    // knows.
    QCOMPARE(instrument.waitForReady(3000), path);
    PortEnd port;
    QVERIFY(port.open(path));
    QCOMPARE(port.readAtLeast(5, 3000).left(5), marker() + "3");
    QVERIFY(waitForRecordEvent(m_scratch->recordPath(), "HANGUP", 1, 1000));
}

void InstrumentConnectionTest::endsCleanly_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("signalNumber");

    // A signal number of 0 stands for no signal: that row ends by closing the port instead.
    QTest::newRow("SIGTERM") << QStringList{} << int(SIGTERM);
    QTest::newRow("SIGINT") << QStringList{} << int(SIGINT);
    QTest::newRow("closed after the last frame")
        << QStringList{"--flood", "--announce-delay", "20", "--frames", "2"} << 0;
}

void InstrumentConnectionTest::endsCleanly()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, signalNumber);

    InstrumentProcess instrument;
    const QString path = instrument.start(m_scratch->portDir(), arguments);
    QVERIFY(QFileInfo(path).isSymLink());
    PortEnd port;
    QVERIFY(port.open(path));
    if (signalNumber != 0) {
        instrument.signal(signalNumber);
    } else {
        // The announcement and two whole frames, then nothing more.
        const qsizetype expected = 5 + 2 * kFrameLength;
        QByteArray bytes = port.readAtLeast(expected, 3000);
        bytes += port.readFor(100);
        QCOMPARE(bytes.size(), expected);
        // Three markers are one from the announcement and one from each of the two frames.
        QCOMPARE(markerPositions(bytes).size(), 3);
        // A zero timeout only polls: having sent its last frame, the instrument must still be
        // running until the client closes.
        QVERIFY(!instrument.waitForExit(0));
        port.close();
    }
    QVERIFY(instrument.waitForExit(3000));
    // QProcess reports CrashExit for a process killed by a signal, so this holds only if the
    // instrument handles SIGTERM and SIGINT and exits by itself.
    QCOMPARE(instrument.exitStatus(), QProcess::NormalExit);
    QCOMPARE(instrument.exitCode(), 0);
    // isSymLink() looks at the link itself, so a leftover link is found even when its target is
    // gone; exists() would follow it and miss that.
    QVERIFY(!QFileInfo(path).isSymLink());
}

void InstrumentConnectionTest::refusesABadCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("mentions");

    QTest::newRow("model of two digits") << QStringList{"--model", "12"} << "--model";
    QTest::newRow("unknown circuit") << QStringList{"--circuit", "notch:1000"} << "--circuit";
    QTest::newRow("low-pass without its corner")
        << QStringList{"--circuit", "lowpass"} << "--circuit";
    QTest::newRow("high-pass at 0 Hz") << QStringList{"--circuit", "highpass:0"} << "--circuit";
    QTest::newRow("band-pass without its Q")
        << QStringList{"--circuit", "bandpass:2000"} << "--circuit";
    QTest::newRow("circuit missing") << QStringList{"--circuit"} << "--circuit";
}

// Exit status 2 and one line that says what is wrong (then the hint to
// --help); no port is published.
void InstrumentConnectionTest::refusesABadCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, mentions);

    InstrumentProcess instrument;
    QVERIFY(instrument.start(m_scratch->portDir(), arguments).isEmpty());
    QVERIFY(instrument.waitForExit(3000));
    QCOMPARE(instrument.exitStatus(), QProcess::NormalExit);
    QCOMPARE(instrument.exitCode(), 2);
    // Trimming removes the final newline, which would otherwise add an empty third element to the
    // split.
    const QList<QByteArray> lines = instrument.messages().trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.first().contains(mentions.toLatin1()), lines.first().constData());
    QVERIFY2(lines.last().contains("--help"), lines.last().constData());
    // QDir lists dangling symbolic links only with the System filter, so without it a stale link
    // would pass as an empty directory.
    QVERIFY(QDir(m_scratch->portDir())
                .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
}

QTEST_GUILESS_MAIN(InstrumentConnectionTest)
#include "tst_instrument_connection.moc"
