// The connection as a user meets it: the instrument unplugged in mid-stream
// and plugged in again (the last sweep turns grey, the toggle stops, no box;
// then the same port is found again without a hand and sweeps stream on),
// and a search that finds nothing, after which neither the ticks nor the
// close put up a box.

#include "ProcStat.h"
#include "RigTest.h"
#include "TracePicture.h"

#include <QTest>

namespace {

constexpr int kWatchMs = 3000;
// An idle program uses next to nothing; one that polls in a busy loop uses
// all the processor it gets.
constexpr double kIdleShare = 0.3;

// The grey of a sweep whose line went away: a little bluer than the greys
// of the grid, the axes and the labels.
bool isStaleGrey(QRgb pixel)
{
    const int r = qRed(pixel);
    const int g = qGreen(pixel);
    const int b = qBlue(pixel);
    return std::abs(r - 150) <= 12 && std::abs(g - 150) <= 12 && b - r >= 5 && b - r <= 20;
}

} // namespace

class ConnectionTest : public RigTest {
    Q_OBJECT

private slots:
    void init() { setUpRig(); }
    void cleanup() { tearDownRig(); }

    void unplugAndPlugBackInMidStream();
    void noBoxAfterTimeOutNorAtClose();

private:
    QImage toggleLook(FrontPanel &panel) { return panel.grab(placeOf(Control::Toggle)); }
};

void ConnectionTest::unplugAndPlugBackInMidStream()
{
    VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());
    QVERIFY2(chartKeepsChanging(*panel), why());
    const QImage running = toggleLook(*panel);

    // Unplugged: the instrument ends and its link goes.
    instrument->process().stop();
    QVERIFY2(waitForChart(
                 *panel,
                 [](const QImage &c) {
                     return countPixels(c, isTraceBlue) == 0 && countPixels(c, isStaleGrey) > 50;
                 },
                 QStringLiteral("the last sweep in grey")),
             why());
    const QImage away = toggleLook(*panel);
    const double change = differingFraction(running, away);
    if (change < kToggleLookChange) {
        rig().keepPicture(running, QStringLiteral("toggle-running"));
        rig().keepPicture(away, QStringLiteral("toggle-away"));
    }
    QVERIFY2(change >= kToggleLookChange,
             qPrintable(QStringLiteral("the toggle still runs (%1)").arg(change)));
    // No box, and the port is watched for without keeping the processor busy.
    QCOMPARE(mostBoxesOver(*panel, kWatchMs), 0);
    const double share = cpuShareOver(panel->process().pid(), kWatchMs);
    QVERIFY2(share >= 0 && share < kIdleShare,
             qPrintable(QStringLiteral("CPU share %1").arg(share)));

    // Plugged in again under the same name: found without a hand, the
    // settings go out, sweeps stream in blue, the toggle runs again.
    const qsizetype since = instrument->record().size();
    VirtualInstrument *back = rig().addInstrument("scope", {"--model", "3"});
    QVERIFY2(back, qPrintable(rig().why()));
    QVERIFY2(waitForCommands(*back, since, commandsPerSend(back->model()), kStartMs), why());
    QVERIFY2(chartKeepsChanging(*panel), why());
    QVERIFY2(waitUntil(
                 [&] { return differingFraction(running, toggleLook(*panel)) < kToggleLookChange; },
                 kPictureMs),
             "the toggle did not run again");
    QCOMPARE(panel->boxes().size(), 0);
}

void ConnectionTest::noBoxAfterTimeOutNorAtClose()
{
    FrontPanel *panel = rig().startPanel();
    QVERIFY2(panel, qPrintable(rig().why()));
    // The empty port directory: "Time out" once, then the window.
    QVERIFY2(waitUntil([&] { return !panel->boxes().isEmpty(); }, kStartMs), "no Time out box");
    QVERIFY2(panel->waitUntilDrawn(panel->boxes().first(), kPictureMs), "the box was not drawn");
    QVERIFY2(!panel->isErrorBox(panel->boxes().first()), "the Time out box shows an error icon");
    QVERIFY2(dismissBox(*panel), why());
    QVERIFY2(panel->waitForMainWindow(kStartMs), "the window was not shown after Time out");

    // With no port open the ticks have nothing to read: no box follows.
    QCOMPARE(mostBoxesOver(*panel, kWatchMs), 0);

    // Closed: it ends without a box on the way.
    QVERIFY(panel->requestClose());
    bool boxShown = false;
    QVERIFY2(waitUntil(
                 [&] {
                     boxShown = boxShown || !panel->boxes().isEmpty();
                     return !panel->isRunning();
                 },
                 kExitMs),
             "the program did not end");
    QVERIFY(!boxShown);
    QCOMPARE(panel->process().exitCode(), 0);
}

QTEST_GUILESS_MAIN(ConnectionTest)
#include "tst_e2e_connection.moc"
