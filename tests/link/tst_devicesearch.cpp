// The device search on fake ports and a fake clock, the hex text in which it
// looks for the announcement, and the search over a port directory against
// pseudo-terminals.

#include "FakeSearch.h"
#include "PtyPeer.h"
#include "link/DeviceSearch.h"
#include "link/HexText.h"
#include "link/SerialPort.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <unistd.h>

namespace {

// One row of search(): what the fakes are set up with. The other columns hold what the search must
// have done with it.
struct Scenario {
    // Port names per fetch of the list; the last repeats.
    QList<QStringList> passes;
    // Scripts by port name.
    QHash<QString, DeviceScript> devices;
    // The skip button runs at this processEvents() call (0: never).
    int skipAtEvent = 0;
    // A port open before the search starts.
    QString openBefore;
    int modelBefore = 0;
};

QString path(const QString &name) { return FakePanel::pathOf(name); }
// The expected log lines are spelled as FakePort writes them; a change of wording there must be
// made here too.
QString opened(const QString &name) { return QStringLiteral("open ") + path(name); }
QString closed(const QString &name) { return QStringLiteral("close ") + path(name); }
QString hungUp(const QString &name) { return QStringLiteral("hang-up ") + path(name); }

QStringList repeated(const QStringList &lines, int times)
{
    QStringList all;
    for (int i = 0; i < times; ++i)
        all += lines;
    return all;
}

QString noAnswer(const QString &name) { return name + QStringLiteral(": no answer"); }
QString noAnnouncement(const QString &name)
{
    return name + QStringLiteral(": bytes came but no announcement among them");
}
QString answered(const QString &name) { return name + QStringLiteral(": answered"); }
// Also the memo line expected for a refused port, so the wording is the program's.
QString refusedWith(const QString &name, const QString &reason)
{
    return name + QStringLiteral(": could not open: ") + reason;
}
QString refused(const QString &name) { return QStringLiteral("refused ") + path(name); }

// Every attempt of a report as "NAME: what it did", repeats kept.
QStringList tried(const QList<PortAttempt> &attempts)
{
    // With one line for each try, the number and order of tries can be compared, which
    // attemptLines() would hide by merging equal lines.
    QStringList lines;
    for (const PortAttempt &a : attempts) {
        switch (a.result) {
        case PortAttempt::Result::NoAnswer:
            // Bytes without an announcement still count as NoAnswer; bytesCame alone tells the two
            // apart.
            lines << (a.bytesCame ? noAnnouncement(a.name) : noAnswer(a.name));
            break;
        case PortAttempt::Result::Answered:
            lines << answered(a.name);
            break;
        case PortAttempt::Result::CouldNotOpen:
            lines << refusedWith(a.name, a.reason);
            break;
        }
    }
    return lines;
}

// Arrivals stay empty: a device that opens after its refusals is silent unless the caller adds
// some.
DeviceScript refuses(int opens, const QString &reason)
{
    DeviceScript script;
    script.refusedOpens = opens;
    script.refusal = reason;
    return script;
}

DeviceScript answers(int atMs, const char *hex)
{
    DeviceScript script;
    script.arrivals = {{atMs, QByteArray::fromHex(hex)}};
    return script;
}

const QString A = QStringLiteral("ttyUSB0");
const QString B = QStringLiteral("ttyUSB1");
const QString C = QStringLiteral("ttyACM0");
// A silent port costs 201 tests 10 ms apart and the 50 ms rest.
constexpr qint64 kSilentProbeMs = 2050;
// Scripted as the second argument of SerialError and expected back as the attempt's reason.
const QString kBusy = QStringLiteral("The device is busy: another program is using it.");
const QString kGone = QStringLiteral("No such device: it is not connected, or it was unplugged.");

} // namespace

Q_DECLARE_METATYPE(Scenario)
Q_DECLARE_METATYPE(SearchOutcome)
Q_DECLARE_METATYPE(PortAttempt)

class TestDeviceSearch : public QObject {
    Q_OBJECT

private slots:
    void hexText_data();
    void hexText();
    void search_data();
    void search();
    void attemptLines_data();
    void attemptLines();
    void searchOpensTheListedPaths();
};

void TestDeviceSearch::hexText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QByteArray() << "";
    // Built by count, since a string literal of one zero byte would be taken as empty.
    QTest::newRow("zero byte") << QByteArray(1, '\0') << "00";
    QTest::newRow("digits and letters") << QByteArray::fromHex("0aab90") << "0A AB 90";
    QTest::newRow("announcement") << QByteArray::fromHex("ff55f55f32") << "FF 55 F5 5F 32";
}

void TestDeviceSearch::hexText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // The global function: without :: the name would find this test method.
    QCOMPARE(::hexText(bytes), text);
}

// Each row gives a scenario and all that search() compares afterwards. Times add up from the tests
// 10 ms apart and the 50 ms rest that ends a probe: bytes at 200 ms are read at 250. Refusals cost
// no time, and the search gives up after eleven tries.
void TestDeviceSearch::search_data()
{
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<SearchOutcome>("outcome");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("memo");
    QTest::addColumn<QStringList>("tried");
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("dutyShown");
    QTest::addColumn<QString>("openAfter");
    QTest::addColumn<qint64>("elapsedMs");

    {
        Scenario s;
        // A fetch that finds no port uses up a try as well, at 100 ms each: 1100 ms in all.
        s.passes = {{}};
        QTest::newRow("no port") << s << SearchOutcome::OutOfTries << QStringList() << QStringList()
                                 << QStringList() << 0 << false << QString() << qint64(11 * 100);
    }
    {
        Scenario s;
        // Ten tries close the port again; the eleventh leaves it open, hence path(A) as the port
        // open afterwards.
        s.passes = {{A}};
        QTest::newRow("one silent port")
            << s << SearchOutcome::OutOfTries
            << repeated({opened(A), closed(A)}, 10) + QStringList{opened(A)} << QStringList()
            << repeated({noAnswer(A)}, 11) << 0 << false << path(A) << 11 * kSilentProbeMs;
    }
    {
        Scenario s;
        s.passes = {{A, B, C}};
        // The rest of the burst, marker split across it, comes within the 50 ms.
        s.devices[C].arrivals = {{300, QByteArray::fromHex("0012ff55")},
                                 {330, QByteArray::fromHex("f55f3301")}};
        // The test at 300 ms sees the first piece and the read at 350 takes in both. The byte
        // after the marker, 33, makes it model 3; two silent probes before it bring the time to 2
        // * 2050 + 350 = 4450 ms.
        QTest::newRow("instrument on the third of three")
            << s << SearchOutcome::Found
            << QStringList{opened(A), closed(A), opened(B), closed(B), opened(C)}
            << QStringList{C, "00 12 FF 55 F5 5F 33 01"}
            << QStringList{noAnswer(A), noAnswer(B), answered(C)} << 3 << true << path(C)
            << 2 * kSilentProbeMs + 350;
    }
    {
        Scenario s;
        s.passes = {{A}};
        s.devices[A] = answers(1000, "ff55f55f32");
        // Ten silent opens leave just the last of the eleven tries, answered at 10 * 2050 + 1050 =
        // 21550 ms.
        s.devices[A].silentOpens = 10;
        QTest::newRow("answer on the eleventh try")
            << s << SearchOutcome::Found
            << repeated({opened(A), closed(A)}, 10) + QStringList{opened(A)}
            << QStringList{A, "FF 55 F5 5F 32"}
            << repeated({noAnswer(A)}, 10) + QStringList{answered(A)} << 2 << true << path(A)
            << 10 * kSilentProbeMs + 1050;
    }
    {
        Scenario s;
        s.passes = {{A, B}};
        // Only the first marker counts: its digit is unknown.
        s.devices[A] = answers(200, "ff55f55f34ff55f55f32");
        // Not 0, so that both a reset and the 2 of the second marker would show. The search still
        // ends as Found, but with the model kept and the duty controls not shown.
        s.modelBefore = 3;
        QTest::newRow("unknown model digit")
            << s << SearchOutcome::Found << QStringList{opened(A)}
            << QStringList{A, "FF 55 F5 5F 34 FF 55 F5 5F 32"} << QStringList{answered(A)} << 3
            << false << path(A) << qint64(250);
    }
    {
        Scenario s;
        s.passes = {{A}};
        // No byte follows the marker, so there is no digit to take: still Found, with model 0 left
        // from the start.
        s.devices[A] = answers(200, "01ff55f55f");
        QTest::newRow("marker last in the burst")
            << s << SearchOutcome::Found << QStringList{opened(A)}
            << QStringList{A, "01 FF 55 F5 5F"} << QStringList{answered(A)} << 0 << false << path(A)
            << qint64(250);
    }
    {
        Scenario s;
        // The list is fetched anew for the second pass, which finds B behind A after 2 * 2050 +
        // 250 = 4350 ms.
        s.passes = {{A}, {A, B}};
        s.devices[B] = answers(200, "ff55f55f32");
        QTest::newRow("port appears between passes")
            << s << SearchOutcome::Found
            << QStringList{opened(A), closed(A), opened(A), closed(A), opened(B)}
            << QStringList{B, "FF 55 F5 5F 32"}
            << QStringList{noAnswer(A), noAnswer(A), answered(B)} << 2 << true << path(B)
            << 2 * kSilentProbeMs + 250;
    }
    {
        Scenario s;
        s.passes = {{A, B}};
        // The flag drops at the first processEvents(), yet the first pass still tries B. The
        // second tries A and stops there with A open: three probes, 6150 ms.
        s.skipAtEvent = 1;
        QTest::newRow("skip ends the search at the next pass")
            << s << SearchOutcome::Skipped
            << QStringList{opened(A), closed(A), opened(B), closed(B), opened(A)} << QStringList()
            << QStringList{noAnswer(A), noAnswer(B), noAnswer(A)} << 0 << false << path(A)
            << 3 * kSilentProbeMs;
    }
    {
        Scenario s;
        s.passes = {{A, B}};
        // The open port takes the first turn, and its silence is reported under A, the first name
        // listed. A itself is not opened: the log goes from closing ttyS4 to opening B.
        s.openBefore = QStringLiteral("ttyS4");
        s.devices[B] = answers(200, "ff55f55f32");
        QTest::newRow("port already open is probed first")
            << s << SearchOutcome::Found << QStringList{closed(QStringLiteral("ttyS4")), opened(B)}
            << QStringList{B, "FF 55 F5 5F 32"} << QStringList{noAnswer(A), answered(B)} << 2
            << true << path(B) << kSilentProbeMs + 250;
    }
    {
        Scenario s;
        s.passes = {{A, B}};
        // After the drop hasReceived() is false, so the probe of A runs its full 2050 ms. No close
        // is logged, as the port is closed already when B's turn comes.
        s.devices[A].hangUpAtMs = 500;
        s.devices[B] = answers(200, "ff55f55f33");
        QTest::newRow("port hangs up while polled")
            << s << SearchOutcome::Found << QStringList{opened(A), hungUp(A), opened(B)}
            << QStringList{B, "FF 55 F5 5F 33"} << QStringList{noAnswer(A), answered(B)} << 3
            << true << path(B) << kSilentProbeMs + 250;
    }
    {
        Scenario s;
        s.passes = {{A}};
        s.devices[A] = answers(100, "0102");
        // Bytes come at 100 ms and the line drops at 120, within the rest. The read at 150 still
        // returns them and then logs the hang-up, so each try takes 150 ms and counts as bytes
        // without an announcement.
        s.devices[A].hangUpAtMs = 120;
        QTest::newRow("only port hangs up after a few bytes")
            << s << SearchOutcome::OutOfTries << repeated({opened(A), hungUp(A)}, 11)
            << QStringList() << repeated({noAnnouncement(A)}, 11) << 0 << false << QString()
            << qint64(11 * 150);
    }
    {
        Scenario s;
        s.passes = {{A}};
        // The first test already finds bytes, so a try costs only the 50 ms rest. A search that
        // read until nothing was waiting would not end; FakePort throws after 100000 reads to make
        // that a failure.
        s.devices[A].streams = true;
        QTest::newRow("port streams without pause")
            << s << SearchOutcome::OutOfTries
            << repeated({opened(A), closed(A)}, 10) + QStringList{opened(A)} << QStringList()
            << repeated({noAnnouncement(A)}, 11) << 0 << false << path(A) << qint64(11 * 50);
    }
    {
        // Reset noise longer than the 50 ms rest (1.4 KB at the line rate):
        // the burst read holds only noise, the announcement comes after it.
        Scenario s;
        s.passes = {{A}};
        // The read at 350 ms comes 11 ms before the announcement, and every further open replays
        // the same times, so no try succeeds.
        s.devices[A].arrivals = {{300, QByteArray(1400, '\x3c')},
                                 {361, QByteArray::fromHex("ff55f55f32")}};
        QTest::newRow("noise over the rest before the announcement")
            << s << SearchOutcome::OutOfTries
            << repeated({opened(A), closed(A)}, 10) + QStringList{opened(A)} << QStringList()
            << repeated({noAnnouncement(A)}, 11) << 0 << false << path(A) << qint64(11 * 350);
    }

    // Ports that refuse to open: each costs a try and the search goes on.
    {
        Scenario s;
        s.passes = {{A, B, C}};
        // The refusal takes no time: 2050 ms for A and 350 for C. Its memo line stands before the
        // instrument's name and bytes.
        s.devices[B] = refuses(kAlways, kGone);
        s.devices[C] = answers(300, "ff55f55f32");
        QTest::newRow("stale link before the instrument")
            << s << SearchOutcome::Found << QStringList{opened(A), closed(A), refused(B), opened(C)}
            << QStringList{refusedWith(B, kGone), C, "FF 55 F5 5F 32"}
            << QStringList{noAnswer(A), refusedWith(B, kGone), answered(C)} << 2 << true << path(C)
            << kSilentProbeMs + 350;
    }
    {
        Scenario s;
        s.passes = {{A, B}};
        s.devices[A] = refuses(kAlways, kBusy);
        s.devices[B] = answers(200, "ff55f55f33");
        s.devices[B].silentOpens = 1;
        // A refused twice is one memo line.
        QTest::newRow("busy port in every pass, instrument in the second")
            << s << SearchOutcome::Found
            << QStringList{refused(A), opened(B), closed(B), refused(A), opened(B)}
            << QStringList{refusedWith(A, kBusy), B, "FF 55 F5 5F 33"}
            << QStringList{refusedWith(A, kBusy), noAnswer(B), refusedWith(A, kBusy), answered(B)}
            << 3 << true << path(B) << kSilentProbeMs + 250;
    }
    {
        Scenario s;
        s.passes = {{A}};
        // Only the first open is refused, so the second pass gets through; the arrival below
        // counts from that open.
        s.devices[A] = refuses(1, kBusy);
        s.devices[A].arrivals = {{200, QByteArray::fromHex("ff55f55f32")}};
        QTest::newRow("busy port freed by the next pass")
            << s << SearchOutcome::Found << QStringList{refused(A), opened(A)}
            << QStringList{refusedWith(A, kBusy), A, "FF 55 F5 5F 32"}
            << QStringList{refusedWith(A, kBusy), answered(A)} << 2 << true << path(A)
            << qint64(250);
    }
    {
        Scenario s;
        s.passes = {{A, B}};
        // Tries count ports, not passes: five passes over both and A once more make eleven.
        // Without an instrument found the refusals stay out of the memo.
        s.devices[A] = refuses(kAlways, kBusy);
        s.devices[B] = refuses(kAlways, kGone);
        QTest::newRow("every port refused: eleven tries")
            << s << SearchOutcome::OutOfTries
            << repeated({refused(A), refused(B)}, 5) + QStringList{refused(A)} << QStringList()
            << repeated({refusedWith(A, kBusy), refusedWith(B, kGone)}, 5)
                + QStringList{refusedWith(A, kBusy)}
            << 0 << false << QString() << qint64(0);
    }
    {
        Scenario s;
        s.passes = {{A, B}};
        s.devices[A] = refuses(kAlways, kBusy);
        // The last try is refused, so unlike the other skipped search this one ends with no port
        // open.
        s.skipAtEvent = 1;
        // The refusal lets pending events run; the skip ends the next pass
        // after its first port.
        QTest::newRow("skip while ports are refused")
            << s << SearchOutcome::Skipped
            << QStringList{refused(A), opened(B), closed(B), refused(A)} << QStringList()
            << QStringList{refusedWith(A, kBusy), noAnswer(B), refusedWith(A, kBusy)} << 0 << false
            << QString() << kSilentProbeMs;
    }
}

void TestDeviceSearch::search()
{
    QFETCH(Scenario, scenario);
    QFETCH(SearchOutcome, outcome);
    QFETCH(QStringList, log);
    QFETCH(QStringList, memo);
    QFETCH(QStringList, tried);
    QFETCH(int, model);
    QFETCH(bool, dutyShown);
    QFETCH(QString, openAfter);
    QFETCH(qint64, elapsedMs);

    FakeClock clock;
    QHash<QString, DeviceScript> scripts;
    // Scenarios name ports by their short names, while FakePort looks scripts up by the path it is
    // given.
    for (auto it = scenario.devices.cbegin(); it != scenario.devices.cend(); ++it)
        scripts.insert(path(it.key()), it.value());
    FakePort port(clock, scripts);
    if (!scenario.openBefore.isEmpty()) {
        port.setDevice(path(scenario.openBefore));
        port.openPort();
        // The log then holds just what the search does. ttyS4 has no script, so it stays silent.
        port.log.clear();
    }
    ScopeState state;
    state.DeviceModel = scenario.modelBefore;
    FakeWaits waits(clock, state, scenario.skipAtEvent);
    FakePanel panel(scenario.passes);

    SearchReport report;
    // Refusals reach the search as exceptions and belong in its report. One that escapes, or
    // FakePort's error for an endless drain, fails the row here with its text.
    try {
        report = runDeviceSearch(state, port, waits, panel);
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
    QCOMPARE(report.outcome, outcome);
    QCOMPARE(port.log, log);
    QCOMPARE(panel.memo, memo);
    QCOMPARE(::tried(report.attempts), tried);
    for (const PortAttempt &attempt : std::as_const(report.attempts)) {
        QCOMPARE(attempt.path, path(attempt.name));
        // message keeps the whole text of the error with the path; reason, compared above, is only
        // the part beneath it. Other results leave message empty.
        const bool refusal = attempt.result == PortAttempt::Result::CouldNotOpen;
        QCOMPARE(attempt.message,
                 refusal ? QStringLiteral("Could not open device ") + attempt.path : QString());
    }
    QCOMPARE(state.DeviceModel, model);
    QCOMPARE(panel.dutyShown, dutyShown);
    QCOMPARE(port.openPath(), openAfter);
    // Exact, because FakeWaits is all that moves this clock; a pause added to the search shows up
    // here.
    QCOMPARE(clock.nowMs, elapsedMs);
}

void TestDeviceSearch::attemptLines_data()
{
    const auto attempt = [](const QString &name, PortAttempt::Result result,
                            const QString &reason = QString()) {
        PortAttempt a;
        a.name = name;
        a.path = path(name);
        a.result = result;
        a.reason = reason;
        return a;
    };
    using R = PortAttempt::Result;
    QTest::addColumn<QList<PortAttempt>>("attempts");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("nothing tried") << QList<PortAttempt>() << QStringList();
    QTest::newRow("each kind") << QList<PortAttempt>{attempt(A, R::NoAnswer),
                                                     attempt(B, R::CouldNotOpen, kBusy),
                                                     attempt(C, R::Answered)}
                               << QStringList{"ttyUSB0: no answer",
                                              "ttyUSB1: could not open: " + kBusy,
                                              "ttyACM0: answered"};
    PortAttempt noisy = attempt(A, R::NoAnswer);
    noisy.bytesCame = true;
    QTest::newRow("bytes without the announcement")
        << QList<PortAttempt>{noisy, attempt(B, R::NoAnswer)}
        << QStringList{"ttyUSB0: bytes came but no announcement among them", "ttyUSB1: no answer"};
    QTest::newRow("refused without a reason") << QList<PortAttempt>{attempt(A, R::CouldNotOpen)}
                                              << QStringList{"ttyUSB0: could not open"};
    QTest::newRow("passes repeat: once per port")
        << QList<PortAttempt>{attempt(A, R::NoAnswer), attempt(B, R::CouldNotOpen, kGone),
                              attempt(A, R::NoAnswer), attempt(B, R::CouldNotOpen, kGone)}
        << QStringList{"ttyUSB0: no answer", "ttyUSB1: could not open: " + kGone};
    // Lines merge only when they are equal as a whole: the same port with two reasons keeps both,
    // in the order they occurred.
    QTest::newRow("a port that changed its ways shows each")
        << QList<PortAttempt>{attempt(A, R::CouldNotOpen, kBusy), attempt(A, R::NoAnswer),
                              attempt(A, R::CouldNotOpen, kGone)}
        << QStringList{"ttyUSB0: could not open: " + kBusy, "ttyUSB0: no answer",
                       "ttyUSB0: could not open: " + kGone};
}

void TestDeviceSearch::attemptLines()
{
    QFETCH(QList<PortAttempt>, attempts);
    QFETCH(QStringList, lines);
    QCOMPARE(::attemptLines(attempts), lines);
}

namespace {

// Sets SCOPELET_PORT_DIR for a scope and gives back the value the run had.
struct PortDirectoryScope {
    // The old value is read in the initializer, before the body overwrites it.
    explicit PortDirectoryScope(const QByteArray &dir)
        : m_before(qgetenv("SCOPELET_PORT_DIR"))
    {
        qputenv("SCOPELET_PORT_DIR", dir);
    }
    ~PortDirectoryScope() { qputenv("SCOPELET_PORT_DIR", m_before); }
    QByteArray m_before;
};

// The port directory as the window gives it to the search.
class DirectoryPanel : public SearchPanel {
public:
    // Called at each fetch, so the PortDirectoryScope must outlive the search.
    QList<PortInfo> ports() override { return listPorts(); }
    void memoAppend(const QString &line) override { memo << line; }
    void showDutyControls() override {}
    QStringList memo;
};

// Real pauses. The instrument behind a device path sends its bytes at the
// first pending-events pass after the search opened that path.
class PeerWaits : public Waits {
public:
    struct Peer {
        // Not owned; must outlive the PeerWaits.
        PtyPeer *pty = nullptr;
        QByteArray bytes;
    };
    PeerWaits(SerialIo &port, QHash<QString, Peer> peers)
        : m_port(port)
        , m_peers(std::move(peers))
    {
    }
    void sleepMs(int ms) override { QThread::msleep(static_cast<unsigned long>(ms)); }
    void processEvents() override
    {
        // The next open counts as new only if a pass saw the port closed in between; otherwise
        // m_sent stays set and the second peer sends nothing.
        if (!m_port.isOpen()) {
            m_sent = false;
            return;
        }
        // Looked up by the path the search set on the port, not by the terminal behind it, so the
        // keys must match the listed paths exactly.
        const auto peer = m_peers.constFind(m_port.device());
        // A failed send leaves m_sent false and is tried again at the next pass.
        if (!m_sent && peer != m_peers.cend())
            m_sent = peer->pty->send(peer->bytes);
    }

private:
    SerialIo &m_port;
    QHash<QString, Peer> m_peers;
    bool m_sent = false;
};

} // namespace

void TestDeviceSearch::searchOpensTheListedPaths()
{
    // A name with a blank, and one that is not valid UTF-8, each a link to a
    // pseudo-terminal: both are opened where they lead.
    PtyPeer spaced;
    PtyPeer odd;
    QVERIFY(spaced.isValid() && odd.isValid());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Kept as bytes, since the odd name would not survive a trip through QString.
    const QByteArray native = QFile::encodeName(dir.path());
    const QByteArray oddName("scope\xff\xfe");
    QCOMPARE(::symlink(QFile::encodeName(spaced.slavePath()).constData(), native + "/my scope"), 0);
    QCOMPARE(::symlink(QFile::encodeName(odd.slavePath()).constData(), native + '/' + oddName), 0);
    const QString spacedPath = dir.path() + QStringLiteral("/my scope");
    const PortDirectoryScope scope(native);
    // QTemporaryDir cannot remove a name that is not valid UTF-8.
    const struct RemoveOdd {
        QByteArray path;
        // Declared after dir and so destroyed before it: the link is gone when dir removes the
        // directory, also when a check below ends the test early.
        ~RemoveOdd() { ::unlink(path.constData()); }
    } removeOdd{native + '/' + oddName};

    SerialPort port;
    ScopeState state;
    DirectoryPanel panel;
    // The keys are the paths expected in the report: the link itself for the readable name, but
    // the terminal's own path for the odd one, whose bytes are lost in decoding.
    PeerWaits waits(port,
                    {{spacedPath, {&spaced, QByteArray::fromHex("0102")}},
                     {odd.slavePath(), {&odd, QByteArray::fromHex("ff55f55f32")}}});
    const SearchReport report = runDeviceSearch(state, port, waits, panel);

    const QString oddShown = QFile::decodeName(oddName);
    QCOMPARE(report.outcome, SearchOutcome::Found);
    QCOMPARE(tried(report.attempts),
             (QStringList{noAnnouncement(QStringLiteral("my scope")), answered(oddShown)}));
    QCOMPARE(report.attempts.at(0).path, spacedPath);
    QCOMPARE(report.attempts.at(1).path, odd.slavePath());
    // Only the port that answered gets memo lines; the bytes 01 02 of the other show up just as
    // bytesCame.
    QCOMPARE(panel.memo, (QStringList{oddShown, QStringLiteral("FF 55 F5 5F 32")}));
    QCOMPARE(state.DeviceModel, 2);
    QVERIFY(port.isOpen());
    QCOMPARE(port.device(), odd.slavePath());
}

QTEST_GUILESS_MAIN(TestDeviceSearch)
#include "tst_devicesearch.moc"
