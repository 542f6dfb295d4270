// The device search on fake ports and a fake clock, and the hex text in
// which it looks for the announcement.

#include "FakeSearch.h"
#include "link/DeviceSearch.h"
#include "link/HexText.h"

#include <QTest>

namespace {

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

} // namespace

Q_DECLARE_METATYPE(Scenario)
Q_DECLARE_METATYPE(SearchOutcome)

class TestDeviceSearch : public QObject
{
    Q_OBJECT

private slots:
    void hexText_data();
    void hexText();
    void search_data();
    void search();
    void openErrorEndsTheSearch();
};

void TestDeviceSearch::hexText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QByteArray() << "";
    QTest::newRow("zero byte") << QByteArray(1, '\0') << "00";
    QTest::newRow("digits and letters") << QByteArray::fromHex("0aab90") << "0A AB 90";
    QTest::newRow("announcement") << QByteArray::fromHex("ff55f55f32") << "FF 55 F5 5F 32";
}

void TestDeviceSearch::hexText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(::hexText(bytes), text);
}

void TestDeviceSearch::search_data()
{
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<SearchOutcome>("outcome");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("memo");
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("dutyShown");
    QTest::addColumn<QString>("openAfter");
    QTest::addColumn<qint64>("elapsedMs");

    {
        Scenario s;
        s.passes = {{}};
        QTest::newRow("no port") << s << SearchOutcome::OutOfTries << QStringList() << QStringList()
                                 << 0 << false << QString() << qint64(11 * 100);
    }
    {
        Scenario s;
        s.passes = {{A}};
        QTest::newRow("one silent port")
            << s << SearchOutcome::OutOfTries
            << repeated({opened(A), closed(A)}, 10) + QStringList{opened(A)} << QStringList() << 0
            << false << path(A) << 11 * kSilentProbeMs;
    }
    {
        Scenario s;
        s.passes = {{A, B, C}};
        // The rest of the burst, marker split across it, comes within the 50 ms.
        s.devices[C].arrivals = {{300, QByteArray::fromHex("0012ff55")},
                                 {330, QByteArray::fromHex("f55f3301")}};
        QTest::newRow("instrument on the third of three")
            << s << SearchOutcome::Found
            << QStringList{opened(A), closed(A), opened(B), closed(B), opened(C)}
            << QStringList{C, "00 12 FF 55 F5 5F 33 01"} << 3 << true << path(C)
            << 2 * kSilentProbeMs + 350;
    }
    {
        Scenario s;
        s.passes = {{A}};
        s.devices[A] = answers(1000, "ff55f55f32");
        s.devices[A].silentOpens = 10;
        QTest::newRow("answer on the eleventh try")
            << s << SearchOutcome::Found
            << repeated({opened(A), closed(A)}, 10) + QStringList{opened(A)}
            << QStringList{A, "FF 55 F5 5F 32"} << 2 << true << path(A)
            << 10 * kSilentProbeMs + 1050;
    }
    {
        Scenario s;
        s.passes = {{A, B}};
        // Only the first marker counts: its digit is unknown.
        s.devices[A] = answers(200, "ff55f55f34ff55f55f32");
        s.modelBefore = 3;
        QTest::newRow("unknown model digit")
            << s << SearchOutcome::Found << QStringList{opened(A)}
            << QStringList{A, "FF 55 F5 5F 34 FF 55 F5 5F 32"} << 3 << false << path(A)
            << qint64(250);
    }
    {
        Scenario s;
        s.passes = {{A}};
        s.devices[A] = answers(200, "01ff55f55f");
        QTest::newRow("marker last in the burst")
            << s << SearchOutcome::Found << QStringList{opened(A)}
            << QStringList{A, "01 FF 55 F5 5F"} << 0 << false << path(A) << qint64(250);
    }
    {
        Scenario s;
        s.passes = {{A}, {A, B}};
        s.devices[B] = answers(200, "ff55f55f32");
        QTest::newRow("port appears between passes")
            << s << SearchOutcome::Found
            << QStringList{opened(A), closed(A), opened(A), closed(A), opened(B)}
            << QStringList{B, "FF 55 F5 5F 32"} << 2 << true << path(B)
            << 2 * kSilentProbeMs + 250;
    }
    {
        Scenario s;
        s.passes = {{A, B}};
        s.skipAtEvent = 1;
        QTest::newRow("skip ends the search at the next pass")
            << s << SearchOutcome::Skipped
            << QStringList{opened(A), closed(A), opened(B), closed(B), opened(A)} << QStringList()
            << 0 << false << path(A) << 3 * kSilentProbeMs;
    }
    {
        Scenario s;
        s.passes = {{A, B}};
        s.openBefore = QStringLiteral("ttyS4");
        s.devices[B] = answers(200, "ff55f55f32");
        QTest::newRow("port already open is probed first")
            << s << SearchOutcome::Found
            << QStringList{closed(QStringLiteral("ttyS4")), opened(B)}
            << QStringList{B, "FF 55 F5 5F 32"} << 2 << true << path(B)
            << kSilentProbeMs + 250;
    }
    {
        Scenario s;
        s.passes = {{A, B}};
        s.devices[A].hangUpAtMs = 500;
        s.devices[B] = answers(200, "ff55f55f33");
        QTest::newRow("port hangs up while polled")
            << s << SearchOutcome::Found << QStringList{opened(A), hungUp(A), opened(B)}
            << QStringList{B, "FF 55 F5 5F 33"} << 3 << true << path(B)
            << kSilentProbeMs + 250;
    }
    {
        Scenario s;
        s.passes = {{A}};
        s.devices[A] = answers(100, "0102");
        s.devices[A].hangUpAtMs = 120;
        QTest::newRow("only port hangs up after a few bytes")
            << s << SearchOutcome::OutOfTries << repeated({opened(A), hungUp(A)}, 11)
            << QStringList() << 0 << false << QString() << qint64(11 * 150);
    }
    {
        Scenario s;
        s.passes = {{A}};
        s.devices[A].streams = true;
        QTest::newRow("port streams without pause")
            << s << SearchOutcome::OutOfTries
            << repeated({opened(A), closed(A)}, 10) + QStringList{opened(A)} << QStringList() << 0
            << false << path(A) << qint64(11 * 50);
    }
}

void TestDeviceSearch::search()
{
    QFETCH(Scenario, scenario);
    QFETCH(SearchOutcome, outcome);
    QFETCH(QStringList, log);
    QFETCH(QStringList, memo);
    QFETCH(int, model);
    QFETCH(bool, dutyShown);
    QFETCH(QString, openAfter);
    QFETCH(qint64, elapsedMs);

    FakeClock clock;
    QHash<QString, DeviceScript> scripts;
    for (auto it = scenario.devices.cbegin(); it != scenario.devices.cend(); ++it)
        scripts.insert(path(it.key()), it.value());
    FakePort port(clock, scripts);
    if (!scenario.openBefore.isEmpty()) {
        port.setDevice(path(scenario.openBefore));
        port.openPort();
        port.log.clear();
    }
    ScopeState state;
    state.DeviceModel = scenario.modelBefore;
    FakeWaits waits(clock, state, scenario.skipAtEvent);
    FakePanel panel(scenario.passes);

    SearchOutcome got = SearchOutcome::Skipped;
    try {
        got = runDeviceSearch(state, port, waits, panel);
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
    QCOMPARE(got, outcome);
    QCOMPARE(port.log, log);
    QCOMPARE(panel.memo, memo);
    QCOMPARE(state.DeviceModel, model);
    QCOMPARE(panel.dutyShown, dutyShown);
    QCOMPARE(port.openPath(), openAfter);
    QCOMPARE(clock.nowMs, elapsedMs);
}

void TestDeviceSearch::openErrorEndsTheSearch()
{
    FakeClock clock;
    DeviceScript busy;
    busy.unopenable = true;
    FakePort port(clock, {{path(B), busy}});
    ScopeState state;
    FakeWaits waits(clock, state, 0);
    FakePanel panel({{A, B, C}});

    QString message;
    try {
        runDeviceSearch(state, port, waits, panel);
    } catch (const SerialError &error) {
        message = QString::fromUtf8(error.what());
    }
    QCOMPARE(message, QStringLiteral("Could not open device ") + path(B));
    QCOMPARE(port.log, (QStringList{opened(A), closed(A)}));
}

QTEST_GUILESS_MAIN(TestDeviceSearch)
#include "tst_devicesearch.moc"
