// The analysis window of the real program against the virtual instrument:
// opened from the chart's context menu, frozen while the panel runs on,
// its cursors dragged onto two edges one period of the generator apart
// (1000 Hz: ΔT 1.000 ms within a sample spacing, read from the clipboard),
// and the spectrum's peak at the generator's frequency within one bin; and
// what a user reads there at 100 us/div, 1 ms/div and 10 ms/div: the
// generator's frequency from the whole record, "—" with the panel's words
// while the generator lies above fs/2, edges said to lie within a sample.
// Its pictures are kept among the artefacts, passed or failed.

#include "AnalysisPicture.h"
#include "RigTest.h"
#include "TracePicture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <optional>

namespace {

constexpr double kPeriodMs = 1.0;         // the generator's 1000 Hz
constexpr double kSpacingMs = 20.0 / 500; // 1 ms/div: 500 samples over 20 ms
constexpr double kBinHz = 1000 / 20.0;    // one sweep of 20 ms
constexpr int kSteadyMs = 1500;           // a frozen view stays the same this long
constexpr int kZoomNotches = 7;           // 20 ms to about 4 ms
constexpr int kClipboardMs = 5000;

// The value of a readout line "<name> <number> <prefix><unit>" in units
// without prefix; nullopt when the line is missing or reads "—".
std::optional<double> readValue(const QString &text, const QString &name)
{
    const QRegularExpression line(
        QStringLiteral("^%1 (-?[0-9.]+) (μ|m|k)?(s|Hz|V)\\b").arg(QRegularExpression::escape(name)),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const double scale = m.captured(2) == QStringLiteral("μ") ? 1e-6
        : m.captured(2) == QStringLiteral("m")                ? 1e-3
        : m.captured(2) == QStringLiteral("k")                ? 1e3
                                                              : 1;
    return m.captured(1).toDouble() * scale;
}

} // namespace

class AnalysisTest : public RigTest {
    Q_OBJECT

private slots:
    void init() { setUpRig(); }
    void cleanup() { tearDownRig(); }

    void cursorsAndSpectrumOfTheGenerator();
    void readingsAtTheTimeBases();
    void oneRowPerSweep();

private:
    // Opens the analysis window from the chart's context menu (its fourth
    // entry); false with why() set when it did not come.
    bool openAnalysis(FrontPanel &panel);
    std::optional<TopWindow> analysisWindow(FrontPanel &panel);
    QImage grabAnalysis(FrontPanel &panel);
    // Presses Ctrl+C in the analysis window and waits for a readout that
    // passes the test; the text, empty when none came.
    QString copyReadout(const std::function<bool(const QString &)> &test);
    // Presses Ctrl+C again and again until the readout passes the test (the
    // window follows the sweeps as they come); the text, empty when none did.
    QString followReadout(const std::function<bool(const QString &)> &test);
    // Waits until the analysis window's plot stays the same for a while.
    bool analysisHolds(FrontPanel &panel);
    bool dragIn(FrontPanel &panel, QPoint from, QPoint to);
    QString m_lastReadout;
};

std::optional<TopWindow> AnalysisTest::analysisWindow(FrontPanel &panel)
{
    for (const TopWindow &w : panel.windows()) {
        if (w.title.startsWith(QStringLiteral("Analysis")))
            return w;
    }
    return std::nullopt;
}

QImage AnalysisTest::grabAnalysis(FrontPanel &panel)
{
    const std::optional<TopWindow> w = analysisWindow(panel);
    return w ? rig().x().grab(w->geometry) : QImage();
}

QString AnalysisTest::copyReadout(const std::function<bool(const QString &)> &test)
{
    if (!rig().input().key(QStringLiteral("ctrl+c")))
        return {};
    QString text;
    waitUntil(
        [&] {
            text = rig().x().clipboardText(kClipboardMs);
            return test(text);
        },
        kWireMs);
    m_lastReadout = text;
    return test(text) ? text : QString();
}

QString AnalysisTest::followReadout(const std::function<bool(const QString &)> &test)
{
    constexpr int kOneCopyMs = 1000;
    QString text;
    const bool passed = waitUntil(
        [&] {
            if (!rig().input().key(QStringLiteral("ctrl+c")))
                return false;
            text = rig().x().clipboardText(kOneCopyMs);
            return test(text);
        },
        kPictureMs);
    m_lastReadout = text;
    return passed ? text : QString();
}

bool AnalysisTest::analysisHolds(FrontPanel &panel)
{
    QImage last = grabAnalysis(panel);
    QElapsedTimer unchanged;
    unchanged.start();
    return waitUntil(
        [&] {
            const QImage now = grabAnalysis(panel);
            if (now.isNull() || now != last) {
                last = now;
                unchanged.restart();
            }
            return unchanged.elapsed() >= kSteadyMs;
        },
        kPictureMs);
}

bool AnalysisTest::dragIn(FrontPanel &panel, QPoint from, QPoint to)
{
    const std::optional<TopWindow> w = analysisWindow(panel);
    return w && rig().input().drag(w->geometry.topLeft() + from, w->geometry.topLeft() + to);
}

bool AnalysisTest::openAnalysis(FrontPanel &panel)
{
    const QPoint chart = panel.mainWindow()->geometry.topLeft() + placeOf(Control::Chart).center();
    if (!rig().input().click(chart, 3)
        || !waitUntil([&] { return !panel.boxes().isEmpty(); }, kPictureMs))
        return false;
    for (const char *key : {"Down", "Down", "Down", "Down", "Return"}) {
        if (!rig().input().key(QString::fromLatin1(key)))
            return false;
    }
    return waitUntil([&] { return analysisWindow(panel).has_value(); }, kPictureMs);
}

void AnalysisTest::readingsAtTheTimeBases()
{
    struct Case {
        Control timeBase;
        char code; // of a model 3
        quint32 generatorHz;
        const char *frequency; // the frequency line's text, or "" for a number
        const char *rise;      // the rise line's text
        double binHz;          // of the whole record (500 samples)
    };
    const Case cases[] = {
        {Control::Time100us, '0', 1000, "", "< one sample (20.00 μs)", 100},
        {Control::Time100us, '0', 45000, "— (generator above fs/2)", "< one sample (20.00 μs)",
         100},
        {Control::Time1ms, '1', 1000, "", "< one sample (40.00 μs)", 50},
        {Control::Time10ms, '4', 50, "", "< one sample (400.0 μs)", 5},
    };
    VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());
    QVERIFY2(openAnalysis(*panel), "no analysis window");

    for (const Case &c : cases) {
        const QString label =
            QStringLiteral("code %1, %2 Hz").arg(QLatin1Char(c.code)).arg(c.generatorHz);
        const qsizetype since = instrument->record().size();
        QVERIFY(panel->click(c.timeBase));
        QVERIFY(panel->enter(Control::Frequency, int(c.generatorHz)));
        QVERIFY(panel->click(Control::WaveBtn));
        QVERIFY(panel->rest());
        QVERIFY2(waitForSent(*instrument, since, {c.code, c.generatorHz, 50, 110, 110, 'R'}),
                 why());
        // The analysis window takes the keys again: a click on its tab bar.
        const std::optional<TopWindow> window = analysisWindow(*panel);
        QVERIFY(window);
        QVERIFY(rig().input().click(window->geometry.topLeft() + QPoint(24, 18)));
        const QString text = followReadout([&](const QString &t) {
            const QRegularExpression rise(
                QStringLiteral("^rise %1$")
                    .arg(QRegularExpression::escape(QString::fromUtf8(c.rise))),
                QRegularExpression::MultilineOption);
            if (!t.contains(rise))
                return false;
            if (*c.frequency)
                return t.contains(QStringLiteral("\nfrequency ") + QString::fromUtf8(c.frequency)
                                  + QLatin1Char('\n'));
            const std::optional<double> f = readValue(t, QStringLiteral("frequency"));
            return f && std::abs(*f - c.generatorHz) < 0.01 * c.generatorHz;
        });
        QVERIFY2(!text.isEmpty(), qPrintable(label + QStringLiteral(":\n") + m_lastReadout));
        const std::optional<double> peak = readValue(text, QStringLiteral("peak"));
        QVERIFY2(peak, qPrintable(text));
        if (*c.frequency) {
            // The line is an alias, and the readout says so.
            QVERIFY2(text.contains(QRegularExpression(QStringLiteral("^peak .*\\(generator above "
                                                                     "fs/2\\)$"),
                                                      QRegularExpression::MultilineOption)),
                     qPrintable(text));
        } else {
            QVERIFY2(std::abs(*peak - c.generatorHz) <= c.binHz, qPrintable(text));
        }
        rig().keepPicture(
            grabAnalysis(*panel),
            QStringLiteral("analysis-%1-%2").arg(QLatin1Char(c.code)).arg(c.generatorHz));
    }
    qInfo("pictures in %s",
          qPrintable(rig().keepArtifacts(QStringLiteral("analysis-readingsAtTheTimeBases"))));
}

// At 100 us/div the panel draws each sweep in windows; the log still gets
// one row per sweep the instrument sent, each of the whole record: never
// more rows a second than whole frames fit through the line, and every row
// reads the generator's 1 kHz.
void AnalysisTest::oneRowPerSweep()
{
    // 230400 baud, 8N1: 23,040 bytes a second; a frame is 500 samples and more.
    constexpr double kFramesPerSecondAtMost = 23040.0 / 500;
    constexpr int kRows = 100;
    VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());
    const qsizetype since = instrument->record().size();
    QVERIFY(panel->click(Control::Time100us));
    QVERIFY(panel->enter(Control::Frequency, 1000));
    QVERIFY(panel->click(Control::WaveBtn));
    QVERIFY(panel->rest());
    QVERIFY2(waitForSent(*instrument, since, {'0', 1000, 50, 110, 110, 'R'}), why());
    QVERIFY2(openAnalysis(*panel), "no analysis window");

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rows.csv"));
    const int windowsBefore = int(panel->windows().size());
    QVERIFY(rig().input().key(QStringLiteral("alt+l")));
    QVERIFY2(waitUntil([&] { return int(panel->windows().size()) > windowsBefore; }, kPictureMs),
             "no save dialog");
    // A dialog can be on the screen before its name field takes keys (a
    // slow build, a loaded machine): while it stays, the path is typed again.
    const auto dialogShown = [&] { return int(panel->windows().size()) > windowsBefore; };
    for (int attempt = 0; attempt < 3 && dialogShown(); ++attempt) {
        QVERIFY(rig().input().key(QStringLiteral("ctrl+a")));
        QVERIFY(rig().input().type(path));
        QVERIFY(rig().input().key(QStringLiteral("Return")));
        waitUntil([&] { return !dialogShown(); }, kPictureMs / 3);
    }
    QVERIFY2(waitUntil([&] { return QFileInfo(path).size() > 200; }, kPictureMs),
             "the log did not start");
    QElapsedTimer logging;
    logging.start();
    const auto rowsLogged = [&] {
        QFile log(path);
        return log.open(QIODevice::ReadOnly) ? log.readAll().count('\n') - 1 : 0;
    };
    QVERIFY2(waitUntil([&] { return rowsLogged() >= kRows; }, kPictureMs),
             qPrintable(QStringLiteral("%1 rows").arg(rowsLogged())));
    const std::optional<TopWindow> window = analysisWindow(*panel);
    QVERIFY(window);
    QVERIFY(rig().input().click(window->geometry.topLeft() + QPoint(24, 18)));
    QVERIFY(rig().input().key(QStringLiteral("alt+l"))); // stops it
    const qint64 elapsedMs = logging.elapsed();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    lines.removeAll(QByteArray());
    QVERIFY(lines.size() > 10);
    const qsizetype rows = lines.size() - 1;
    // The rows of the logging time, with a second's grace for the start and stop.
    QVERIFY2(rows <= kFramesPerSecondAtMost * (elapsedMs + 1000) / 1000.0,
             qPrintable(QStringLiteral("%1 rows in %2 ms").arg(rows).arg(elapsedMs)));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const double hz = lines.at(i).split(',').at(1).toDouble();
        QVERIFY2(std::abs(hz - 1000) < 10, lines.at(i).constData());
    }
}

void AnalysisTest::cursorsAndSpectrumOfTheGenerator()
{
    VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());
    QVERIFY2(waitForChart(
                 *panel, [](const QImage &c) { return traceShape(c).edgeCrossings >= 30; },
                 QStringLiteral("the generator's wave")),
             why());

    QVERIFY2(openAnalysis(*panel), "no analysis window");
    QImage picture;
    QRect plot;
    QVERIFY2(waitUntil(
                 [&] {
                     picture = grabAnalysis(*panel);
                     plot = plotFrame(picture);
                     return plot.isValid() && traceCrossings(picture, plot).size() >= 30;
                 },
                 kPictureMs),
             "the analysis window shows no trace");
    rig().keepPicture(picture, QStringLiteral("analysis-opened"));

    // Freeze: the window holds its sweep, the panel runs on.
    QVERIFY(rig().input().key(QStringLiteral("alt+f")));
    QVERIFY2(analysisHolds(*panel), "the frozen window kept changing");
    QVERIFY2(chartKeepsChanging(*panel), why());

    // The cursors where they start, and the plot's scale from them.
    QString text = copyReadout(
        [](const QString &t) { return readValue(t, QStringLiteral("ΔT")).has_value(); });
    QVERIFY2(!text.isEmpty(), qPrintable(m_lastReadout));
    picture = grabAnalysis(*panel);
    plot = plotFrame(picture);
    QList<int> cursors = timeCursorColumns(picture, plot);
    QCOMPARE(cursors.size(), 2);
    double msPerPixel = *readValue(text, QStringLiteral("ΔT")) * 1000 / (cursors[1] - cursors[0]);
    const int dragRow = plot.center().y();

    // B by hand to about a period after A, then the wheel zooms in there.
    const int near = cursors[0] + qRound(kPeriodMs / msPerPixel);
    QVERIFY(dragIn(*panel, {cursors[1], dragRow}, {near, dragRow}));
    text = copyReadout([](const QString &t) {
        const std::optional<double> deltaT = readValue(t, QStringLiteral("ΔT"));
        return deltaT && std::abs(*deltaT * 1000 - kPeriodMs) < 0.2;
    });
    QVERIFY2(!text.isEmpty(), qPrintable(m_lastReadout));
    const std::optional<TopWindow> window = analysisWindow(*panel);
    QVERIFY(window);
    for (int i = 0; i < kZoomNotches; ++i)
        QVERIFY(
            rig().input().click(window->geometry.topLeft() + QPoint(cursors[0] + 10, dragRow), 4));
    QVERIFY2(waitUntil(
                 [&] {
                     picture = grabAnalysis(*panel);
                     cursors = timeCursorColumns(picture, plot);
                     return cursors.size() == 2 && cursors[1] - cursors[0] > 100;
                 },
                 kPictureMs),
             "the wheel did not zoom in");
    msPerPixel = *readValue(text, QStringLiteral("ΔT")) * 1000 / (cursors[1] - cursors[0]);

    // Onto two edges of the same kind, one period apart.
    int row = -1;
    const QList<double> edges = traceCrossings(picture, plot, &row);
    std::optional<int> first;
    for (int i = 0; i + 2 < edges.size() && !first; ++i) {
        const double apart = (edges[i + 2] - edges[i]) * msPerPixel;
        if (edges[i] > plot.left() + 10 && std::abs(apart - kPeriodMs) < 0.2)
            first = i;
    }
    if (!first)
        rig().keepPicture(picture, QStringLiteral("analysis-no-edges"));
    QVERIFY2(first.has_value(),
             qPrintable(QStringLiteral("%1 crossings on row %2").arg(edges.size()).arg(row)));
    const int a = qRound(edges[*first]);
    const int b = qRound(edges[*first + 2]);
    QVERIFY(dragIn(*panel, {cursors[1], dragRow}, {b, dragRow}));
    QVERIFY(dragIn(*panel, {cursors[0], dragRow}, {a, dragRow}));
    QVERIFY2(waitUntil(
                 [&] {
                     picture = grabAnalysis(*panel);
                     return timeCursorColumns(picture, plot) == QList<int>{a, b};
                 },
                 kPictureMs),
             "the cursors did not follow the drags");
    rig().keepPicture(picture, QStringLiteral("analysis-cursors"));

    text = copyReadout([&](const QString &t) {
        const std::optional<double> deltaT = readValue(t, QStringLiteral("ΔT"));
        return deltaT && std::abs(*deltaT * 1000 - (b - a) * msPerPixel) < 2 * msPerPixel;
    });
    QVERIFY2(!text.isEmpty(), qPrintable(m_lastReadout));
    const double deltaT = *readValue(text, QStringLiteral("ΔT")) * 1000;
    QVERIFY2(std::abs(deltaT - kPeriodMs) <= kSpacingMs, qPrintable(text));
    const double inverse = *readValue(text, QStringLiteral("1/ΔT"));
    QVERIFY2(std::abs(inverse * deltaT / 1000 - 1) < 0.001, qPrintable(text));

    // The spectrum: its peak at the generator's frequency, ringed.
    QVERIFY(rig().input().key(QStringLiteral("alt+s")));
    QVERIFY2(waitUntil(
                 [&] {
                     picture = grabAnalysis(*panel);
                     return countPixels(picture, isMarkerRed) > 10
                         && countPixels(picture, isAnalysisTrace) > 100;
                 },
                 kPictureMs),
             "no spectrum with a marked peak");
    rig().keepPicture(picture, QStringLiteral("analysis-spectrum"));
    text = copyReadout(
        [](const QString &t) { return readValue(t, QStringLiteral("peak")).has_value(); });
    QVERIFY2(!text.isEmpty(), qPrintable(m_lastReadout));
    QVERIFY2(std::abs(*readValue(text, QStringLiteral("peak")) - 1000) <= kBinHz, qPrintable(text));

    // Following again: the window changes with the panel's sweeps.
    QVERIFY(rig().input().key(QStringLiteral("alt+f")));
    QVERIFY(rig().input().key(QStringLiteral("alt+t")));
    const QImage held = grabAnalysis(*panel);
    QVERIFY2(waitUntil([&] { return grabAnalysis(*panel) != held; }, kPictureMs),
             "the window did not follow again");
    rig().keepPicture(panel->grab(), QStringLiteral("panel"));
    rig().keepPicture(grabAnalysis(*panel), QStringLiteral("analysis-following"));
    qInfo("pictures in %s",
          qPrintable(
              rig().keepArtifacts(QStringLiteral("analysis-cursorsAndSpectrumOfTheGenerator"))));

    // Closing the panel ends the program, the analysis window open or not.
    QVERIFY(panel->requestClose());
    QVERIFY2(waitUntil([&] { return !panel->isRunning(); }, kExitMs),
             "the program went on without its panel");
}

QTEST_GUILESS_MAIN(AnalysisTest)
#include "tst_e2e_analysis.moc"
