// Finding the instrument and living without it: the search through
// strangers' silent ports, a listed port that cannot be opened (passed
// over, or alone), a port directory with nothing in it, and the one copy
// per session.

#include "RigTest.h"
#include "TracePicture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <csignal>

namespace {

// A silent port is listened to for about 2 s (201 polls 10 ms apart).
constexpr double kSilentPortS = 2.0;
// Long enough for several acquisition ticks.
constexpr int kWatchMs = 3000;

QStringList openAndClose(const WireRecord &record)
{
    return describe(only(record.events(), {WireEvent::Open, WireEvent::Close}));
}

double firstOpen(const WireRecord &record)
{
    const QList<WireEvent> opens = only(record.events(), {WireEvent::Open});
    return opens.isEmpty() ? -1.0 : opens.first().seconds;
}

} // namespace

class SearchTest : public RigTest {
    Q_OBJECT

private slots:
    void init() { setUpRig(); }
    void cleanup() { tearDownRig(); }

    void silentPortsBeforeTheInstrument();
    void unopenablePortFirst();
    void emptyPortDirectory();
    void oneCopyPerSession();

private:
    // Presses Device Search and waits until that search has ended with the
    // instrument found: a new open, then a whole send of the settings.
    bool searchAgainAndFind(FrontPanel &panel, VirtualInstrument &instrument);
};

bool SearchTest::searchAgainAndFind(FrontPanel &panel, VirtualInstrument &instrument)
{
    const qsizetype since = instrument.record().size();
    const int opens = instrument.record().count(WireEvent::Open);
    if (!panel.click(Control::DeviceSearch)) {
        m_why = QStringLiteral("xdotool could not click");
        return false;
    }
    if (!waitUntil([&] { return instrument.record().count(WireEvent::Open) > opens; }, kStartMs)) {
        m_why = QStringLiteral("the search did not open %1").arg(instrument.name());
        return false;
    }
    return waitForCommands(instrument, since, commandsPerSend(instrument.model()), kStartMs);
}

void SearchTest::silentPortsBeforeTheInstrument()
{
    // Names sort a, b, c: two strangers' devices first.
    VirtualInstrument *a = rig().addInstrument("a", {"--silent"});
    VirtualInstrument *b = rig().addInstrument("b", {"--silent"});
    VirtualInstrument *c = rig().addInstrument("c", {"--model", "3"});
    QVERIFY2(a && b && c, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*c);
    QVERIFY2(panel, why());

    // Found on the first pass: each stranger opened and closed once, and
    // never sent anything; the instrument's port stays open.
    QCOMPARE(openAndClose(a->record()), (QStringList{"OPEN", "CLOSE"}));
    QCOMPARE(openAndClose(b->record()), (QStringList{"OPEN", "CLOSE"}));
    QCOMPARE(openAndClose(c->record()), QStringList{"OPEN"});
    QCOMPARE(describe(only(a->record().events(),
                           {WireEvent::Command, WireEvent::Percent, WireEvent::Stray})),
             QStringList());
    QCOMPARE(describe(only(b->record().events(),
                           {WireEvent::Command, WireEvent::Percent, WireEvent::Stray})),
             QStringList());
    // In list order, each stranger listened to for its full time.
    const double ta = firstOpen(a->record());
    const double tb = firstOpen(b->record());
    const double tc = firstOpen(c->record());
    QVERIFY2(tb - ta >= kSilentPortS && tc - tb >= kSilentPortS,
             qPrintable(QStringLiteral("opens at %1, %2, %3 s").arg(ta).arg(tb).arg(tc)));
    QCOMPARE(panel->boxes().size(), 0);
    QVERIFY2(waitForChart(
                 *panel, [](const QImage &c) { return countPixels(c, isTraceBlue) > 0; },
                 QStringLiteral("a trace")),
             why());
}

void SearchTest::unopenablePortFirst()
{
    // A stale entry that sorts before the instrument and leads nowhere.
    const QString stale = QDir(rig().portDir()).filePath(QStringLiteral("0-gone"));
    QVERIFY(QFile::link(QDir(rig().workDir()).filePath(QStringLiteral("no-such-device")), stale));
    VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3"});
    QVERIFY2(instrument, qPrintable(rig().why()));

    // The search passes over it: no box, the instrument after it is found
    // and its sweeps are drawn.
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());
    QVERIFY2(chartKeepsChanging(*panel), why());
    QCOMPARE(mostBoxesOver(*panel, kWatchMs), 0);
    QCOMPARE(openAndClose(instrument->record()), QStringList{"OPEN"});

    // Alone, it ends the search only when the tries are spent: "Time out"
    // (no error icon), then the error of the port that could not be opened,
    // then the window; nothing more.
    QVERIFY(panel->requestClose());
    QVERIFY2(panel->process().waitForExit(kExitMs), "the program did not end");
    instrument->process().stop();
    QVERIFY2(!QFileInfo(instrument->portPath()).isSymLink(),
             "the instrument's link is still there");
    FrontPanel *alone = rig().startPanel();
    QVERIFY2(alone, qPrintable(rig().why()));
    QVERIFY2(waitUntil([&] { return !alone->boxes().isEmpty(); }, kStartMs), "no Time out box");
    QVERIFY(!alone->mainWindow());
    QCOMPARE(alone->boxes().size(), 1);
    QVERIFY2(alone->waitUntilDrawn(alone->boxes().first(), kPictureMs), "the box was not drawn");
    QVERIFY2(!alone->isErrorBox(alone->boxes().first()), "the Time out box shows an error icon");
    QVERIFY2(dismissBox(*alone), why());
    QVERIFY2(waitUntil([&] { return !alone->boxes().isEmpty(); }, kStartMs), "no error box");
    QVERIFY(!alone->mainWindow());
    QCOMPARE(alone->boxes().size(), 1);
    QVERIFY2(alone->waitUntilDrawn(alone->boxes().first(), kPictureMs), "the box was not drawn");
    QVERIFY2(alone->isErrorBox(alone->boxes().first()), "the second box is not an error box");
    QVERIFY2(dismissBox(*alone), why());
    QVERIFY2(alone->waitForMainWindow(kStartMs), "the window was not shown after the error");
    QCOMPARE(mostBoxesOver(*alone, kWatchMs), 0);
    QVERIFY(!alone->splashShown());
}

void SearchTest::emptyPortDirectory()
{
    FrontPanel *panel = rig().startPanel();
    QVERIFY2(panel, qPrintable(rig().why()));

    // Eleven empty passes, then "Time out" (no error icon) before the
    // window is shown.
    QVERIFY2(waitUntil([&] { return !panel->boxes().isEmpty(); }, kStartMs), "no Time out box");
    QVERIFY(!panel->mainWindow());
    QVERIFY2(panel->waitUntilDrawn(panel->boxes().first(), kPictureMs), "the box was not drawn");
    QVERIFY2(!panel->isErrorBox(panel->boxes().first()), "the Time out box shows an error icon");
    QVERIFY2(dismissBox(*panel), why());
    QVERIFY2(panel->waitForMainWindow(kStartMs), "the window was not shown after Time out");

    // No port open: the ticks have nothing to read, and no box follows.
    QCOMPARE(mostBoxesOver(*panel, kWatchMs), 0);

    // Still usable: an instrument plugged in now is found by a search.
    VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    QVERIFY2(searchAgainAndFind(*panel, *instrument), why());
    QVERIFY2(chartKeepsChanging(*panel), why());
    QCOMPARE(mostBoxesOver(*panel, kWatchMs), 0);
}

void SearchTest::oneCopyPerSession()
{
    VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *first = startAndFind(*instrument);
    QVERIFY2(first, why());

    // A second copy in the same session ends at once, quietly, without a
    // window and without touching the port.
    FrontPanel *second = rig().startPanel();
    QVERIFY2(second, qPrintable(rig().why()));
    bool showedWindow = false;
    QVERIFY2(waitUntil(
                 [&] {
                     showedWindow = showedWindow || !second->windows().isEmpty();
                     return !second->isRunning();
                 },
                 kExitMs),
             "the second copy did not end");
    QVERIFY(!showedWindow);
    QCOMPARE(second->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->process().exitCode(), 0);
    QCOMPARE(instrument->record().count(WireEvent::Open), 1);
    QVERIFY(first->isRunning());

    // The first copy dies without a word; a new start works at once.
    first->process().signal(SIGKILL);
    QVERIFY2(first->process().waitForExit(kExitMs), "the first copy did not die");
    QVERIFY2(waitUntil([&] { return instrument->record().count(WireEvent::Close) == 1; }, kExitMs),
             "the port was not closed by the copy's death");
    const qsizetype since = instrument->record().size();
    FrontPanel *third = rig().startPanel();
    QVERIFY2(third, qPrintable(rig().why()));
    QVERIFY2(third->waitForMainWindow(kStartMs), "the new copy did not show its window");
    QVERIFY2(waitForCommands(*instrument, since, 2, kStartMs), why());
    QCOMPARE(instrument->record().count(WireEvent::Open), 2);
    QVERIFY2(chartKeepsChanging(*third), why());
}

QTEST_GUILESS_MAIN(SearchTest)
#include "tst_e2e_search.moc"
