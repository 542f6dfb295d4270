// The analysis window on a real chart (offscreen): it follows the sweeps the
// chart draws and its scale, freezes without touching the panel, resets its
// averaging when the scale changes, moves its cursors by mouse and keys,
// zooms and fits, reads the spectrum's peak, logs to a file and stops on a
// failed write, and reads "—" rather than NaN for sweeps it cannot measure.
// On a real TMain: the chart's menu opens it, and with it open the panel
// puts the same bytes on the line at the same times as without it.

#include "tests/common/FakePort.h"

#include "acquire/FrameFormat.h"
#include "display/ChartView.h"
#include "ui/AnalysisPlot.h"
#include "ui/AnalysisWindow.h"
#include "ui/FrequencyPlot.h"
#include "ui/MainForm.h"
#include "ui/PlotTicks.h"
#include "ui/StatsTable.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// A sweep as the decoders plot it: n points spaced by `spacing` in the axis
// unit from x = 0, volts from signal(seconds).
QList<QPointF> sweep(int n, double spacing, bool micro, const std::function<double(double)> &signal)
{
    const double unit = micro ? 1e-6 : 1e-3;
    QList<QPointF> points;
    for (int i = 0; i < n; ++i)
        points.append(QPointF(i * spacing, signal(i * spacing * unit)));
    return points;
}

// A square wave of 0.2 to 4.8 V at hz, its phase off the sample times.
std::function<double(double)> square(double hz)
{
    return [hz](double t) { return std::fmod(t * hz + 0.37, 1.0) < 0.5 ? 4.8 : 0.2; };
}

// 500 points over 20 ms: the 1 ms/div sweep.
QList<QPointF> squareSweep(double hz) { return sweep(500, 0.04, false, square(hz)); }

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

// A chart at 1 ms/div, 10 V, and a window following it, shown.
struct Rig {
    ChartView chart;
    std::unique_ptr<AnalysisWindow> window;
    QStringList errors;

    explicit Rig(double timeMax = 20, bool micro = false)
    {
        chart.resize(720, 300);
        chart.setTimeAxisMax(timeMax);
        chart.setTimeUnitMicro(micro);
        chart.setVoltAxisMax(10);
        window = std::make_unique<AnalysisWindow>(chart);
        window->files().showError = [this](const QString &m) { errors << m; };
        window->present();
    }
    // Draws a sweep on the chart as the decoders do: once, when drawing resumes.
    void feed(const QList<QPointF> &points)
    {
        chart.suspendDrawing();
        chart.waveform().Clear();
        for (const QPointF &p : points)
            chart.waveform().Add(p.x(), p.y());
        chart.resumeDrawing();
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

// A window wired to a fake port and clock, started as after a search that
// found a model-3 instrument.
struct Panel {
    FakeClock clock;
    FakePort fake{clock};
    std::unique_ptr<TMain> w;

    Panel()
    {
        w = std::make_unique<TMain>();
        w->port = &fake;
        w->waits = &clock;
        w->DeviceModel = 3;
        w->Ready = true;
        w->SampleIndex = 499;
        w->GenFrequency = 1000;
        w->GenDuty = 50;
        w->TriggerLevel = 110;
        w->TriggerEdge = 'R';
        w->RadioButton1msClick(w.get());
        w->ToggleBoxChange(w.get());
    }
    ~Panel() { w.reset(); }
};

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
    void freezeStopsFollowingOnly();
    void referenceKeepsItsTimes();
    void averagingStartsAfresh_data();
    void averagingStartsAfresh();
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
    void exportsWhatIsOnShow();
    void saveDialogLeavesNoSettings();
    void logsOneRowPerSweep();
    void failingLogStopsWithOneError();
    void unknownReadsDash_data();
    void unknownReadsDash();
    void crispAtTheScreensDensity();
    void opensFromTheChartMenu();
    void panelUnchangedWithTheWindowOpen();
};

void TstAnalysisWindow::followsSweepsAndScale()
{
    Rig r;
    r.feed(squareSweep(1000));
    QCOMPARE(r.window->session().live(), r.chart.waveform().points());
    QCOMPARE(readValue(r.readout(), QStringLiteral("frequency")), 1000.0);
    r.feed(squareSweep(500));
    QCOMPARE(readValue(r.readout(), QStringLiteral("frequency")), 500.0);
    QCOMPARE(r.window->session().stats().sweeps(), 2);
    QTRY_COMPARE(r.window->statsTable()->cellText(analysis::Quantity::Frequency, 5),
                 QStringLiteral("2"));

    // Cursors stay where the user left them while sweeps come.
    const AnalysisPlot::Cursors before = r.plot().cursors();
    r.feed(squareSweep(2000));
    QCOMPARE(r.plot().cursors(), before);

    // A faster time base: the μs axis, its maximum, the cursors at the same
    // places relative to the axis.
    r.chart.setTimeAxisMax(2000);
    r.chart.setTimeUnitMicro(true);
    QCOMPARE(r.window->session().scale(), (SweepScale{2000, 10, true}));
    QCOMPARE(r.plot().fullX(), (ZoomPlot::Range{0, 2000}));
    QCOMPARE(r.plot().cursors().timeA, before.timeA * 100);
    r.feed(sweep(50, 40, true, square(5000)));
    QCOMPARE(readValue(r.readout(), QStringLiteral("frequency")), 5000.0);
    QVERIFY(r.readout().contains(QStringLiteral("period 200.0 μs")));

    // Points past the time axis's end are not on show and not measured.
    QList<QPointF> longer = sweep(100, 40, true, square(5000));
    r.feed(longer);
    QCOMPARE(r.window->session().live(), longer.mid(0, 51));
}

void TstAnalysisWindow::freezeStopsFollowingOnly()
{
    Rig r;
    const QList<QPointF> first = squareSweep(1000);
    r.feed(first);
    r.window->setFrozen(true);
    const QList<QPointF> second = squareSweep(2000);
    r.feed(second);
    r.chart.setVoltAxisMax(5);
    // The panel drew the sweep and took the range; the window kept its own.
    QCOMPARE(r.chart.waveform().points(), second);
    QCOMPARE(r.window->session().live(), first);
    QCOMPARE(r.window->session().scale().voltMax, 10.0);
    QCOMPARE(r.window->session().stats().sweeps(), 1);

    // Following again takes what the panel shows now.
    r.window->setFrozen(false);
    QCOMPARE(r.window->session().live(), second);
    QCOMPARE(r.window->session().scale().voltMax, 5.0);
    QCOMPARE(r.window->session().stats().sweeps(), 1); // the range change started afresh
}

void TstAnalysisWindow::referenceKeepsItsTimes()
{
    Rig r;
    const QList<QPointF> kept = squareSweep(1000);
    r.feed(kept);
    r.window->keepReference();
    r.feed(squareSweep(2000));
    QCOMPARE(r.window->session().reference(), kept);
    // A faster time base: the same times, now in μs.
    r.chart.setTimeAxisMax(2000);
    r.chart.setTimeUnitMicro(true);
    QCOMPARE(r.window->session().reference().size(), kept.size());
    QCOMPARE(r.window->session().reference().at(10).x(), kept.at(10).x() * 1000);
    QCOMPARE(r.window->session().reference().at(10).y(), kept.at(10).y());
    r.window->clearReference();
    QVERIFY(r.window->session().reference().isEmpty());
}

void TstAnalysisWindow::averagingStartsAfresh_data()
{
    QTest::addColumn<std::function<void(Rig &)>>("change");
    QTest::addColumn<bool>("afresh");
    using F = std::function<void(Rig &)>;
    QTest::newRow("time axis maximum") << F([](Rig &r) { r.chart.setTimeAxisMax(40); }) << true;
    QTest::newRow("time unit") << F([](Rig &r) { r.chart.setTimeUnitMicro(true); }) << true;
    QTest::newRow("range") << F([](Rig &r) { r.chart.setVoltAxisMax(5); }) << true;
    QTest::newRow("new instrument") << F([](Rig &r) { r.window->resetForNewInstrument(); }) << true;
    QTest::newRow("reset button") << F([](Rig &r) {
        for (QPushButton *b : r.window->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("&Reset"))
                b->click();
    }) << true;
    // The panel sets its axes again on every time-base click: the same
    // values change nothing.
    QTest::newRow("same axes again") << F([](Rig &r) {
        r.chart.setVoltAxisMax(10);
        r.chart.setTimeAxisMax(20);
        r.chart.setVoltIntervals(10);
    }) << false;
    // A cleared chart (every settings command) is no sweep to average.
    QTest::newRow("empty sweep") << F([](Rig &r) { r.feed({}); }) << false;
}

void TstAnalysisWindow::averagingStartsAfresh()
{
    QFETCH(std::function<void(Rig &)>, change);
    QFETCH(bool, afresh);
    Rig r;
    r.window->setAveraging(4);
    for (int i = 0; i < 3; ++i)
        r.feed(sweep(500, 0.04, false, [i](double) { return i; }));
    QCOMPARE(r.window->session().averaged(), 3);
    change(r);
    QCOMPARE(r.window->session().averaged(), afresh ? 0 : 3);
    QCOMPARE(r.window->session().stats().sweeps(), afresh ? 0 : 3);
    const QList<QPointF> next = sweep(500, 0.04, false, [](double) { return 9; });
    r.feed(next);
    QCOMPARE(r.window->session().averaged(), afresh ? 1 : 4);
    QCOMPARE(r.window->session().shown().at(7).y(), afresh ? 9.0 : (0 + 1 + 2 + 9) / 4.0);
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
    // A ramp: the trace's voltage at t ms is t / 2 V.
    r.feed(sweep(500, 0.04, false, [](double t) { return t * 1000 / 2; }));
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
            QVERIFY(std::abs(readValue(text, name, 1) - value / 2) < 0.006);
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
    r.feed(squareSweep(1000));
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
    r.feed(squareSweep(1000));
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
    r.feed(squareSweep(1000));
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
    QTest::addColumn<int>("points");
    QTest::addColumn<double>("spacing"); // axis unit
    QTest::addColumn<bool>("micro");
    QTest::addColumn<double>("axisMax");
    QTest::newRow("1 kHz at 1 ms/div") << 1000.0 << 500 << 0.04 << false << 20.0;
    QTest::newRow("1.03 kHz at 1 ms/div, between bins") << 1030.0 << 500 << 0.04 << false << 20.0;
    QTest::newRow("50 Hz at 10 ms/div") << 50.0 << 500 << 0.4 << false << 200.0;
    QTest::newRow("5 kHz in a window of 100 us/div") << 5000.0 << 50 << 40.0 << true << 2000.0;
}

void TstAnalysisWindow::spectrumPeak()
{
    QFETCH(double, hz);
    QFETCH(int, points);
    QFETCH(double, spacing);
    QFETCH(bool, micro);
    QFETCH(double, axisMax);
    Rig r(axisMax, micro);
    r.window->tabs()->setCurrentIndex(1);
    r.feed(sweep(points, spacing, micro, square(hz)));
    const double seconds = spacing * (micro ? 1e-6 : 1e-3);
    const double bin = 1 / (points * seconds);
    const QString text = r.readout();
    QVERIFY2(std::abs(readValue(text, QStringLiteral("peak")) - hz) <= bin, qPrintable(text));
    // The square's fundamental: 4/π of its 2.3 V half swing, as RMS, within
    // the Hann window's scalloping.
    const double fundamental = 20 * std::log10(4 / M_PI * 2.3 / std::sqrt(2.0));
    QVERIFY2(std::abs(readValue(text, QStringLiteral("peak"), 1) - fundamental) < 1.5,
             qPrintable(text));
    // The frequency axis reaches the Nyquist frequency.
    FrequencyPlot &plot = *r.window->spectrumPlot();
    QTRY_VERIFY(std::abs(plot.fullX().hi * plot.hzPerUnit() - 1 / (2 * seconds)) <= bin);
}

void TstAnalysisWindow::exportsWhatIsOnShow()
{
    Rig r;
    QTemporaryDir dir;
    r.window->files().chooseSavePath = [&](const QString &name) { return dir.filePath(name); };
    r.window->setAveraging(2);
    r.feed(sweep(500, 0.04, false, [](double) { return 1.0; }));
    r.feed(sweep(500, 0.04, false, [](double) { return 2.0; }));

    // The sweep on show is the average, in the axis's unit.
    r.window->saveSweepAs();
    QFile sweepFile(dir.filePath(QStringLiteral("sweep.csv")));
    QVERIFY(sweepFile.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = sweepFile.readAll().split('\n');
    QCOMPARE(rows.first(), QByteArray("time_ms,volts"));
    QCOMPARE(rows.at(11), QByteArray("0.4,1.5"));
    QCOMPARE(rows.size(), 1 + 500 + 1);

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

void TstAnalysisWindow::logsOneRowPerSweep()
{
    Rig r;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.csv"));
    r.window->files().chooseSavePath = [&](const QString &) { return path; };
    r.window->toggleLog();
    QVERIFY(r.window->session().log().running());
    r.feed(squareSweep(1000));
    r.feed({}); // a cleared chart: no row
    r.feed(squareSweep(500));
    r.window->toggleLog();
    QVERIFY(!r.window->session().log().running());
    r.feed(squareSweep(250));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 4); // header, two rows, the last line's end
    QVERIFY(lines.at(0).startsWith("time,frequency_hz"));
    QCOMPARE(lines.at(1).split(',').at(1), QByteArray("1000"));
    QCOMPARE(lines.at(2).split(',').at(1), QByteArray("500"));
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
        r.feed(squareSweep(1000));
    QCOMPARE(r.errors.size(), 1);
    QVERIFY2(r.errors.first().contains(QStringLiteral("/dev/full")), qPrintable(r.errors.first()));
    QVERIFY(!r.window->session().log().running());
    QVERIFY(button->text().contains(QStringLiteral("Log to CSV")));
    // The window goes on following.
    QCOMPARE(r.window->session().stats().sweeps(), 5);
}

void TstAnalysisWindow::unknownReadsDash_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<QStringList>("dashed"); // lines that must read "—"
    const QStringList all{"A",   "B",    "frequency", "period", "duty", "max", "min",
                          "p-p", "mean", "rms",       "rise",   "fall", "peak"};
    QTest::newRow("empty, as after a search") << QList<QPointF>() << all;
    QTest::newRow("one point") << QList<QPointF>{{0, 3}}
                               << QStringList{"frequency", "rise", "peak"};
    QTest::newRow("flat line") << sweep(500, 0.04, false, [](double) { return 2.5; })
                               << QStringList{"frequency", "period", "duty", "rise", "fall"};
    QTest::newRow("under two periods")
        << sweep(500, 0.04, false, square(40)) << QStringList{"frequency", "period", "duty"};
    // Above the 5 V axis the chart draws nothing; the numbers still come.
    QTest::newRow("clipped at the top") << sweep(500, 0.04, false, [](double t) {
        return std::fmod(t * 1000, 1.0) < 0.5 ? 10.0 : 0.0;
    }) << QStringList();
    QTest::newRow("points that are not numbers")
        << QList<QPointF>{{0, 1}, {0.04, std::nan("")}, {0.08, INFINITY}, {0.12, 2}}
        << QStringList{"frequency"};
}

void TstAnalysisWindow::unknownReadsDash()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(QStringList, dashed);
    Rig r;
    r.chart.setVoltAxisMax(5);
    r.feed(squareSweep(1000));
    r.feed(points);
    r.window->keepReference();
    r.window->setAveraging(4);
    r.window->setPersistence(8);
    r.feed(points);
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
    r.feed(squareSweep(1000));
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
    TMain w;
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
        Panel p;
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

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TstAnalysisWindow t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_analysiswindow.moc"
