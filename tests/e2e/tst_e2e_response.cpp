// The frequency-response window driven by its keys against the virtual
// instrument with an RC low-pass between its generator and its input: the
// run's CSV read back and compared with the circuit's gain, a stop mid-run
// giving the panel's own settings back on the line, an unplug mid-run
// keeping the points measured without an error box.

#include "RigTest.h"

#include "response/ResponseCsv.h"
#include "response/ResponseCurve.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cmath>

namespace {

constexpr double kCornerHz = 1000;
// A whole default plan (31 Hz to 20 kHz, 10 a decade, 2 sweeps a point)
// takes seconds on an idle machine; the bound is for a loaded one.
constexpr int kRunMs = 240000;
constexpr int kMenuEntry = 5; // "Frequency response…" in the chart's menu
// The model's framing sends each settings command twice, after its prefix.
constexpr int kCopiesOfACommand = 2;

// The panel's own settings after its start: 1 ms/div, 1 kHz, 50 %, level 110, rising.
QByteArray panelsOwnCommand() { return settingsCommand('1', 1000, 50, 110, 'R'); }

double lowpassDb(double f) { return -10 * std::log10(1 + (f / kCornerHz) * (f / kCornerHz)); }

} // namespace

class ResponseTest : public RigTest {
    Q_OBJECT

private slots:
    void init() { setUpRig(); }
    void cleanup() { tearDownRig(); }

    void lowpassMatchesTheCircuit();
    void stopGivesThePanelItsSettingsBack();
    void unplugKeepsThePoints();

private:
    enum class Opening { Menu, Shortcut };
    // Starts the panel against a low-pass instrument and opens the window
    // from the chart's menu or by its shortcut.
    FrontPanel *openWindow(const QStringList &instrumentOptions, Opening opening);
    // The program's windows carry the application's name after their own
    // title on the screen: they are found by the start of it.
    std::optional<TopWindow> titled(FrontPanel &panel, const QString &title);
    std::optional<TopWindow> responseWindow(FrontPanel &panel);
    // Commands on the line after event since that are not the panel's own.
    int pointCommands(qsizetype since);
    // Waits until the panel's own command, every copy of it, follows the
    // run's points and ends the line's commands.
    bool waitForOwnSettings(qsizetype since, int timeoutMs);
    // Save CSV… from the window's keys into path; the points read back.
    std::optional<std::vector<response::ResponsePoint>> saveCsv(FrontPanel &panel,
                                                                const QString &path);
    // A click on the window's margin, so that the keys reach it whichever
    // window had the focus (a closed dialog leaves it nowhere in particular).
    bool pressInWindow(FrontPanel &panel, const QString &keys);
    bool saveFile(FrontPanel &panel, const QString &keys, const QString &title,
                  const QString &path);

    VirtualInstrument *m_instrument = nullptr;
};

FrontPanel *ResponseTest::openWindow(const QStringList &instrumentOptions, Opening opening)
{
    m_instrument = rig().addInstrument("scope", QStringList{"--model", "3"} + instrumentOptions);
    if (!m_instrument) {
        m_why = rig().why();
        return nullptr;
    }
    FrontPanel *panel = startAndFind(*m_instrument);
    if (!panel)
        return nullptr;
    const QPoint chart = panel->mainWindow()->geometry.topLeft() + placeOf(Control::Chart).center();
    if (opening == Opening::Menu) {
        if (!rig().input().click(chart, 3)
            || !waitUntil([&] { return !panel->boxes().isEmpty(); }, kPictureMs)) {
            m_why = QStringLiteral("no context menu");
            return nullptr;
        }
        for (int i = 0; i < kMenuEntry; ++i)
            rig().input().key(QStringLiteral("Down"));
        rig().input().key(QStringLiteral("Return"));
    } else {
        rig().input().click(chart);
        rig().input().key(QStringLiteral("ctrl+shift+f"));
    }
    if (!waitUntil([&] { return responseWindow(*panel).has_value(); }, kPictureMs)) {
        m_why = QStringLiteral("no frequency-response window");
        return nullptr;
    }
    panel->waitUntilDrawn(*responseWindow(*panel), kPictureMs);
    return panel;
}

std::optional<TopWindow> ResponseTest::titled(FrontPanel &panel, const QString &title)
{
    for (const TopWindow &w : panel.windows()) {
        if (w.title.startsWith(title))
            return w;
    }
    return std::nullopt;
}

std::optional<TopWindow> ResponseTest::responseWindow(FrontPanel &panel)
{
    return titled(panel, QStringLiteral("Frequency response"));
}

int ResponseTest::pointCommands(qsizetype since)
{
    int n = 0;
    for (const WireEvent &e : only(m_instrument->record().from(since), {WireEvent::Command}))
        n += e.bytes != panelsOwnCommand();
    return n;
}

bool ResponseTest::waitForOwnSettings(qsizetype since, int timeoutMs)
{
    return waitUntil(
        [&] {
            bool pointSeen = false;
            int ownAfterPoints = 0;
            for (const WireEvent &e :
                 only(m_instrument->record().from(since), {WireEvent::Command})) {
                if (e.bytes != panelsOwnCommand()) {
                    pointSeen = true;
                    ownAfterPoints = 0;
                } else if (pointSeen) {
                    ++ownAfterPoints;
                }
            }
            return ownAfterPoints >= kCopiesOfACommand;
        },
        timeoutMs);
}

bool ResponseTest::pressInWindow(FrontPanel &panel, const QString &keys)
{
    const std::optional<TopWindow> w = responseWindow(panel);
    return w && rig().input().click(w->geometry.topLeft() + QPoint(4, 4))
           && rig().input().key(keys);
}

bool ResponseTest::saveFile(FrontPanel &panel, const QString &keys, const QString &title,
                            const QString &path)
{
    if (!pressInWindow(panel, keys)) {
        m_why = QStringLiteral("no frequency-response window to press %1 in").arg(keys);
        return false;
    }
    const auto dialog = [&] { return titled(panel, title).has_value(); };
    if (!waitUntil(dialog, kPictureMs)) {
        QStringList shown;
        for (const TopWindow &w : panel.windows())
            shown << w.title;
        m_why = QStringLiteral("no dialog \"%1\" (windows: %2)")
                    .arg(title, shown.join(QStringLiteral(", ")));
        return false;
    }
    // The dialog's name field has the focus: the whole path replaces it. A
    // dialog can be on the screen before its field takes keys (a slow build,
    // a loaded machine): while it stays, the path is typed again.
    const auto written = [&] { return QFile::exists(path) && !dialog(); };
    for (int attempt = 0; attempt < 3 && dialog() && !written(); ++attempt) {
        rig().input().key(QStringLiteral("ctrl+a"));
        rig().input().type(path);
        rig().input().key(QStringLiteral("Return"));
        waitUntil(written, kPictureMs / 3);
    }
    if (!waitUntil(written, kPictureMs)) {
        m_why = QStringLiteral("%1 was not written").arg(path);
        return false;
    }
    return true;
}

std::optional<std::vector<response::ResponsePoint>>
ResponseTest::saveCsv(FrontPanel &panel, const QString &path)
{
    if (!saveFile(panel, QStringLiteral("alt+s"), QStringLiteral("Save response as CSV"), path))
        return std::nullopt;
    // The file is replaced whole: once it is there it reads complete.
    const response::CsvRead read = response::readResponseCsv(path);
    if (!read.ok()) {
        m_why = QString::fromStdString(read.error);
        return std::nullopt;
    }
    return read.points;
}

void ResponseTest::lowpassMatchesTheCircuit()
{
    FrontPanel *panel = openWindow({"--circuit", "lowpass:1000"}, Opening::Menu);
    QVERIFY2(panel, why());
    const qsizetype since = m_instrument->record().size();
    QVERIFY(pressInWindow(*panel, QStringLiteral("alt+r")));
    QVERIFY2(waitForOwnSettings(since, kRunMs), "the run did not end with the panel's settings");

    const QString png = QDir(rig().workDir()).filePath(QStringLiteral("response-lowpass.png"));
    QVERIFY2(saveFile(*panel, QStringLiteral("alt+p"), QStringLiteral("Save plot as PNG"), png),
             why());
    const auto points =
        saveCsv(*panel, QDir(rig().workDir()).filePath(QStringLiteral("lowpass.csv")));
    QVERIFY2(points, why());
    QVERIFY(points->size() >= 25);
    QCOMPARE(points->front().setFrequencyHz, 31);

    int compared = 0;
    QStringList off;
    for (const response::ResponsePoint &p : *points) {
        QVERIFY2(!p.has(response::kNoSweep), qPrintable(QString::number(p.setFrequencyHz)));
        const double theory = lowpassDb(p.setFrequencyHz);
        if (theory < -30 || p.has(response::kUpperBound))
            continue;
        QVERIFY(p.gainDb && p.uncertaintyDb);
        ++compared;
        if (std::abs(*p.gainDb - theory) > 0.5)
            off << QStringLiteral("%1 Hz: %2 dB, theory %3 dB")
                       .arg(p.setFrequencyHz)
                       .arg(*p.gainDb)
                       .arg(theory);
    }
    QVERIFY(compared >= 20);
    QVERIFY2(off.isEmpty(), qPrintable(off.join(QStringLiteral("; "))));
    const std::vector<response::Corner> corners = response::corners(*points);
    QCOMPARE(corners.size(), std::size_t(1));
    QVERIFY(corners.front().falling);
    QVERIFY2(std::abs(corners.front().frequencyHz / kCornerHz - 1) <= 0.03,
             qPrintable(QString::number(corners.front().frequencyHz)));
    qInfo("pictures in %s",
          qPrintable(rig().keepArtifacts(QStringLiteral("response-lowpassMatchesTheCircuit"))));
}

void ResponseTest::stopGivesThePanelItsSettingsBack()
{
    FrontPanel *panel = openWindow({"--circuit", "lowpass:1000"}, Opening::Shortcut);
    QVERIFY2(panel, why());
    const qsizetype since = m_instrument->record().size();
    QVERIFY(pressInWindow(*panel, QStringLiteral("alt+r")));
    QVERIFY2(waitUntil([&] { return pointCommands(since) >= 3 * kCopiesOfACommand; }, kRunMs),
             "the run's points did not reach the line");
    QVERIFY(pressInWindow(*panel, QStringLiteral("alt+t")));
    QVERIFY2(waitForOwnSettings(since, kWireMs), "Stop did not send the panel's settings");
    // Stopped early: far fewer points than the plan's, then nothing more.
    const int points = pointCommands(since);
    QVERIFY(points < 28 * kCopiesOfACommand);
    QVERIFY2(staysQuiet(*m_instrument, m_instrument->record().size(), 1500), why());
    QCOMPARE(pointCommands(since), points);
}

void ResponseTest::unplugKeepsThePoints()
{
    FrontPanel *panel = openWindow({"--circuit", "lowpass:1000"}, Opening::Menu);
    QVERIFY2(panel, why());
    const qsizetype since = m_instrument->record().size();
    QVERIFY(pressInWindow(*panel, QStringLiteral("alt+r")));
    // Five points applied: at least four measured.
    QVERIFY2(waitUntil([&] { return pointCommands(since) >= 5 * kCopiesOfACommand; }, kRunMs),
             "the run's points did not reach the line");
    m_instrument->process().stop();
    const auto points =
        saveCsv(*panel, QDir(rig().workDir()).filePath(QStringLiteral("unplugged.csv")));
    QVERIFY2(points, why());
    QVERIFY2(points->size() >= 4, qPrintable(QString::number(points->size())));
    for (const response::ResponsePoint &p : *points)
        QVERIFY(p.gainDb);
    QVERIFY(panel->isRunning());
    // The panel says it as after any unplug: no error box beside the window.
    for (const TopWindow &w : panel->boxes())
        QVERIFY2(w.title.startsWith(QStringLiteral("Frequency response")), qPrintable(w.title));
}

QTEST_GUILESS_MAIN(ResponseTest)
#include "tst_e2e_response.moc"
