// The trigger picture of the real program against the virtual instrument:
// with "Keep running on trigger" (Normal) each triggered sweep stands still,
// its trigger at a fixed place of the time axis with its one marker on the
// rising edge there, while acquisition runs on; the mode selector's three
// modes put no byte of their own on the line, a typed level sends its own
// byte, Normal draws no untriggered sweep and Auto draws them and says so,
// and Single holds the next triggered one, the state line saying each;
// unticking the mode while triggered sweeps run holds a sweep with one
// marker; a sweep held at 1 ms/div keeps its true times when a faster time
// base is clicked.

#include "RigTest.h"
#include "TracePicture.h"

#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

// Well inside the square wave's span (about 0.2 V to 4.8 V): every sweep
// crosses it.
constexpr int kLevelInTheWave = 25;
// Above the wave and within the 10 V range: no sweep triggers.
constexpr int kLevelAboveTheWave = 75;
constexpr int kTimeDivisions = 20;
// Sweeps in a row that must each show the trigger standing still.
constexpr int kSteadySweeps = 5;
// How far the marker's centre may lie from its place on the time axis.
constexpr double kMarkerSlackPixels = 2.0;
// A held sweep stays the same picture for this long; a running one changes
// with every sweep (a few times a second).
constexpr int kHeldMs = 2000;
// Held sweeps looked at after unticking the mode, each from a run of
// triggered sweeps.
constexpr int kUntickRounds = 3;

// The chart's note (a line of text at the plot's top left) is dark orange;
// its text's inner pixels keep that colour.
bool isNoteOrange(QRgb p)
{
    return std::abs(qRed(p) - 176) <= 24 && std::abs(qGreen(p) - 80) <= 24 && qBlue(p) <= 40;
}

// The width in pixels of the note's text; 0 without a note. "Triggered" is
// short, the "Auto: ..." and "held sweep, ..." notes are long.
int noteWidth(const QImage &chart)
{
    int left = chart.width();
    int right = -1;
    for (int y = 0; y < chart.height(); ++y) {
        for (int x = 0; x < chart.width(); ++x) {
            if (isNoteOrange(chart.pixel(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return right < 0 ? 0 : right - left + 1;
}
constexpr int kShortNoteMax = 120;
constexpr int kLongNoteMin = 160;

// The state line's text is right-aligned and dark: its width in pixels
// tells its words apart ("Auto" is short, "Triggered" middling, "Waiting
// for trigger" long).
int stateTextWidth(const QImage &line)
{
    int left = line.width();
    int right = -1;
    for (int y = 0; y < line.height(); ++y) {
        for (int x = 0; x < line.width(); ++x) {
            if (qGray(line.pixel(x, y)) < 100) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return right < 0 ? 0 : right - left + 1;
}
enum class StateWords { Auto, Triggered, Waiting };
bool saysState(const QImage &line, StateWords words)
{
    const int width = stateTextWidth(line);
    switch (words) {
    case StateWords::Auto:
        return width > 15 && width < 40;
    case StateWords::Triggered:
        return width >= 53 && width < 62;
    case StateWords::Waiting:
        return width >= 100 && width < 112;
    }
    return false;
}
// The selector's entries in order.
constexpr int kModeNormal = 1;
// A level within the square wave, typed, and its byte on the line.
const QString kTypedLevel = QStringLiteral("2.5");
constexpr int kTypedByte = 25;
// Above the wave, within the 10 V range.
const QString kTypedAbove = QStringLiteral("7.5");
constexpr int kTypedAboveByte = 75;
// A commands-free while for the mode changes: more than two ticks.
constexpr int kQuietMs = 800;

} // namespace

class TriggerTest : public RigTest {
    Q_OBJECT

private slots:
    void init() { setUpRig(); }
    void cleanup() { tearDownRig(); }

    void triggeredSweepsStandStill_data();
    void triggeredSweepsStandStill();
    void oneMarkerAfterUnticking();
    void heldSweepKeepsItsTimes();
    void modesFromTheSelector();

private:
    // Waits until the state line says these words.
    bool waitForState(FrontPanel &panel, StateWords words, const QString &what);
    // A picture of the chart that two grabs in a row agree on: no repaint
    // under way. Null when none came within the bound.
    QImage settledChart(FrontPanel &panel);
    // Waits until the toggle shows "stopped" and the chart holds a sweep
    // with a marker; the held picture goes to held.
    bool waitForHeldSweep(FrontPanel &panel, const QImage &runningLook, QImage &held);
    // Why the picture does not show a triggered sweep standing still with
    // its trigger at pretrigger of the time axis; empty when it does.
    static QString notStandingStill(const QImage &chart, double pretrigger);
};

QImage TriggerTest::settledChart(FrontPanel &panel)
{
    QImage previous;
    QImage settled;
    waitUntil(
        [&] {
            const QImage now = panel.grab(placeOf(Control::Chart));
            if (!now.isNull() && now == previous)
                settled = now;
            previous = now;
            return !settled.isNull();
        },
        kPictureMs);
    return settled;
}

bool TriggerTest::waitForHeldSweep(FrontPanel &panel, const QImage &runningLook, QImage &held)
{
    const bool stopped = waitUntil(
        [&] { return differingFraction(runningLook, toggleLook(panel)) >= kToggleLookChange; },
        kPictureMs);
    if (!stopped) {
        m_why = QStringLiteral("the toggle did not change to stopped");
        return false;
    }
    held = settledChart(panel);
    if (markerBlobs(held).isEmpty()) {
        rig().keepPicture(held, QStringLiteral("held-without-marker"));
        m_why = QStringLiteral("the held sweep has no marker");
        return false;
    }
    return true;
}

QString TriggerTest::notStandingStill(const QImage &chart, double pretrigger)
{
    const TimeGrid grid = timeGrid(chart);
    if (grid.axis < 0 || grid.division <= 0)
        return QStringLiteral("no time axis found");
    const double place = grid.axis + pretrigger * kTimeDivisions * grid.division;
    const QList<QPointF> markers = markerBlobs(chart);
    if (markers.size() != 1)
        return QStringLiteral("%1 markers").arg(markers.size());
    if (std::abs(markers.first().x() - place) > kMarkerSlackPixels)
        return QStringLiteral("the marker at x %1, its place at x %2")
            .arg(markers.first().x(), 0, 'f', 1)
            .arg(place, 0, 'f', 1);
    QString seen;
    const int halfPeriod = qRound(meanEdgeSpacing(chart));
    if (edgeAtMarker(chart, halfPeriod, seen) != 'R')
        return QStringLiteral("no rising edge at the marker: ") + seen;
    const int note = noteWidth(chart);
    if (note == 0 || note > kShortNoteMax)
        return QStringLiteral("the note is %1 pixels wide, not \"Triggered\"").arg(note);
    return {};
}

void TriggerTest::triggeredSweepsStandStill_data()
{
    QTest::addColumn<Control>("timeBase");
    QTest::addColumn<char>("code");
    QTest::addColumn<int>("frequency");
    QTest::addColumn<bool>("atTheCentre");

    // Ten periods on the chart at the fast and the slow end, twenty at
    // 1 ms/div: the free-running wave triggers anywhere in its first
    // period, far more than the slack of the marker's place.
    QTest::newRow("1 ms/div, 1 kHz") << Control::Time1ms << '1' << 1000 << false;
    QTest::newRow("100 us/div, 5 kHz") << Control::Time100us << '0' << 5000 << false;
    QTest::newRow("10 ms/div, 50 Hz") << Control::Time10ms << '4' << 50 << false;
    QTest::newRow("1 ms/div, 1 kHz, at the centre") << Control::Time1ms << '1' << 1000 << true;
}

void TriggerTest::triggeredSweepsStandStill()
{
    QFETCH(Control, timeBase);
    QFETCH(char, code);
    QFETCH(int, frequency);
    QFETCH(bool, atTheCentre);
    const double pretrigger = atTheCentre ? 0.5 : 0.1;

    VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());
    const QImage runningLook = toggleLook(*panel);

    const qsizetype since = instrument->record().size();
    QVERIFY(panel->enter(Control::Frequency, frequency));
    QVERIFY(panel->click(Control::WaveBtn));
    QVERIFY(panel->click(timeBase));
    QVERIFY(panel->rest());
    QVERIFY2(waitForSent(*instrument, since, {code, quint32(frequency), 50, 110, 110, 'R'}), why());

    QVERIFY2(chooseFromChartMenu(*panel, ChartMenuEntry::KeepRunningOnTrigger), why());
    if (atTheCentre)
        QVERIFY2(chooseFromChartMenu(*panel, ChartMenuEntry::TriggerAtTheCentre), why());
    const qsizetype beforeLevel = instrument->record().size();
    int level = 0;
    QVERIFY2(dragSliderTo(*panel, *instrument, kLevelInTheWave,
                          {code, quint32(frequency), 50, 0, 0, 'R'}, level),
             why());
    QVERIFY2(waitForCommands(*instrument, beforeLevel, commandsPerSend(instrument->model())),
             why());

    // From the first triggered sweep on, every sweep drawn stands still.
    QVERIFY2(waitForChart(
                 *panel, [](const QImage &c) { return !markerBlobs(c).isEmpty(); },
                 QStringLiteral("a triggered sweep")),
             why());
    QImage previous;
    int steady = 0;
    QString fault;
    waitUntil(
        [&] {
            const QImage now = settledChart(*panel);
            if (now.isNull() || now == previous)
                return false;
            previous = now;
            fault = notStandingStill(now, pretrigger);
            if (!fault.isEmpty()) {
                rig().keepPicture(now, QStringLiteral("not-standing-still"));
                return true;
            }
            return ++steady >= kSteadySweeps;
        },
        2 * kPictureMs);
    QVERIFY2(
        fault.isEmpty(),
        qPrintable(
            QStringLiteral("sweep %1 after the first trigger: %2").arg(steady + 1).arg(fault)));
    QVERIFY2(steady >= kSteadySweeps,
             qPrintable(QStringLiteral("only %1 new pictures of triggered sweeps").arg(steady)));

    // Acquisition runs on.
    const double change = differingFraction(runningLook, toggleLook(*panel));
    QVERIFY2(change < kToggleLookChange,
             qPrintable(QStringLiteral("the toggle does not look running (%1)").arg(change)));

}

void TriggerTest::oneMarkerAfterUnticking()
{
    VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());
    const QImage runningLook = toggleLook(*panel);

    QVERIFY2(chooseFromChartMenu(*panel, ChartMenuEntry::KeepRunningOnTrigger), why());
    int level = 0;
    QVERIFY2(dragSliderTo(*panel, *instrument, kLevelInTheWave, {'1', 1000, 50, 0, 0, 'R'}, level),
             why());

    for (int round = 1; round <= kUntickRounds; ++round) {
        // Triggered sweeps running, each with its marker.
        QVERIFY2(waitForSweeps(
                     *panel, [](const QImage &c) { return markerBlobs(c).size() == 1; },
                     QStringLiteral("running triggered sweeps")),
                 why());
        QVERIFY2(chooseFromChartMenu(*panel, ChartMenuEntry::KeepRunningOnTrigger), why());

        // The next triggered sweep is held, with its own marker only.
        QImage held;
        QVERIFY2(waitForHeldSweep(*panel, runningLook, held), why());
        QTest::qWait(kHeldMs);
        const QImage later = panel->grab(placeOf(Control::Chart));
        QCOMPARE(differingFraction(held, later), 0.0);
        const qsizetype markers = markerBlobs(later).size();
        if (markers != 1)
            rig().keepPicture(later, QStringLiteral("held-after-untick-%1").arg(round));
        QVERIFY2(markers == 1,
                 qPrintable(QStringLiteral("round %1: the held sweep shows %2 markers")
                                .arg(round)
                                .arg(markers)));

        // The mode again, and run.
        QVERIFY2(chooseFromChartMenu(*panel, ChartMenuEntry::KeepRunningOnTrigger), why());
        const qsizetype restart = instrument->record().size();
        QVERIFY(panel->click(Control::Toggle));
        QVERIFY(panel->rest());
        QVERIFY2(waitForCommands(*instrument, restart, commandsPerSend(instrument->model())),
                 why());
    }
}

void TriggerTest::heldSweepKeepsItsTimes()
{
    // A held sweep of 1 kHz at 1 ms/div spans 20 ms; 100 us/div shows its
    // first 2 ms over the same width: ten times the pixels a period.
    constexpr double kScale = 10.0;
    constexpr int kLabelRows = 14;

    VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());
    const QImage runningLook = toggleLook(*panel);
    int level = 0;
    QVERIFY2(dragSliderTo(*panel, *instrument, kLevelInTheWave, {'1', 1000, 50, 0, 0, 'R'}, level),
             why());

    QImage held;
    QVERIFY2(waitForHeldSweep(*panel, runningLook, held), why());
    QCOMPARE(noteWidth(held), 0);
    const TimeGrid grid = timeGrid(held);
    const double before = meanEdgeSpacing(held);
    const QList<int> edgesBefore = crossings(held, traceShape(held));
    if (grid.axis < 0 || grid.division <= 0 || before <= 0 || edgesBefore.isEmpty())
        rig().keepPicture(held, QStringLiteral("held-at-1ms"));
    QVERIFY2(grid.axis >= 0 && grid.division > 0, "no time axis on the held sweep");
    QVERIFY2(before > 0 && !edgesBefore.isEmpty(), "no square wave on the held sweep");

    QVERIFY(panel->click(Control::Time100us));
    QVERIFY(panel->rest());
    // The time axis's labels, below the plot, change with the time base.
    const auto labels = [](const QImage &c) {
        return c.copy(0, c.height() - kLabelRows, c.width(), kLabelRows);
    };
    QVERIFY2(waitForChart(
                 *panel,
                 [&](const QImage &c) { return differingFraction(labels(c), labels(held)) > 0.0; },
                 QStringLiteral("the new time axis")),
             why());
    const QImage faster = settledChart(*panel);
    const double after = meanEdgeSpacing(faster);
    const QList<int> edgesAfter = crossings(faster, traceShape(faster));
    // The first edge keeps its time: ten times as far from the axis.
    const double firstExpected = grid.axis + kScale * (edgesBefore.first() - grid.axis);
    const bool keepsTimes = std::abs(after - kScale * before) <= before && !edgesAfter.isEmpty()
        && std::abs(edgesAfter.first() - firstExpected) <= before;
    if (!keepsTimes) {
        rig().keepPicture(held, QStringLiteral("held-at-1ms"));
        rig().keepPicture(faster, QStringLiteral("held-at-100us"));
    }
    QVERIFY2(keepsTimes,
             qPrintable(QStringLiteral("edges %1 px apart at 1 ms/div, %2 px at 100 us/div "
                                       "(expected %3); first edge at x %4, expected %5")
                            .arg(before, 0, 'f', 1)
                            .arg(after, 0, 'f', 1)
                            .arg(kScale * before, 0, 'f', 1)
                            .arg(edgesAfter.isEmpty() ? -1 : edgesAfter.first())
                            .arg(firstExpected, 0, 'f', 1)));
    // Still held, and the chart says the sweep was captured at another
    // time base.
    QVERIFY(differingFraction(runningLook, toggleLook(*panel)) >= kToggleLookChange);
    QVERIFY2(noteWidth(faster) >= kLongNoteMin,
             qPrintable(QStringLiteral("the note is %1 pixels wide").arg(noteWidth(faster))));
}

bool TriggerTest::waitForState(FrontPanel &panel, StateWords words, const QString &what)
{
    QImage line;
    if (waitUntil(
            [&] {
                line = panel.grab(placeOf(Control::TriggerState));
                return saysState(line, words);
            },
            kPictureMs))
        return true;
    rig().keepPicture(line, QStringLiteral("state-line"));
    m_why = QStringLiteral("the state line does not say %1 (its text is %2 pixels wide)")
                .arg(what)
                .arg(stateTextWidth(line));
    return false;
}

void TriggerTest::modesFromTheSelector()
{
    VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());
    const QImage runningLook = toggleLook(*panel);

    // Sweeps flowing first: a board silent just after a command would be
    // re-armed once Normal keeps reading (the frame passed over after a
    // command counts as triggered), which is no byte of the mode's own.
    QVERIFY2(chartKeepsChanging(*panel), why());

    // Normal: no byte of its own; the typed level goes out as its own byte.
    qsizetype since = instrument->record().size();
    QVERIFY2(chooseFromSelector(*panel, Control::TriggerMode, kModeNormal), why());
    QVERIFY2(staysQuiet(*instrument, since, kQuietMs), "choosing Normal sent a command");
    QVERIFY(panel->enter(Control::LevelField, kTypedLevel));
    QVERIFY(rig().input().key(QStringLiteral("Return")));
    QVERIFY2(waitForSent(*instrument, since, {'1', 1000, 50, kTypedByte, kTypedByte, 'R'}),
             why());
    QVERIFY2(waitForSweeps(
                 *panel, [](const QImage &c) { return markerBlobs(c).size() == 1; },
                 QStringLiteral("triggered sweeps with their marker")),
             why());
    QVERIFY2(waitForState(*panel, StateWords::Triggered, QStringLiteral("Triggered")), why());

    // Above the wave nothing triggers: Normal draws none of those sweeps.
    since = instrument->record().size();
    QVERIFY(panel->enter(Control::LevelField, kTypedAbove));
    QVERIFY(rig().input().key(QStringLiteral("Return")));
    QVERIFY2(waitForSent(*instrument, since,
                         {'1', 1000, 50, kTypedAboveByte, kTypedAboveByte, 'R'}),
             why());
    QVERIFY2(waitForState(*panel, StateWords::Waiting, QStringLiteral("Waiting for trigger")),
             why());
    QVERIFY2(!chartKeepsChanging(*panel, kHeldMs), "Normal drew untriggered sweeps");

    // Auto: no byte of its own; the untriggered sweeps drawn as they come.
    since = instrument->record().size();
    QVERIFY2(chooseFromSelector(*panel, Control::TriggerMode, 1), why());
    QVERIFY2(waitForSweeps(
                 *panel,
                 [](const QImage &c) {
                     return noteWidth(c) >= kLongNoteMin && markerBlobs(c).isEmpty();
                 },
                 QStringLiteral("untriggered sweeps with the Auto note")),
             why());
    QVERIFY2(waitForState(*panel, StateWords::Auto, QStringLiteral("Auto")), why());
    QVERIFY2(staysQuiet(*instrument, since, kQuietMs), "choosing Auto sent a command");

    // Single: no byte of its own; the level in the wave again holds the
    // next triggered sweep.
    QVERIFY2(chooseFromSelector(*panel, Control::TriggerMode, -2), why());
    since = instrument->record().size();
    QVERIFY(panel->enter(Control::LevelField, kTypedLevel));
    QVERIFY(rig().input().key(QStringLiteral("Return")));
    QVERIFY2(waitForSent(*instrument, since, {'1', 1000, 50, kTypedByte, kTypedByte, 'R'}),
             why());
    QImage held;
    QVERIFY2(waitForHeldSweep(*panel, runningLook, held), why());
    QVERIFY2(waitForState(*panel, StateWords::Triggered, QStringLiteral("Triggered")), why());
}

QTEST_GUILESS_MAIN(TriggerTest)
#include "tst_e2e_trigger.moc"
