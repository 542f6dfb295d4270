// The analysis window on a sweep feed (offscreen): it takes each captured
// sweep once and whole (all 500 samples, with its own settings), follows
// the settings in force, the alignment on the trigger and the instrument's
// going away, freezes without touching the panel, restarts its averaging
// and statistics when what they measure changes, keeps its cursors' values,
// zooms out to the whole record, reads the spectrum's peak, judges every
// reading by the panel's rules and words, logs one row per sweep with its
// flags and stops on a failed write, and reads "—" rather than NaN for
// sweeps it cannot measure. On a real TMain: the chart's menu opens it, the
// panel puts the same bytes on the line at the same times with it open, and
// the model, the chart and the panel's CSV export of one sweep agree.

#include "tests/ui/PanelFixture.h"
#include "tests/common/SettingsAt.h"

#include "acquire/FrameFormat.h"
#include "analysis/SweepPoints.h"
#include "plot/ChartView.h"
#include "rules/TimeBaseTable.h"
#include "sweep/SweepFeed.h"
#include "plot/AnalysisPlot.h"
#include "ui/analysis/AnalysisControls.h"
#include "ui/analysis/AnalysisWindow.h"
#include "plot/FrequencyPlot.h"
#include "plot/TrendPlot.h"
#include "ui/panel/MainForm.h"
#include "plot/paint/PlotTicks.h"
#include "ui/analysis/StatsTable.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QTime>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QLayout>
#include <QTabWidget>
#include <QTableWidgetItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using sweeps::CaptureSettings;
using sweeps::Sweep;
using Signal = std::function<double(double)>; // volts at a time in seconds

// The settings a command sends at a time base to a model-3 instrument.
CaptureSettings settingsAt(TimeBase tb, int generatorHz = 1000)
{
    return settingsAt(tb, 3, generatorHz);
}

// The byte the instrument sends for a level, and the volts it reads as.
std::uint8_t byteOf(double volts)
{
    return std::uint8_t(std::clamp(std::lround(volts * 25.5), 0L, 255L));
}
double quantized(double volts) { return byteOf(volts) * 10 / 255.0; }

// A sweep of the signal captured with those settings: sample i at i sample
// periods.
Sweep captured(const CaptureSettings &s, const Signal &signal,
               std::optional<int> trigger = std::nullopt)
{
    Sweep sweep;
    sweep.settings = s;
    sweep.trigger = trigger;
    for (int i = 0; i < sweeps::kSamples; ++i)
        sweep.samples[std::size_t(i)] = byteOf(signal(i * s.samplePeriodSeconds()));
    return sweep;
}

// A square wave of 0.2 to 4.8 V at hz, its phase off the sample times.
Signal square(double hz, double phase = 0.37)
{
    return [hz, phase](double t) { return std::fmod(t * hz + phase, 1.0) < 0.5 ? 4.8 : 0.2; };
}
Signal level(double volts)
{
    return [volts](double) { return volts; };
}

// The value of a readout line "<name> <number> <prefix><unit> ..." in the
// unit without prefix; NaN when the line is missing or reads "—".
double readValue(const QString &text, const QString &name, int field = 0)
{
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (!line.startsWith(name + QLatin1Char(' ')))
            continue;
        const QStringList parts = line.mid(name.size() + 1).split(QLatin1Char(' '));
        if (parts.size() < 2 * field + 2)
            return std::nan("");
        bool ok = false;
        const double v = parts.at(2 * field).toDouble(&ok);
        if (!ok)
            return std::nan("");
        const QString unit = parts.at(2 * field + 1);
        const QChar prefix =
            unit.size() > 1 && unit != QStringLiteral("dBV") ? unit.front() : QChar();
        if (prefix == QChar(u'μ'))
            return v * 1e-6;
        if (prefix == QLatin1Char('m'))
            return v * 1e-3;
        if (prefix == QLatin1Char('k'))
            return v * 1e3;
        return v;
    }
    return std::nan("");
}

// The text of a readout line after its name; empty when missing.
QString lineText(const QString &text, const QString &name)
{
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(name + QLatin1Char(' ')))
            return line.mid(name.size() + 1);
    }
    return {};
}

// A sweep feed at 1 ms/div (or the settings given) and a window following
// it, shown.
struct Rig {
    sweeps::SweepFeed feed;
    std::unique_ptr<AnalysisWindow> window;
    QStringList errors;

    explicit Rig(const CaptureSettings &settings = settingsAt(TimeBase::Ms1))
    {
        feed.setSettingsInForce(settings);
        window = std::make_unique<AnalysisWindow>(feed);
        window->files().showError = [this](const QString &m) { errors << m; };
        window->present();
    }
    // A settings command: sweeps from now on are captured with these.
    void command(const CaptureSettings &settings) { feed.setSettingsInForce(settings); }
    // A sweep of the signal captured with the settings in force.
    Sweep publish(const Signal &signal, std::optional<int> trigger = std::nullopt)
    {
        Sweep sweep = captured(feed.settingsInForce(), signal, trigger);
        sweep.number = feed.publish(sweep);
        return sweep;
    }
    AnalysisPlot &plot() { return *window->tracePlot(); }
    double pixelX() { return plot().viewX().span() / plot().plotArea().width(); }
    double pixelY() { return plot().viewY().span() / plot().plotArea().height(); }
    QPoint at(double x, double y) { return plot().toPixel({x, y}).toPoint(); }
    QString readout() { return window->readoutText(); }
};

double cursorValue(const AnalysisPlot::Cursors &c, int which)
{
    const double values[] = {c.timeA, c.timeB, c.voltA, c.voltB};
    return values[which];
}

const char *const kCursorNames[] = {"A", "B", "V1", "V2"};

void wheel(QWidget *w, QPoint at, int notches, Qt::KeyboardModifiers modifiers)
{
    QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

// The flag column of a log row: the twelfth, after the time and ten values.
QByteArray flagOf(const QByteArray &row) { return row.split(',').value(11); }

QByteArray frame(int phase, int trigger)
{
    using namespace acquire;
    std::array<std::uint8_t, kSampleCount> samples{};
    for (int i = 0; i < kSampleCount; ++i)
        samples[static_cast<std::size_t>(i)] = ((i + phase) / 25) % 2 ? 240 : 10;
    const FrameBytes bytes = encodeFrame(samples, static_cast<std::uint16_t>(trigger));
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), kFrameLength);
}

} // namespace

class TstAnalysisWindow : public QObject {
    Q_OBJECT

private slots:
    void followsSweepsAndScale();
    void oneSweepCountsOnce();
    void freezeStopsFollowingOnly();
    void referenceKeepsItsTimes();
    void averagingStartsAfresh_data();
    void averagingStartsAfresh();
    void averagingDepthRestartsStatistics();
    void averagingNeedsATrigger();
    void trendFollowsTheLog();
    void homeShowsWhereAlignedSweepsLay();
    void spectrumLabelAndReadoutAgree();
    void cursorDrag_data();
    void cursorDrag();
    void cursorKeys_data();
    void cursorKeys();
    void wheelZoomsAboutThePointer();
    void bandZoom_data();
    void bandZoom();
    void tickLabels_data();
    void tickLabels();
    void spectrumPeak_data();
    void spectrumPeak();
    void readingsSayWhatTheSamplesAllow_data();
    void readingsSayWhatTheSamplesAllow();
    void valuesWithTheirResolution_data();
    void valuesWithTheirResolution();
    void cursorsKeepTheirValues();
    void alignedOnTheTrigger();
    void exportsWhatIsOnShow();
    void saveDialogLeavesNoSettings();
    void logsOneRowPerSweep();
    void failingLogStopsWithOneError();
    void unknownReadsDash_data();
    void unknownReadsDash();
    void crispAtTheScreensDensity();
    void opensFromTheChartMenu();
    void panelUnchangedWithTheWindowOpen();
    void modelChartAndCsvAgree();
};

void TstAnalysisWindow::followsSweepsAndScale()
{
    Rig r;
    const Sweep first = r.publish(square(1000));
    // The whole record, as captured: 500 samples over 20 ms.
    QCOMPARE(r.window->session().live(), analysis::sweepPoints(first));
    QCOMPARE(readValue(r.readout(), QStringLiteral("frequency")), 1000.0);
    r.publish(square(500));
    QCOMPARE(readValue(r.readout(), QStringLiteral("frequency")), 500.0);
    QCOMPARE(r.window->session().stats().sweeps(), 2);
    QTRY_COMPARE(r.window->statsTable()->cellText(analysis::Quantity::Frequency, 5),
                 QStringLiteral("2"));

    // Cursors stay where the user left them while sweeps come.
    const AnalysisPlot::Cursors before = r.plot().cursors();
    r.publish(square(2000));
    QCOMPARE(r.plot().cursors(), before);

    // A faster time base: the μs axis and its maximum, the cursors at their
    // values in the new unit (B, past the new axis, at its place there).
    r.command(settingsAt(TimeBase::Us500));
    QCOMPARE(r.window->session().scale().timeMax, 10000.0);
    QCOMPARE(r.window->session().scale().unit, sweeps::TimeUnit::Microseconds);
    QCOMPARE(r.plot().cursors().timeA, before.timeA * 1000);
    QCOMPARE(r.plot().cursors().timeB, 7500.0);
    QCOMPARE(r.plot().cursors().voltA, before.voltA);
    // A sweep of the old settings is not shown on the new axes.
    QVERIFY(r.window->session().live().isEmpty());
    QVERIFY(lineText(r.readout(), QStringLiteral("frequency")).startsWith(QStringLiteral("—")));

    // At 100 μs/div the panel shows 2 ms of the 10 ms captured; the window
    // takes all of it and starts at the panel's view, Home shows the record.
    r.command(settingsAt(TimeBase::Us100, 5000));
    r.publish(square(5000));
    QCOMPARE(r.window->session().live().size(), 500);
    QCOMPARE(r.window->session().live().last().x(), 9980.0);
    QCOMPARE(r.plot().viewX(), (ZoomPlot::Range{0, 2000}));
    QCOMPARE(r.plot().fullX(), (ZoomPlot::Range{0, 10000}));
    QCOMPARE(readValue(r.readout(), QStringLiteral("frequency")), 5000.0);
    QVERIFY(r.readout().contains(QStringLiteral("period 200.0 μs")));
    r.plot().setFocus();
    QTest::keyClick(&r.plot(), Qt::Key_Home);
    QCOMPARE(r.plot().viewX(), (ZoomPlot::Range{0, 10000}));
}

// Every captured sweep counts once: a statistics entry and a log row each,
// however the panel draws it; the window's own "10 ms" is 500 samples. Each
// row carries its sweep's capture time, not when the window took it, and
// the settings it was captured with.
void TstAnalysisWindow::oneSweepCountsOnce()
{
    Rig r(settingsAt(TimeBase::Us100));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.csv"));
    r.window->files().chooseSavePath = [&](const QString &) { return path; };
    r.window->toggleLog();
    const qint64 firstCapture =
        QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)).toMSecsSinceEpoch();
    constexpr qint64 kApartMs = 43;
    for (int i = 0; i < 7; ++i) {
        Sweep sweep = captured(r.feed.settingsInForce(), square(1000, 0.1 * i));
        sweep.capturedAtMs = firstCapture + kApartMs * i;
        r.feed.publish(sweep);
    }
    QCOMPARE(r.window->session().stats().sweeps(), 7);
    QCOMPARE(r.window->session().stats().of(analysis::Quantity::Frequency).count(), 7);
    QCOMPARE(r.window->session().log().rows(), 7);
    // Every one reads the generator's 1 kHz: no partial window of a sweep.
    QCOMPARE(r.window->session().stats().of(analysis::Quantity::Frequency).min(), 1000.0);
    QCOMPARE(r.window->session().stats().of(analysis::Quantity::Frequency).max(), 1000.0);
    r.window->toggleLog();

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = file.readAll().split('\n');
    QCOMPARE(rows.size(), 1 + 7 + 1); // the header, the rows, the last line's end
    for (int i = 0; i < 7; ++i) {
        const QByteArray &row = rows.at(1 + i);
        const QString stamp = QDateTime::fromMSecsSinceEpoch(firstCapture + kApartMs * i)
                                  .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        QVERIFY2(row.startsWith(stamp.toLatin1() + ','), row.constData());
        QVERIFY2(row.endsWith(",0.0001,50000,10,1000,50,,rising"), row.constData());
    }
}

void TstAnalysisWindow::freezeStopsFollowingOnly()
{
    Rig r;
    const Sweep first = r.publish(square(1000));
    r.window->setFrozen(true);
    const Sweep second = r.publish(square(2000));
    CaptureSettings fiveVolts = settingsAt(TimeBase::Ms1);
    fiveVolts.voltRange = 5;
    r.command(fiveVolts);
    // The feed moved on; the window kept its own.
    QCOMPARE(r.window->session().live(), analysis::sweepPoints(first));
    QCOMPARE(r.window->session().scale().voltMax, 10.0);
    QCOMPARE(r.window->session().stats().sweeps(), 1);

    // Following again takes the last sweep and the range in force; the range
    // alone starts nothing afresh (the samples read the same volts).
    r.window->setFrozen(false);
    QCOMPARE(r.window->session().live(), analysis::sweepPoints(second));
    QCOMPARE(r.window->session().scale().voltMax, 5.0);
    QCOMPARE(r.window->session().stats().sweeps(), 2);
    // And it takes that sweep once.
    r.window->setFrozen(true);
    r.window->setFrozen(false);
    QCOMPARE(r.window->session().stats().sweeps(), 2);
}

void TstAnalysisWindow::referenceKeepsItsTimes()
{
    Rig r;
    const Sweep kept = r.publish(square(1000));
    r.window->keepReference();
    r.publish(square(2000));
    QCOMPARE(r.window->session().reference(), analysis::sweepPoints(kept));
    // A faster time base: the same times, now in μs.
    r.command(settingsAt(TimeBase::Us500));
    QCOMPARE(r.window->session().reference().size(), 500);
    QCOMPARE(r.window->session().reference().at(10).x(), kept.time(10) * 1000);
    QCOMPARE(r.window->session().reference().at(10).y(), kept.volts(10));
    r.window->clearReference();
    QVERIFY(r.window->session().reference().isEmpty());
}

void TstAnalysisWindow::averagingStartsAfresh_data()
{
    QTest::addColumn<std::function<void(Rig &)>>("change");
    QTest::addColumn<bool>("averagingAfresh");
    QTest::addColumn<bool>("statisticsAfresh");
    using F = std::function<void(Rig &)>;
    const auto changed = [](auto edit) {
        return F([edit](Rig &r) {
            CaptureSettings s = r.feed.settingsInForce();
            edit(s);
            r.command(s);
        });
    };
    QTest::newRow("time base") << F([](Rig &r) { r.command(settingsAt(TimeBase::Ms2)); }) << true
                               << true;
    QTest::newRow("generator frequency")
        << changed([](CaptureSettings &s) { s.genFrequency = 2000; }) << true << true;
    QTest::newRow("generator duty")
        << changed([](CaptureSettings &s) { s.genDuty = 30; }) << true << true;
    QTest::newRow("trigger level")
        << changed([](CaptureSettings &s) { s.triggerLevel = 25; }) << true << false;
    QTest::newRow("alignment on the trigger")
        << F([](Rig &r) { r.feed.setAlignment(0.5); }) << true << true;
    QTest::newRow("new instrument")
        << F([](Rig &r) { r.window->resetForNewInstrument(); }) << true << true;
    QTest::newRow("reset button") << F([](Rig &r) {
        for (QPushButton *b : r.window->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("&Reset"))
                b->click();
    }) << true << true;
    // The range changes the axes only: the samples read the same volts.
    QTest::newRow("range") << changed([](CaptureSettings &s) { s.voltRange = 5; }) << false
                           << false;
    // The panel sends the same settings again on many clicks: nothing changes.
    QTest::newRow("same settings again")
        << F([](Rig &r) { r.command(settingsAt(TimeBase::Ms1)); }) << false << false;
}

void TstAnalysisWindow::averagingStartsAfresh()
{
    QFETCH(std::function<void(Rig &)>, change);
    QFETCH(bool, averagingAfresh);
    QFETCH(bool, statisticsAfresh);
    Rig r;
    // Triggered sweeps aligned with their trigger sample at 10 % (sample 50
    // at 1 ms/div): the average lies on the sweeps' own times.
    r.feed.setAlignment(0.1);
    r.window->setAveraging(4);
    for (int i = 0; i < 3; ++i)
        r.publish(level(i), 50);
    QCOMPARE(r.window->session().averaged(), 3);
    change(r);
    QCOMPARE(r.window->session().averaged(), averagingAfresh ? 0 : 3);
    QCOMPARE(r.window->session().stats().sweeps(), statisticsAfresh ? 0 : 3);
    r.publish(level(9), 50);
    QCOMPARE(r.window->session().averaged(), averagingAfresh ? 1 : 4);
    const double average = (quantized(0) + quantized(1) + quantized(2) + quantized(9)) / 4;
    QCOMPARE(r.window->session().shown().at(7).y(), averagingAfresh ? quantized(9) : average);
}

// Another averaging depth measures another trace: the statistics restart.
void TstAnalysisWindow::averagingDepthRestartsStatistics()
{
    Rig r;
    r.publish(square(1000));
    r.publish(square(1000));
    r.window->setAveraging(8);
    QCOMPARE(r.window->session().stats().sweeps(), 0);
    r.publish(square(1000));
    QCOMPARE(r.window->session().stats().sweeps(), 1);
}

void TstAnalysisWindow::cursorDrag_data()
{
    QTest::addColumn<QPointF>("grab"); // data coordinates: ms, V
    QTest::addColumn<QPointF>("drop");
    QTest::addColumn<int>("cursor"); // moved cursor, -1 for none (a pan)

    // The cursors start at a quarter and three quarters of each axis:
    // A 5 ms, B 15 ms, V1 2.5 V, V2 7.5 V.
    QTest::newRow("A to 8 ms") << QPointF(5, 5) << QPointF(8, 5) << 0;
    QTest::newRow("B past A, to 3 ms") << QPointF(15, 5) << QPointF(3, 6) << 1;
    QTest::newRow("V1 to 1 V") << QPointF(10, 2.5) << QPointF(11, 1) << 2;
    QTest::newRow("V2 to 9 V") << QPointF(10, 7.5) << QPointF(10, 9) << 3;
    QTest::newRow("away from the cursors: a pan") << QPointF(10, 5) << QPointF(12, 5) << -1;
}

void TstAnalysisWindow::cursorDrag()
{
    QFETCH(QPointF, grab);
    QFETCH(QPointF, drop);
    QFETCH(int, cursor);
    Rig r;
    // A ramp: the trace's voltage at t ms is t / 2 V, to a step of the instrument.
    r.publish([](double t) { return t * 1000 / 2; });
    QVERIFY(QTest::qWaitForWindowExposed(r.window.get()));
    const AnalysisPlot::Cursors before = r.plot().cursors();
    const ZoomPlot::Range viewBefore = r.plot().viewX();
    const double px = r.pixelX();
    const double py = r.pixelY();
    const QPoint to = r.at(drop.x(), drop.y());
    QTest::mousePress(&r.plot(), Qt::LeftButton, {}, r.at(grab.x(), grab.y()));
    QTest::mouseMove(&r.plot(), to);
    QTest::mouseRelease(&r.plot(), Qt::LeftButton, {}, to);

    for (int c = 0; c < 4; ++c) {
        const double value = cursorValue(r.plot().cursors(), c);
        if (c != cursor) {
            QCOMPARE(value, cursorValue(before, c));
            continue;
        }
        const bool time = c < 2;
        const double wanted = time ? drop.x() : drop.y();
        QVERIFY2(std::abs(value - wanted) <= (time ? px : py), qPrintable(QString::number(value)));
        // The readout follows: the cursor's place, and for a time cursor the
        // trace's voltage there.
        const QString text = r.readout();
        const QString name = QString::fromLatin1(kCursorNames[c]);
        if (time) {
            QVERIFY(std::abs(readValue(text, name) * 1000 - value) < 0.0006);
            QVERIFY(std::abs(readValue(text, name, 1) - value / 2) < 10 / 255.0);
            const double deltaT = r.plot().cursors().timeB - r.plot().cursors().timeA;
            QVERIFY(std::abs(readValue(text, QStringLiteral("ΔT")) * 1000 - deltaT) < 0.0006);
            QVERIFY(std::abs(readValue(text, QStringLiteral("1/ΔT")) * std::abs(deltaT) / 1000 - 1)
                    < 0.001);
        } else {
            QVERIFY(std::abs(readValue(text, name) - value) < 0.006);
        }
    }
    if (cursor < 0) {
        const double moved = viewBefore.lo - r.plot().viewX().lo;
        QVERIFY2(std::abs(moved - (drop.x() - grab.x())) <= 2 * px,
                 qPrintable(QString::number(moved)));
    }
}

void TstAnalysisWindow::cursorKeys_data()
{
    QTest::addColumn<int>("choose"); // key pressed first, 0 for none
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("pixels"); // towards larger values

    QTest::newRow("Right moves A a pixel")
        << 0 << int(Qt::Key_Right) << Qt::KeyboardModifiers() << 0 << 1;
    QTest::newRow("Shift+Left moves A ten")
        << 0 << int(Qt::Key_Left) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0 << -10;
    QTest::newRow("B chosen, Right moves B")
        << int(Qt::Key_B) << int(Qt::Key_Right) << Qt::KeyboardModifiers() << 1 << 1;
    QTest::newRow("Up moves V1 up") << 0 << int(Qt::Key_Up) << Qt::KeyboardModifiers() << 2 << 1;
    QTest::newRow("2 chosen, Shift+Down moves V2 down")
        << int(Qt::Key_2) << int(Qt::Key_Down) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 3
        << -10;
}

void TstAnalysisWindow::cursorKeys()
{
    QFETCH(int, choose);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, cursor);
    QFETCH(int, pixels);
    Rig r;
    r.publish(square(1000));
    const AnalysisPlot::Cursors before = r.plot().cursors();
    if (choose)
        QTest::keyClick(&r.plot(), Qt::Key(choose));
    QTest::keyClick(&r.plot(), Qt::Key(key), modifiers);
    const double step = cursor < 2 ? r.pixelX() : r.pixelY();
    for (int c = 0; c < 4; ++c) {
        const double moved = cursorValue(r.plot().cursors(), c) - cursorValue(before, c);
        QCOMPARE(qRound(moved / step), c == cursor ? pixels : 0);
    }
    const QString name = QString::fromLatin1(kCursorNames[cursor]);
    const double shown = readValue(r.readout(), name) * (cursor < 2 ? 1000 : 1);
    QVERIFY(std::abs(shown - cursorValue(r.plot().cursors(), cursor)) < 0.006);
}

void TstAnalysisWindow::wheelZoomsAboutThePointer()
{
    Rig r;
    r.publish(square(1000));
    AnalysisPlot &plot = r.plot();
    const QPoint pointer = r.at(6, 3);
    const QPointF under = plot.toData(pointer);

    wheel(&plot, pointer, 2, Qt::NoModifier);
    QVERIFY(plot.viewX().span() < 20 * 0.7);
    QCOMPARE(plot.viewY(), (ZoomPlot::Range{0, 10}));
    QVERIFY(std::abs(plot.toData(pointer).x() - under.x()) < 1e-9);

    wheel(&plot, pointer, 1, Qt::ControlModifier);
    QVERIFY(plot.viewY().span() < 10);
    QVERIFY(std::abs(plot.toData(pointer).y() - under.y()) < 1e-9);

    // Zoomed far in, every tick label still differs from its neighbours.
    wheel(&plot, pointer, 60, Qt::NoModifier);
    QVERIFY(plot.viewX().span() > 0);
    QVERIFY(plot.viewX().span() < 0.001);

    QTest::keyClick(&plot, Qt::Key_Home);
    QCOMPARE(plot.viewX(), (ZoomPlot::Range{0, 20}));
    QCOMPARE(plot.viewY(), (ZoomPlot::Range{0, 10}));
    wheel(&plot, pointer, 3, Qt::NoModifier);
    QTest::mouseDClick(&plot, Qt::LeftButton, {}, r.at(12, 5));
    QCOMPARE(plot.viewX(), (ZoomPlot::Range{0, 20}));
}

void TstAnalysisWindow::bandZoom_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("volts");
    QTest::newRow("Shift+drag: time")
        << Qt::LeftButton << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
    QTest::newRow("right drag: time") << Qt::RightButton << Qt::KeyboardModifiers() << false;
    QTest::newRow("right drag with Ctrl: time and volts")
        << Qt::RightButton << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
}

void TstAnalysisWindow::bandZoom()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, volts);
    Rig r;
    r.publish(square(1000));
    AnalysisPlot &plot = r.plot();
    // Corners away from the cursors.
    const QPoint from = r.at(7, 4);
    const QPoint to = r.at(11, 6);
    const QPointF a = plot.toData(from);
    const QPointF b = plot.toData(to);
    const AnalysisPlot::Cursors cursors = plot.cursors();
    QTest::mousePress(&plot, button, modifiers, from);
    QTest::mouseMove(&plot, to);
    QTest::mouseRelease(&plot, button, modifiers, to);
    QCOMPARE(plot.viewX(), (ZoomPlot::Range{a.x(), b.x()}));
    const ZoomPlot::Range wantedY = volts ? ZoomPlot::Range{a.y(), b.y()} : ZoomPlot::Range{0, 10};
    QCOMPARE(plot.viewY(), wantedY);
    QCOMPARE(plot.cursors(), cursors);
}

void TstAnalysisWindow::tickLabels_data()
{
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::newRow("1 ms/div sweep") << 0.0 << 20.0;
    QTest::newRow("500 us/div sweep") << 0.0 << 10000.0;
    QTest::newRow("5 V range") << 0.0 << 5.0;
    QTest::newRow("zoomed into an edge") << 4.013 << 4.0171;
    QTest::newRow("zoomed to a millionth") << 12.3456781 << 12.3456794;
    QTest::newRow("panned below zero") << -0.31 << 0.69;
    QTest::newRow("spectrum levels") << -100.0 << 20.0;
    QTest::newRow("zoomed out far") << -150.0 << 250000.0;
}

void TstAnalysisWindow::tickLabels()
{
    QFETCH(double, lo);
    QFETCH(double, hi);
    for (const int wanted : {2, 5, 8, 12}) {
        const AxisTicks t = niceTicks(lo, hi, wanted);
        QVERIFY(t.values.size() >= 2);
        QVERIFY(int(t.values.size()) - 1 <= 3 * wanted);
        const double mantissa = t.step / std::pow(10.0, std::floor(std::log10(t.step) + 1e-9));
        QVERIFY2(std::abs(mantissa - 1) < 1e-6 || std::abs(mantissa - 2) < 1e-6
                     || std::abs(mantissa - 5) < 1e-6,
                 qPrintable(QString::number(t.step)));
        QStringList labels;
        for (const double v : t.values) {
            QVERIFY(v >= lo - 1e-9 * t.step && v <= hi + 1e-9 * t.step);
            const QString text = tickText(v, t.decimals);
            QVERIFY2(
                !text.contains(QRegularExpression(QStringLiteral("[eE]|nan|inf|^-0(\\.0*)?$"))),
                qPrintable(text));
            QCOMPARE(text.toDouble(), v); // exact to its decimals: no drift along the axis
            labels << text;
        }
        labels.removeDuplicates();
        QCOMPARE(labels.size(), qsizetype(t.values.size()));
    }
    QVERIFY(niceTicks(1, 1, 5).values.empty());
    QVERIFY(niceTicks(0, std::nan(""), 5).values.empty());
}

void TstAnalysisWindow::spectrumPeak_data()
{
    QTest::addColumn<double>("hz");
    QTest::addColumn<TimeBase>("timeBase");
    QTest::addColumn<int>("window"); // analysis::WindowFunction
    const int hann = int(analysis::WindowFunction::Hann);
    const int flatTop = int(analysis::WindowFunction::FlatTop);
    QTest::newRow("1 kHz at 1 ms/div") << 1000.0 << TimeBase::Ms1 << hann;
    QTest::newRow("1.03 kHz at 1 ms/div, between bins") << 1030.0 << TimeBase::Ms1 << hann;
    QTest::newRow("50 Hz at 10 ms/div") << 50.0 << TimeBase::Ms10 << hann;
    // Two periods on the panel, ten in the record: the fundamental, not the 3rd.
    QTest::newRow("1 kHz at 100 us/div") << 1000.0 << TimeBase::Us100 << hann;
    QTest::newRow("1 kHz at 100 us/div, flat top") << 1000.0 << TimeBase::Us100 << flatTop;
    // 2.7 periods in the record: inside flat top's main lobe around DC.
    QTest::newRow("137 Hz at 1 ms/div, flat top") << 137.0 << TimeBase::Ms1 << flatTop;
}

void TstAnalysisWindow::spectrumPeak()
{
    QFETCH(double, hz);
    QFETCH(TimeBase, timeBase);
    QFETCH(int, window);
    const CaptureSettings settings = settingsAt(timeBase, int(hz));
    Rig r(settings);
    r.window->tabs()->setCurrentIndex(1);
    auto *chooser = r.window->findChild<QComboBox *>();
    QVERIFY(chooser);
    chooser->setCurrentIndex(chooser->findData(window));
    r.publish(square(hz));
    const double seconds = settings.samplePeriodSeconds();
    const double bin = 1 / (500 * seconds);
    const QString text = r.readout();
    QVERIFY2(std::abs(readValue(text, QStringLiteral("peak")) - hz) <= bin, qPrintable(text));
    // The square's fundamental: 4/π of its 2.3 V half swing, as RMS, within
    // the window's scalloping.
    const double fundamental = 20 * std::log10(4 / M_PI * 2.3 / std::sqrt(2.0));
    QVERIFY2(std::abs(readValue(text, QStringLiteral("peak"), 1) - fundamental) < 1.5,
             qPrintable(text));
    // The frequency axis reaches the Nyquist frequency of the sweep's own
    // sample rate; the page says that lines above it fold back.
    FrequencyPlot &plot = *r.window->spectrumPlot();
    QTRY_VERIFY(std::abs(plot.fullX().hi * plot.hzPerUnit() - 1 / (2 * seconds)) <= bin);
    QTRY_VERIFY(r.window->findChild<QLabel *>(QStringLiteral("aliasNote"))
                    ->text()
                    .startsWith(QStringLiteral("no anti-alias filter")));
}

// The spectrum's label and the readout's peak line name the same peak, of
// the same sweep, whenever the plot is drawn (the texts' slower pace used
// to leave the readout a sweep behind).
void TstAnalysisWindow::spectrumLabelAndReadoutAgree()
{
    Rig r(settingsAt(TimeBase::Ms1, 1000));
    r.window->tabs()->setCurrentIndex(1);
    const FrequencyPlot &plot = *r.window->spectrumPlot();
    for (const double hz : {1000.0, 2000.0, 750.0}) {
        r.publish(square(hz));
        QTRY_VERIFY(std::abs(readValue(QStringLiteral("peak ") + plot.peakLabel(),
                                       QStringLiteral("peak"))
                             - hz)
                    < 60);
        QVERIFY2(r.window->controls()->readout().contains(QStringLiteral("peak ")
                                                          + plot.peakLabel()),
                 qPrintable(r.window->controls()->readout()));
    }
}

// The panel's guards, its words, from the sweep's own settings: in the
// readout, the peak, the statistics (a flagged value is not counted) and
// the log's flag column.
void TstAnalysisWindow::readingsSayWhatTheSamplesAllow_data()
{
    QTest::addColumn<TimeBase>("timeBase");
    QTest::addColumn<int>("generatorHz");
    QTest::addColumn<QString>("frequency");
    QTest::addColumn<bool>("counted");
    QTest::addColumn<QString>("flag");
    QTest::newRow("45 kHz at 100 us/div")
        << TimeBase::Us100 << 45000 << QStringLiteral("— (generator above fs/2)") << false
        << QStringLiteral("generator above fs/2; rise < one "
                          "sample; fall < one sample");
    QTest::newRow("26 kHz at 100 us/div")
        << TimeBase::Us100 << 26000 << QStringLiteral("— (generator above fs/2)") << false
        << QStringLiteral("generator above fs/2; rise < one "
                          "sample; fall < one sample");
    QTest::newRow("24 kHz at 100 us/div")
        << TimeBase::Us100 << 24000 << QStringLiteral("23.99 kHz (few samples)") << false
        << QStringLiteral("few samples; rise < one sample; "
                          "fall < one sample");
    QTest::newRow("1 kHz at 100 us/div")
        << TimeBase::Us100 << 1000 << QStringLiteral("1.000 kHz") << true
        << QStringLiteral("rise < one sample; fall < one sample");
    QTest::newRow("2 kHz at 10 ms/div: above fs/2 = 1.25 kHz")
        << TimeBase::Ms10 << 2000 << QStringLiteral("— (generator above fs/2)") << false
        << QStringLiteral("generator above fs/2; rise < one sample; fall < one sample");
}

void TstAnalysisWindow::readingsSayWhatTheSamplesAllow()
{
    QFETCH(TimeBase, timeBase);
    QFETCH(int, generatorHz);
    QFETCH(QString, frequency);
    QFETCH(bool, counted);
    QFETCH(QString, flag);
    // The panel's settings in force are another time base: the sweep's own count.
    Rig r(settingsAt(TimeBase::Ms1));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.csv"));
    r.window->files().chooseSavePath = [&](const QString &) { return path; };
    r.window->toggleLog();
    const CaptureSettings settings = settingsAt(timeBase, generatorHz);
    Sweep sweep = captured(settings, square(generatorHz));
    r.feed.publish(sweep);

    const QString text = r.readout();
    QCOMPARE(lineText(text, QStringLiteral("frequency")), frequency);
    // The period is the same measurement, flagged the same way.
    for (const QString &note :
         {QStringLiteral("(few samples)"), QStringLiteral("(generator above fs/2)")})
        QCOMPARE(lineText(text, QStringLiteral("period")).endsWith(note), frequency.endsWith(note));
    const bool aboveHalf = frequency.contains(QStringLiteral("fs/2"));
    QCOMPARE(
        lineText(text, QStringLiteral("peak")).endsWith(QStringLiteral("(generator above fs/2)")),
        aboveHalf);
    const analysis::MeasurementStats &stats = r.window->session().stats();
    QCOMPARE(stats.of(analysis::Quantity::Frequency).count(), counted ? 1 : 0);
    QCOMPARE(stats.of(analysis::Quantity::Max).count(), 1);
    r.window->tabs()->setCurrentIndex(1);
    QTRY_COMPARE(r.window->findChild<QLabel *>(QStringLiteral("aliasNote"))
                     ->text()
                     .startsWith(QStringLiteral("generator above fs/2")),
                 aboveHalf);
    QTRY_COMPARE(r.window->statsTable()->cellText(analysis::Quantity::Frequency, 3),
                 counted ? QStringLiteral("1.000 kHz") : QStringLiteral("—"));
    // The current column reads the sweep on show with its flag, and every
    // cell shows its text whole, the window at its least size too.
    QCOMPARE(r.window->statsTable()->cellText(analysis::Quantity::Frequency, 0), frequency);
    for (const QSize size : {r.window->size(), r.window->minimumSize()}) {
        r.window->resize(size);
        r.window->layout()->activate();
        const StatsTable &table = *r.window->statsTable();
        for (int row = 0; row < table.rowCount(); ++row) {
            for (int column = 0; column < table.columnCount(); ++column) {
                const QTableWidgetItem *cell = table.item(row, column);
                QVERIFY2(table.visualItemRect(cell).width()
                             >= table.fontMetrics().horizontalAdvance(cell->text()) + 6,
                         qPrintable(cell->text()));
            }
        }
    }
    r.window->toggleLog();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(flagOf(lines.at(1)), flag.toUtf8());
}

// What the samples resolve: an edge between two samples is no rise time,
// a duty of 50 samples a period is known to whole percent.
void TstAnalysisWindow::valuesWithTheirResolution_data()
{
    QTest::addColumn<TimeBase>("timeBase");
    QTest::addColumn<double>("hz");
    QTest::addColumn<QString>("rise");
    QTest::addColumn<QString>("duty");
    QTest::newRow("1 kHz at 100 us/div")
        << TimeBase::Us100 << 1000.0 << QStringLiteral("< one sample (20.00 μs)")
        << QStringLiteral("50 % ±2 %");
    QTest::newRow("1 kHz at 1 ms/div")
        << TimeBase::Ms1 << 1000.0 << QStringLiteral("< one sample (40.00 μs)")
        << QStringLiteral("52 % ±4 %");
    QTest::newRow("50 Hz at 10 ms/div")
        << TimeBase::Ms10 << 50.0 << QStringLiteral("< one sample (400.0 μs)")
        << QStringLiteral("50 % ±2 %");
}

void TstAnalysisWindow::valuesWithTheirResolution()
{
    QFETCH(TimeBase, timeBase);
    QFETCH(double, hz);
    QFETCH(QString, rise);
    QFETCH(QString, duty);
    Rig r(settingsAt(timeBase, int(hz)));
    r.publish(square(hz));
    const QString text = r.readout();
    QCOMPARE(lineText(text, QStringLiteral("rise")), rise);
    QCOMPARE(lineText(text, QStringLiteral("fall")), rise);
    QCOMPARE(lineText(text, QStringLiteral("duty")), duty);
    QCOMPARE(r.window->session().stats().of(analysis::Quantity::RiseTime).count(), 0);
    QTRY_COMPARE(r.window->statsTable()->cellText(analysis::Quantity::RiseTime, 0), rise);
    QCOMPARE(r.window->statsTable()->cellText(analysis::Quantity::Duty, 0), duty);
}

// Cursors keep their values across a range change: ΔV stays ΔV.
void TstAnalysisWindow::cursorsKeepTheirValues()
{
    Rig r;
    r.publish(square(1000));
    r.plot().setCursors({3, 7, 0.2, 4.78});
    CaptureSettings fiveVolts = settingsAt(TimeBase::Ms1);
    fiveVolts.voltRange = 5;
    r.command(fiveVolts);
    QCOMPARE(r.plot().cursors(), (AnalysisPlot::Cursors{3, 7, 0.2, 4.78}));
    QCOMPARE(lineText(r.readout(), QStringLiteral("ΔV")), QStringLiteral("4.58 V"));
    QCOMPARE(r.plot().viewY(), (ZoomPlot::Range{0, 5}));
    // A slower time base: the same milliseconds.
    r.command(settingsAt(TimeBase::Ms2));
    QCOMPARE(r.plot().cursors().timeA, 3.0);
    QCOMPARE(r.plot().cursors().timeB, 7.0);
}

// "Keep running on trigger": each triggered sweep lands with its trigger
// sample at the alignment's place and is averaged there, so a square wave
// keeps its swing; an untriggered one is said, not averaged.
void TstAnalysisWindow::alignedOnTheTrigger()
{
    Rig r;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.csv"));
    r.window->files().chooseSavePath = [&](const QString &) { return path; };
    r.window->toggleLog();
    r.feed.setAlignment(0.5);
    r.window->setAveraging(16);
    // 1 kHz at 1 ms/div: a rising edge every 25 samples, the phase anywhere.
    for (int i = 0; i < 16; ++i) {
        const double phase = 0.05 + 0.9 * i / 16.0;
        // The first sample at or past the first rising edge (4.8 V from the
        // middle of the period on).
        int trigger = 0;
        const Signal wave = square(1000, phase);
        while (trigger < 499 && !(wave((trigger)*40e-6) < 1 && wave((trigger + 1) * 40e-6) > 1))
            ++trigger;
        r.publish(wave, trigger + 1);
    }
    QCOMPARE(r.window->session().averaged(), 16);
    // Unaligned, 16 phases would average to a ripple; aligned they keep 4.6 V.
    QVERIFY2(*r.window->session().values()[std::size_t(analysis::Quantity::PeakToPeak)] > 4.4,
             qPrintable(lineText(r.readout(), QStringLiteral("p-p"))));
    QCOMPARE(r.window->session().marker()->x(), 10.0);
    QVERIFY(r.window->statusText().contains(QStringLiteral("aligned on the trigger at 50 %")));

    const QList<QPointF> average = r.window->session().shown();
    r.publish(square(1000, 0.5)); // did not trigger
    QCOMPARE(r.window->session().averaged(), 16);
    QCOMPARE(r.window->session().shown(), average);
    QVERIFY(r.window->session().untriggered());
    QVERIFY(r.window->statusText().contains(QStringLiteral("Auto")));
    r.window->toggleLog();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 1 + 17 + 1);
    QVERIFY(flagOf(lines.at(17)).endsWith("untriggered (not averaged)"));
}

// Sweeps of a free run start anywhere in the wave: averaged, a square wave
// would melt into a ripple. Without alignment nothing is averaged, the
// status line says why, and the log's rows say so.
void TstAnalysisWindow::averagingNeedsATrigger()
{
    Rig r;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.csv"));
    r.window->files().chooseSavePath = [&](const QString &) { return path; };
    r.window->toggleLog();
    r.window->setAveraging(16);
    for (int i = 0; i < 16; ++i)
        r.publish(square(1000, 0.9 * i / 16.0));
    QCOMPARE(r.window->session().averaged(), 0);
    QCOMPARE(r.window->session().shown(), r.window->session().live());
    QVERIFY(*r.window->session().values()[std::size_t(analysis::Quantity::PeakToPeak)] > 4.4);
    QCOMPARE(r.window->session().stats().sweeps(), 16);
    QVERIFY2(r.window->statusText().contains(QStringLiteral("averaging needs a trigger")),
             qPrintable(r.window->statusText()));
    r.window->toggleLog();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 1 + 16 + 1);
    QVERIFY2(flagOf(lines.at(16)).endsWith("not averaged (averaging needs a trigger)"),
             lines.at(16).constData());
    // Aligned on the trigger, the same window averages.
    r.feed.setAlignment(0.5);
    QVERIFY(!r.window->statusText().contains(QStringLiteral("averaging needs a trigger")));
}

// The trend: one point per sweep at the log's rows, its frequency the
// row's; a flagged frequency breaks the line rather than plotting an alias;
// Reset starts it afresh while a settings change runs on.
void TstAnalysisWindow::trendFollowsTheLog()
{
    Rig r(settingsAt(TimeBase::Ms1, 1000));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.csv"));
    r.window->files().chooseSavePath = [&](const QString &) { return path; };
    r.window->toggleLog();
    r.window->tabs()->setCurrentIndex(2);
    const double hz[] = {1000, 1000, 1250, 800, 1000};
    for (const double f : hz)
        r.publish(square(f));
    // 20 kHz generator at 1 ms/div (25 kHz sample rate): above fs/2, flagged.
    r.command(settingsAt(TimeBase::Ms1, 20000));
    r.publish(square(20000));
    r.window->setTrendQuantity(analysis::Quantity::Frequency);
    r.window->toggleLog();

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<QByteArray> rows = file.readAll().split('\n');
    rows.removeFirst(); // header
    rows.removeLast();  // after the last '\n'
    const TrendPlot &trend = *r.window->trendPlot();
    // The plot on show is drawn at its own pace.
    QTRY_COMPARE(trend.means().size(), rows.size());
    QCOMPARE(trend.secondsPerUnit(), 1.0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QByteArray frequency = rows[i].split(',').at(1);
        const double plotted = trend.means()[i].y() * trend.valueScale();
        if (rows[i].contains("generator above fs/2"))
            QVERIFY2(std::isnan(plotted), rows[i].constData());
        else
            QVERIFY2(std::abs(plotted - frequency.toDouble()) < 1e-6, rows[i].constData());
    }
    QVERIFY(r.window->trendText().startsWith(QStringLiteral("6 sweeps, 6 points")));
    // Points lie in time order from 0.
    QCOMPARE(trend.means().front().x(), 0.0);
    for (qsizetype i = 1; i < trend.means().size(); ++i)
        QVERIFY(trend.means()[i].x() >= trend.means()[i - 1].x());

    r.window->resetStatistics();
    QCOMPARE(r.window->session().trend().sweeps(), 0);
}

// Aligned on the trigger at the centre, a sweep of 20 ms may lie anywhere
// from -10 to 30 ms: Home shows that only until sweeps came, then the
// panel's axis and where they lay.
void TstAnalysisWindow::homeShowsWhereAlignedSweepsLay()
{
    Rig r;
    r.feed.setAlignment(0.5);
    QCOMPARE(r.plot().fullX(), (ZoomPlot::Range{-10, 30}));
    r.publish(square(1000), 50); // trigger at 2 ms, placed at 10 ms: 8 to 28 ms
    QCOMPARE(r.plot().fullX(), (ZoomPlot::Range{0, 28}));
    r.publish(square(1000), 450); // 18 ms at 10 ms: -8 to 12 ms
    QCOMPARE(r.plot().fullX(), (ZoomPlot::Range{-8, 28}));
    r.window->resetStatistics();
    r.publish(square(1000), 450);
    QCOMPARE(r.plot().fullX(), (ZoomPlot::Range{-8, 20}));
}

void TstAnalysisWindow::exportsWhatIsOnShow()
{
    Rig r;
    QTemporaryDir dir;
    r.window->files().chooseSavePath = [&](const QString &name) { return dir.filePath(name); };
    r.feed.setAlignment(0.1);
    r.window->setAveraging(2);
    r.publish(level(1.0), 50);
    r.publish(level(2.0), 50);

    // The trace on show is the average, in the axis's unit, the whole record.
    r.window->saveSweepAs();
    QFile sweepFile(dir.filePath(QStringLiteral("sweep.csv")));
    QVERIFY(sweepFile.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = sweepFile.readAll().split('\n');
    QVERIFY2(rows.first().startsWith("# trace on show, last sweep 2, average of 2 sweeps"),
             rows.first().constData());
    QVERIFY2(rows.first().endsWith("sample period 0.04 ms"), rows.first().constData());
    QCOMPARE(rows.at(1), QByteArray("time_ms,volts"));
    QCOMPARE(rows.at(12).split(',').first().toDouble(), 0.4);
    QCOMPARE(rows.at(12).split(',').last().toDouble(), (quantized(1) + quantized(2)) / 2);
    QCOMPARE(rows.size(), 2 + 500 + 1);

    r.window->saveSpectrumAs();
    QFile spectrumFile(dir.filePath(QStringLiteral("spectrum.csv")));
    QVERIFY(spectrumFile.open(QIODevice::ReadOnly));
    const QList<QByteArray> bins = spectrumFile.readAll().split('\n');
    QCOMPARE(bins.first(), QByteArray("frequency_hz,dbv"));
    QCOMPARE(bins.size(), 1 + 251 + 1); // bins 0..250 of 500 points
    QCOMPARE(bins.at(2).split(',').first(), QByteArray("50"));

    r.window->saveImageAs();
    const QImage image(dir.filePath(QStringLiteral("analysis.png")));
    QCOMPARE(image.size(), r.window->size() * r.window->devicePixelRatioF());

    // A place that cannot be written: one error that says so.
    r.window->files().chooseSavePath = [](const QString &) {
        return QStringLiteral("/nonexistent/dir/x.csv");
    };
    r.window->saveSweepAs();
    QCOMPARE(r.errors.size(), 1);
    QVERIFY(
        r.errors.first().startsWith(QStringLiteral("Could not save /nonexistent/dir/x.csv\n\n")));
}

// Qt's own dialog writes its history to the user's settings when it closes;
// nothing of a run may outlive it.
void TstAnalysisWindow::saveDialogLeavesNoSettings()
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    Rig r;
    QTimer closer;
    connect(&closer, &QTimer::timeout, [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QFileDialog *>(w); dialog && dialog->isVisible())
                dialog->reject();
        }
    });
    closer.start(20);
    QCOMPARE(r.window->files().askPath(QStringLiteral("Save sweep as CSV"),
                                       QStringLiteral("sweep.csv"), false),
             QString());
    QVERIFY2(QDir(config.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             qPrintable(
                 QDir(config.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ')));
}

// One row a sweep; the instrument going away is a row of its own and the
// status line says it until sweeps come again.
void TstAnalysisWindow::logsOneRowPerSweep()
{
    Rig r;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.csv"));
    r.window->files().chooseSavePath = [&](const QString &) { return path; };
    r.window->toggleLog();
    QVERIFY(r.window->session().log().running());
    r.publish(square(1000));
    r.feed.setLive(false);
    QVERIFY(r.window->statusText().contains(QStringLiteral("instrument disconnected")));
    r.publish(square(500));
    QVERIFY(!r.window->statusText().contains(QStringLiteral("disconnected")));
    r.window->toggleLog();
    QVERIFY(!r.window->session().log().running());
    r.publish(square(250));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 5); // header, a row, the event, a row, the last line's end
    QVERIFY(lines.at(0).startsWith("time,frequency_hz"));
    QVERIFY(lines.at(0).contains(",flag,"));
    QCOMPARE(lines.at(1).split(',').at(1), QByteArray("1000"));
    QVERIFY(lines.at(2).endsWith(",,,,,,,,,,,instrument disconnected,,,,,,,"));
    QCOMPARE(lines.at(3).split(',').at(1).toDouble(), 500.0);
    QVERIFY(r.errors.isEmpty());
}

void TstAnalysisWindow::failingLogStopsWithOneError()
{
    Rig r;
    r.window->files().chooseSavePath = [](const QString &) { return QStringLiteral("/dev/full"); };
    QPushButton *button = nullptr;
    for (QPushButton *b : r.window->findChildren<QPushButton *>())
        if (b->text().contains(QStringLiteral("Log to CSV")))
            button = b;
    QVERIFY(button);
    button->click();
    for (int i = 0; i < 5; ++i)
        r.publish(square(1000));
    QCOMPARE(r.errors.size(), 1);
    QVERIFY2(r.errors.first().contains(QStringLiteral("/dev/full")), qPrintable(r.errors.first()));
    QVERIFY(!r.window->session().log().running());
    QVERIFY(button->text().contains(QStringLiteral("Log to CSV")));
    // The window goes on following.
    QCOMPARE(r.window->session().stats().sweeps(), 5);
}

void TstAnalysisWindow::unknownReadsDash_data()
{
    QTest::addColumn<std::optional<Sweep>>("sweep"); // nullopt: none captured yet
    QTest::addColumn<QStringList>("dashed");         // lines that must read "—"
    const QStringList all{"A",   "B",    "frequency", "period", "duty", "max", "min",
                          "p-p", "mean", "rms",       "rise",   "fall", "peak"};
    const CaptureSettings ms1 = settingsAt(TimeBase::Ms1);
    QTest::newRow("none yet, as after a search") << std::optional<Sweep>() << all;
    QTest::newRow("flat line") << std::optional(captured(ms1, level(2.5)))
                               << QStringList{"frequency", "period", "duty", "rise", "fall"};
    QTest::newRow("under two periods")
        << std::optional(captured(ms1, square(40))) << QStringList{"frequency", "period", "duty"};
    // Above the 5 V axis the plot draws nothing; the numbers still come.
    QTest::newRow("clipped at the top") << std::optional(captured(ms1, [](double t) {
        return std::fmod(t * 1000, 1.0) < 0.5 ? 10.0 : 0.0;
    })) << QStringList();
    CaptureSettings unknownScale = ms1;
    unknownScale.timeScale = 0;
    QTest::newRow("time scale unknown")
        << std::optional(captured(unknownScale, square(1000)))
        << QStringList{"frequency", "period", "duty", "rise", "fall", "peak"};
}

void TstAnalysisWindow::unknownReadsDash()
{
    QFETCH(std::optional<Sweep>, sweep);
    QFETCH(QStringList, dashed);
    CaptureSettings fiveVolts = sweep ? sweep->settings : settingsAt(TimeBase::Ms1);
    fiveVolts.voltRange = 5;
    Rig r(fiveVolts);
    if (sweep) {
        sweep->settings = fiveVolts;
        r.feed.publish(*sweep);
    }
    r.window->keepReference();
    r.window->setAveraging(4);
    r.window->setPersistence(8);
    if (sweep)
        r.feed.publish(*sweep);
    const QString text = r.readout();
    QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("nan|inf"),
                                               QRegularExpression::CaseInsensitiveOption)),
             qPrintable(text));
    for (const QString &name : dashed) {
        const QRegularExpression unknown(
            QStringLiteral("^%1 .*—").arg(QRegularExpression::escape(name)),
            QRegularExpression::MultilineOption);
        QVERIFY2(text.contains(unknown), qPrintable(name + QStringLiteral(" in\n") + text));
    }
    // Both views and the table draw it.
    for (const int tab : {0, 1}) {
        r.window->tabs()->setCurrentIndex(tab);
        QVERIFY(!r.window->grab().isNull());
    }
    for (int c = 0; c < StatsTable::kColumns; ++c)
        QVERIFY(!r.window->statsTable()
                     ->cellText(analysis::Quantity::Max, c)
                     .contains(QStringLiteral("nan")));
}

void TstAnalysisWindow::crispAtTheScreensDensity()
{
    Rig r;
    r.publish(square(1000));
    AnalysisPlot &plot = r.plot();
    const qreal ratio = plot.devicePixelRatioF();
    const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
    QCOMPARE(ratio, scale.isEmpty() ? 1.0 : scale.toDouble());
    const QImage image = plot.grab().toImage();
    QCOMPARE(image.size(), plot.size() * ratio);
    // The plot's frame on a row between the grid lines: one device pixel of
    // its exact colour, not a blurred line twice as wide.
    const int y = int((plot.plotArea().top() + 7) * ratio);
    int frame = 0;
    for (int x = 0; x < int(plot.plotArea().left() * ratio) + 3; ++x)
        frame += image.pixelColor(x, y) == QColor(96, 96, 96);
    QCOMPARE(frame, 1);
}

void TstAnalysisWindow::opensFromTheChartMenu()
{
    PanelFixture p;
    TMain &w = *p.w;
    QAction *open = nullptr;
    for (QAction *a : w.Chart->actions())
        if (a->text() == QStringLiteral("Analysis…"))
            open = a;
    QVERIFY(open);
    QCOMPARE(open->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
    QVERIFY(!w.analysisWindow());
    open->trigger();
    AnalysisWindow *window = w.analysisWindow();
    QVERIFY(window && window->isVisible());
    QVERIFY(window->isWindow());
    window->close();
    QVERIFY(!window->isVisible());
    open->trigger();
    QCOMPARE(w.analysisWindow(), window);
    QVERIFY(window->isVisible());
    QVERIFY(window->minimumWidth() >= 400 && window->minimumHeight() >= 300);
    QVERIFY(window->maximumWidth() > window->minimumWidth());
}

// The panel with the window open and busy (averaging, persistence, a log)
// and without: the same bytes at the same times, the same sweep and state.
void TstAnalysisWindow::panelUnchangedWithTheWindowOpen()
{
    QTemporaryDir dir;
    const auto run = [&](bool withWindow) {
        PanelFixture p({.settingsSent = false});
        TMain &w = *p.w;
        if (withWindow) {
            w.openAnalysis();
            AnalysisWindow &a = *w.analysisWindow();
            a.setAveraging(8);
            a.setPersistence(16);
            a.files().chooseSavePath = [&](const QString &) {
                return dir.filePath(QStringLiteral("log.csv"));
            };
            a.toggleLog();
        }
        w.Timer1Timer(w.Timer1); // the start's settings
        for (int i = 0; i < 4; ++i) {
            p.fake.pendingReads = {frame(i * 7, acquire::kTriggerNone)};
            w.Timer1Timer(w.Timer1);
        }
        w.RadioButton5VClick(&w);
        w.RadioButton2msClick(&w);
        w.Timer1Timer(w.Timer1);
        p.fake.pendingReads = {frame(3, acquire::kTriggerNone), frame(5, 120)};
        w.Timer1Timer(w.Timer1);
        w.Timer1Timer(w.Timer1);
        QStringList seen;
        for (const FakePort::Write &write : p.fake.writes)
            seen << QString::number(write.atMs) + QLatin1Char(':')
                    + QString::fromLatin1(write.bytes.toHex());
        seen << QStringLiteral("toggle %1 marker %2 points %3")
                    .arg(w.ToggleBox->isChecked())
                    .arg(w.ChartLineSeries3->Count())
                    .arg(w.ChartLineSeries1->Count());
        for (const QPointF &pt : w.ChartLineSeries1->points())
            seen << QString::number(pt.x()) + QLatin1Char(',') + QString::number(pt.y());
        return seen;
    };
    const QStringList without = run(false);
    const QStringList with = run(true);
    QCOMPARE(with, without);
    QVERIFY(without.size() > 500); // the script drew sweeps
}

// One sweep through the real panel: the model holds what the frame sent,
// the chart draws the same points, and the panel's CSV export writes them.
void TstAnalysisWindow::modelChartAndCsvAgree()
{
    PanelFixture p({.settingsSent = false});
    TMain &w = *p.w;
    w.openAnalysis();
    w.Timer1Timer(w.Timer1); // the start's settings
    // The frame in flight when the command went is passed over.
    p.fake.pendingReads = {frame(3, acquire::kTriggerNone)};
    w.Timer1Timer(w.Timer1);
    p.fake.pendingReads = {frame(7, 120)};
    w.Timer1Timer(w.Timer1);
    QVERIFY(w.sweeps().count() >= 1);
    const Sweep &sweep = *w.sweeps().last();
    QCOMPARE(sweep.trigger, std::optional<int>(120));
    QCOMPARE(sweep.settings.unit, sweeps::TimeUnit::Milliseconds);
    const QList<QPointF> model = analysis::sweepPoints(sweep);
    for (int i = 0; i < sweeps::kSamples; ++i)
        QCOMPARE(sweep.samples[std::size_t(i)], ((i + 7) / 25) % 2 ? 240 : 10);

    // At 1 ms/div the chart shows the whole sweep: the same points.
    QCOMPARE(w.ChartLineSeries1->points(), model);
    // The analysis window took that sweep, once.
    QCOMPARE(w.analysisWindow()->session().live(), model);
    QCOMPARE(w.analysisWindow()->session().stats().sweeps(), qint64(1));

    QTemporaryDir dir;
    w.chooseSavePath = [&](const QString &name) { return dir.filePath(name); };
    w.Chart->actions().at(0)->trigger(); // Save sweep as CSV…
    QFile csv(dir.filePath(QStringLiteral("sweep.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    QCOMPARE(lines.first(),
             QByteArray("# sweep ") + QByteArray::number(quint64(sweep.number))
                 + ": 500 samples, sample period 0.04 ms, trigger at sample 120");
    QCOMPARE(lines.at(1), QByteArray("time_ms,volts"));
    QCOMPARE(lines.size(), 2 + 500 + 1);
    for (int i = 0; i < sweeps::kSamples; ++i) {
        const QList<QByteArray> fields = lines.at(2 + i).split(',');
        QCOMPARE(QPointF(fields.at(0).toDouble(), fields.at(1).toDouble()), model.at(i));
    }
    w.Ready = false;
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TstAnalysisWindow t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_analysiswindow.moc"
