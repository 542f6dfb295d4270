// The chart as drawn: the measurement box never hides the trace, and the
// screen, an image and a pixmap all get the same pixels.

#include "plot/ChartView.h"

#include <QApplication>
#include <QImage>
#include <QObject>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <functional>
#include <vector>

namespace {

bool isTrace(QRgb pixel) { return qBlue(pixel) > 200 && qRed(pixel) < 80 && qGreen(pixel) < 80; }

const QRgb kUntouched = qRgb(255, 0, 255);

// A sweep of 500 points on a 200 ms axis: dense swings from one sample to
// the next (a slow time base), or a square wave of a few edges.
void fillSweep(ChartView &chart, bool dense, double shift = 0)
{
    chart.suspendDrawing();
    chart.waveform().Clear();
    for (int i = 0; i < 500; ++i) {
        const double volts = dense ? (i % 2 ? 9.5 : 0.5) : (i % 100 < 50 ? 7.0 : 1.5);
        chart.waveform().Add(i * 200 / 500.0, volts + shift);
    }
    chart.resumeDrawing();
}

// Sweeps one after another on a 20 ms axis, as a decoder draws them: a
// square wave whose levels rise by step volts from one sweep to the next.
void streamSweeps(ChartView &chart, int count, double step)
{
    for (int sweep = 0; sweep < count; ++sweep) {
        chart.suspendDrawing();
        chart.waveform().Clear();
        for (int i = 0; i < 500; ++i)
            chart.waveform().Add(i * 20 / 500.0, 1.0 + sweep * step + (i % 50 < 25 ? 2.0 : 0.0));
        chart.resumeDrawing();
    }
}

// The chart with its trigger line and a held sweep's marker.
void setUpChart(ChartView &chart)
{
    chart.resize(720, 300);
    chart.setTimeAxisMax(200);
    chart.setVoltAxisMax(10);
    chart.setVoltIntervals(10);
    chart.setSampleRate(2500.0);
    chart.triggerLine().Add(0, 3.5);
    chart.triggerLine().Add(200, 3.5);
    chart.marker().Add(80, 3.5);
}

QImage screenOf(ChartView &chart)
{
    return chart.screen()
        ->grabWindow(chart.winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The first pixel where a and b differ, or an empty string.
QString firstDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes differ");
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("pixel %1,%2: %3 against %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16)
                    .arg(b.pixel(x, y), 8, 16);
        }
    }
    return {};
}

} // namespace

class TestChartView : public QObject {
    Q_OBJECT

private slots:
    void traceShowsThroughTheBox_data();
    void traceShowsThroughTheBox();
    void denseTraceIsDrawnWhole();
    void boxCatchesUpWithTheLastSweep();
    void heldSweepShowsItsNumbersAtOnce();
    void everyDeviceGetsTheSamePixels_data();
    void everyDeviceGetsTheSamePixels();
    void partialRepaintStaysInItsRegion();
    void suspendedChartKeepsTheScreen();
    void screenFollowsEverySweep();
    void pointsOffTheChart();
    void numbersGoOutsideWhenTheTraceFillsThePlot();
    void partialRepaintLeavesNoGhost_data();
    void partialRepaintLeavesNoGhost();
    void cursorsDraggedFromTheEdges();
    void cursorsKeepTheirTimesAcrossATimeBase();
};

// A flat sweep at the height of the box's first place (top right), in both
// ranges: the box moves off it, so its numbers lie on no trace, and every
// column of the plot area shows the trace. The 5 V range's square wave (the
// generator looped back, 0.2 to 4.6 V) leaves the box a place free of it too.
void TestChartView::traceShowsThroughTheBox_data()
{
    QTest::addColumn<double>("voltAxisMax");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<int>("periods");

    QTest::newRow("9 V on the 10 V range") << 10.0 << 9.0 << 9.0 << 0;
    QTest::newRow("9.6 V on the 10 V range") << 10.0 << 9.6 << 9.6 << 0;
    QTest::newRow("4.5 V on the 5 V range") << 5.0 << 4.5 << 4.5 << 0;
    QTest::newRow("4.8 V on the 5 V range") << 5.0 << 4.8 << 4.8 << 0;
    QTest::newRow("square wave, 2 periods, 5 V range") << 5.0 << 0.2 << 4.6 << 2;
    QTest::newRow("square wave, 2 periods, 10 V range") << 10.0 << 0.2 << 4.6 << 2;
}

void TestChartView::traceShowsThroughTheBox()
{
    QFETCH(double, voltAxisMax);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(int, periods);

    ChartView chart;
    chart.resize(720, 300);
    chart.setTimeAxisMax(20);
    chart.setVoltAxisMax(voltAxisMax);
    chart.setVoltIntervals(static_cast<int>(voltAxisMax));
    chart.setSampleRate(25000.0);
    const QRectF firstPlace = chart.measurementBox();
    chart.suspendDrawing();
    for (int i = 0; i < 500; ++i) {
        // A quarter period late, so that no edge lies at the plot's middle.
        const bool isHigh = periods == 0 || ((i * periods * 2 + 250) / 500) % 2 == 0;
        chart.waveform().Add(i * 20 / 500.0, isHigh ? high : low);
    }
    chart.resumeDrawing();
    QTRY_COMPARE_WITH_TIMEOUT(chart.shownMeasurementText(), chart.measurementText(), 10000);

    const QRectF plot = chart.plotArea();
    const double y = plot.bottom() - high / voltAxisMax * plot.height();
    const double yLow = plot.bottom() - low / voltAxisMax * plot.height();
    const bool crossesFirstPlace = firstPlace.top() < y && y < firstPlace.bottom();
    const QRectF box = chart.measurementBox();
    const QImage image = chart.grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    for (int x = int(plot.left()) + 2; x < int(plot.right()) - 2; ++x) {
        bool found = false;
        for (int dy = -1; dy <= 1 && !found; ++dy)
            found = isTrace(image.pixel(int(x * ratio), int((y + dy) * ratio)))
                || isTrace(image.pixel(int(x * ratio), int((yLow + dy) * ratio)));
        QVERIFY2(found,
                 qPrintable(QStringLiteral("no trace at column %1 (box %2..%3)")
                                .arg(x)
                                .arg(box.left())
                                .arg(box.right())));
    }
    if (!crossesFirstPlace) {
        QCOMPARE(box.topRight(), firstPlace.topRight()); // a box the trace leaves alone stays
        return;
    }
    for (int by = int(box.top()); by < int(box.bottom()); ++by) {
        for (int bx = int(box.left()); bx < int(box.right()); ++bx)
            QVERIFY2(!isTrace(image.pixel(int(bx * ratio), int(by * ratio))),
                     qPrintable(QStringLiteral("trace over the box at %1,%2").arg(bx).arg(by)));
    }
}

// A trace that swings across the chart between every two samples (a slow
// time base) is drawn into the pixels directly: every column of the plot
// area holds some of it, the box does not hide it, and nothing is drawn
// outside the plot area.
void TestChartView::denseTraceIsDrawnWhole()
{
    ChartView chart;
    chart.resize(720, 300);
    chart.setTimeAxisMax(200);
    chart.setVoltAxisMax(10);
    chart.setVoltIntervals(10);
    chart.suspendDrawing();
    for (int i = 0; i < 500; ++i)
        chart.waveform().Add(i * 200 / 500.0, i % 2 ? 9.5 : 0.5);
    chart.resumeDrawing();

    const QImage image = chart.grab().toImage();
    const QRectF plot = chart.plotArea();
    const QRectF box = chart.measurementBox();
    bool overTheBox = false;
    for (int x = int(plot.left()) + 1; x < int(plot.right()) - 1; ++x) {
        bool found = false;
        for (int y = int(plot.top()); y < int(plot.bottom()) && !found; ++y) {
            found = isTrace(image.pixel(x, y));
            overTheBox = overTheBox || (found && box.contains(x, y));
        }
        QVERIFY2(found, qPrintable(QStringLiteral("no trace in column %1").arg(x)));
    }
    QVERIFY(overTheBox);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (isTrace(image.pixel(x, y)))
                QVERIFY2(
                    plot.adjusted(-1, -2, 2, 1).contains(x, y),
                    qPrintable(QStringLiteral("trace outside the plot at %1,%2").arg(x).arg(y)));
        }
    }
}

// Sweeps streaming in faster than anyone reads: the box may skip some, but
// once they stop (a held sweep) it shows the last one's numbers.
void TestChartView::boxCatchesUpWithTheLastSweep()
{
    ChartView chart;
    chart.resize(720, 300);
    chart.setTimeAxisMax(20);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    streamSweeps(chart, 20, 0.25);
    QVERIFY(chart.measurementText().contains(QStringLiteral("max 7.75 V")));
    QTRY_COMPARE_WITH_TIMEOUT(chart.shownMeasurementText(), chart.measurementText(), 10000);
}

// A marker put down holds the sweep on show: the repaint that shows the
// marker shows that sweep's numbers too, however recently the box was drawn.
void TestChartView::heldSweepShowsItsNumbersAtOnce()
{
    ChartView chart;
    chart.resize(720, 300);
    chart.setTimeAxisMax(20);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    streamSweeps(chart, 2, 1.0);
    chart.marker().Add(10, 2.0);
    chart.repaint();
    QCOMPARE(chart.shownMeasurementText(), chart.measurementText());
}

// The screen (the window's own pixels, where a dense trace is written
// directly), an image at an offset and a pixmap show the same chart.
void TestChartView::everyDeviceGetsTheSamePixels_data()
{
    QTest::addColumn<bool>("dense");
    QTest::newRow("dense trace") << true;
    QTest::newRow("square wave") << false;
}

void TestChartView::everyDeviceGetsTheSamePixels()
{
    QFETCH(bool, dense);

    ChartView chart;
    setUpChart(chart);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    fillSweep(chart, dense, 0.25);
    fillSweep(chart, dense); // over the last sweep: nothing of it may stay
    QTRY_COMPARE_WITH_TIMEOUT(chart.shownMeasurementText(), chart.measurementText(), 10000);
    chart.repaint(chart.plotArea().toAlignedRect());

    const QImage pixmap = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint offset(13, 7);
    QImage image(chart.size() + QSize(20, 20), QImage::Format_RGB32);
    image.fill(kUntouched);
    chart.render(&image, offset);
    const QImage screen = screenOf(chart);

    const QString imageDiffers = firstDifference(image.copy(QRect(offset, chart.size())), pixmap);
    QVERIFY2(imageDiffers.isEmpty(), qPrintable(imageDiffers));
    const QString screenDiffers = firstDifference(screen, pixmap);
    QVERIFY2(screenDiffers.isEmpty(), qPrintable(screenDiffers));
    QCOMPARE(image.pixel(offset.x() - 1, offset.y() - 1), kUntouched);
    QCOMPARE(image.pixel(offset.x() + chart.width(), offset.y() + chart.height()), kUntouched);
}

// A repaint of part of the plot area writes nothing outside that part, a
// dense trace included.
void TestChartView::partialRepaintStaysInItsRegion()
{
    ChartView chart;
    setUpChart(chart);
    fillSweep(chart, true);
    const QRect plot = chart.plotArea().toAlignedRect();
    const QRect left(plot.topLeft(), QSize(plot.width() / 2, plot.height()));

    QImage image(chart.size(), QImage::Format_RGB32);
    image.fill(kUntouched);
    // The region lands at the offset given: here where it lies in the chart.
    chart.render(&image, left.topLeft(), QRegion(left));
    const QImage whole = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb expected = left.contains(x, y) ? whole.pixel(x, y) : kUntouched;
            QVERIFY2(image.pixel(x, y) == expected,
                     qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
        }
    }
}

// While drawing is off the screen keeps the last sweep, whatever asks for a
// repaint; when it resumes, the screen shows everything that changed
// meanwhile, the axes included.
void TestChartView::suspendedChartKeepsTheScreen()
{
    ChartView chart;
    setUpChart(chart);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    fillSweep(chart, false);
    QTRY_COMPARE_WITH_TIMEOUT(chart.shownMeasurementText(), chart.measurementText(), 10000);
    chart.repaint();
    const QImage before = screenOf(chart);

    chart.suspendDrawing();
    chart.waveform().Clear();
    for (int i = 0; i < 250; ++i)
        chart.waveform().Add(i * 200 / 500.0, 4.0);
    chart.setVoltAxisMax(5);
    chart.setVoltIntervals(5);
    chart.repaint();
    QCoreApplication::processEvents();
    const QString changed = firstDifference(screenOf(chart), before);
    QVERIFY2(changed.isEmpty(), qPrintable(changed));

    chart.resumeDrawing();
    QTRY_COMPARE_WITH_TIMEOUT(chart.shownMeasurementText(), chart.measurementText(), 10000);
    QCoreApplication::processEvents();
    const QString stale = firstDifference(
        screenOf(chart), chart.grab().toImage().convertToFormat(QImage::Format_RGB32));
    QVERIFY2(stale.isEmpty(), qPrintable(stale));
}

// A sweep repaints only where the series lie now and where the screen still
// shows them: whatever moves from one sweep to the next (the trace from the
// top of the chart to the bottom, a dense trace to a sparse one, a marker
// put down and taken away, the box's numbers), the screen ends up as a
// whole repaint draws it, with nothing of an earlier sweep left over.
void TestChartView::screenFollowsEverySweep()
{
    ChartView chart;
    setUpChart(chart);
    chart.marker().Clear();
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));

    struct Step {
        const char *name;
        std::function<double(int)> volts; // of sample i; empty: no waveform
        bool marker;
    };
    const std::vector<Step> steps = {
        {"dense, high", [](int i) { return i % 2 ? 9.5 : 6.0; }, false},
        {"square, low", [](int i) { return i % 100 < 50 ? 2.0 : 0.5; }, false},
        {"dense, held with a marker", [](int i) { return i % 2 ? 8.0 : 1.0; }, true},
        {"flat, marker gone", [](int) { return 5.0; }, false},
        {"nothing", {}, false},
        {"dense, whole height", [](int i) { return i % 2 ? 10.0 : 0.0; }, false},
        {"square, mid", [](int i) { return i % 40 < 20 ? 6.0 : 4.0; }, false},
    };
    for (const Step &step : steps) {
        chart.suspendDrawing();
        chart.waveform().Clear();
        chart.marker().Clear();
        if (step.volts) {
            for (int i = 0; i < 500; ++i)
                chart.waveform().Add(i * 200 / 500.0, step.volts(i));
        }
        if (step.marker)
            chart.marker().Add(120, step.volts(300));
        chart.resumeDrawing();
        QTRY_COMPARE_WITH_TIMEOUT(chart.shownMeasurementText(), chart.measurementText(), 10000);
        QCoreApplication::processEvents();
        const QString differs = firstDifference(
            screenOf(chart), chart.grab().toImage().convertToFormat(QImage::Format_RGB32));
        QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(step.name, differs)));
    }
}

// Points that are not numbers are passed over and points far off the chart
// leave it the way they point: the trace between the others is whole.
void TestChartView::pointsOffTheChart()
{
    ChartView chart;
    setUpChart(chart);
    chart.triggerLine().Clear();
    chart.marker().Clear();
    // Every 50 samples: one not a number, one infinite; one sample far below
    // the chart and one at no time at all.
    const auto volts = [](int i) {
        if (i % 50 == 7)
            return std::nan("");
        if (i % 50 == 9)
            return double(INFINITY);
        return i == 251 ? -1e300 : (i % 2 ? 9.0 : 1.0);
    };
    const auto time = [](int i) { return i == 300 ? std::nan("") : i * 200 / 500.0; };
    chart.suspendDrawing();
    for (int i = 0; i < 500; ++i)
        chart.waveform().Add(time(i), volts(i));
    chart.resumeDrawing();

    const QImage image = chart.grab().toImage();
    const QRectF plot = chart.plotArea();
    for (int i = 0; i < 500; ++i) {
        if (!std::isfinite(time(i)) || !std::isfinite(volts(i)) || std::abs(volts(i)) > 10)
            continue;
        const int x = qRound(plot.left() + time(i) / 200 * plot.width());
        bool found = false;
        for (int y = int(plot.top()); y < int(plot.bottom()) && !found; ++y)
            found = isTrace(image.pixel(x, y));
        QVERIFY2(found, qPrintable(QStringLiteral("no trace at sample %1").arg(i)));
    }
}

// Something repaints part of the chart between two sweeps (a window moved
// off it, a tooltip gone): the chart still knows the trace it left on the
// screen outside that part, and the next sweep, elsewhere, takes it away
// there too. No ghost of the earlier sweep stays on the screen.
void TestChartView::partialRepaintLeavesNoGhost_data()
{
    QTest::addColumn<QRectF>("part"); // of the plot area, in fractions of it
    QTest::addColumn<bool>("dense");

    QTest::newRow("left half") << QRectF(0, 0, 0.5, 1) << false;
    QTest::newRow("right half") << QRectF(0.5, 0, 0.5, 1) << false;
    QTest::newRow("a strip down the middle") << QRectF(0.4, 0, 0.2, 1) << false;
    QTest::newRow("a corner, dense trace") << QRectF(0, 0, 0.3, 0.3) << true;
}

void TestChartView::partialRepaintLeavesNoGhost()
{
    QFETCH(QRectF, part);
    QFETCH(bool, dense);

    ChartView chart;
    setUpChart(chart);
    chart.triggerLine().Clear();
    chart.marker().Clear();
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    const auto drawSweep = [&](double low, double high) {
        chart.suspendDrawing();
        chart.waveform().Clear();
        for (int i = 0; i < 500; ++i) {
            const bool up = dense ? i % 2 : i % 100 < 50;
            chart.waveform().Add(i * 200 / 500.0, up ? high : low);
        }
        chart.resumeDrawing();
    };

    // The first sweep in the top part of the plot, the next in the bottom.
    drawSweep(dense ? 6.0 : 8.5, 9.0);
    QTRY_COMPARE_WITH_TIMEOUT(chart.shownMeasurementText(), chart.measurementText(), 10000);
    const QRectF plot = chart.plotArea();
    chart.repaint(QRectF(plot.left() + part.left() * plot.width(),
                         plot.top() + part.top() * plot.height(), part.width() * plot.width(),
                         part.height() * plot.height())
                      .toAlignedRect());
    drawSweep(0.5, dense ? 4.0 : 1.0);
    QTRY_COMPARE_WITH_TIMEOUT(chart.shownMeasurementText(), chart.measurementText(), 10000);
    QCoreApplication::processEvents();

    const QString ghost = firstDifference(
        screenOf(chart), chart.grab().toImage().convertToFormat(QImage::Format_RGB32));
    QVERIFY2(ghost.isEmpty(), qPrintable(ghost));
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestChartView test;
    return QTest::qExec(&test, argc, argv);
}

// A trace that crosses every place the box could take (the 5 V range
// filled by a slow time base) leaves the box's numbers to the readout
// outside the plot: no text of the box is drawn over the trace. A trace that
// leaves a place clear brings the box back.
void TestChartView::numbersGoOutsideWhenTheTraceFillsThePlot()
{
    ChartView chart;
    setUpChart(chart);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    QSignalSpy told(&chart, &ChartView::readoutChanged);
    const auto boxTextPixels = [&chart] {
        const QImage image = chart.grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        const QRectF box = chart.measurementBox();
        int dark = 0;
        for (int y = int(box.top()); y < int(box.bottom()); ++y) {
            for (int x = int(box.left()); x < int(box.right()); ++x) {
                const QRgb pixel = image.pixel(int(x * ratio), int(y * ratio));
                dark += qRed(pixel) < 90 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
            }
        }
        return dark;
    };

    fillSweep(chart, false);
    QTRY_COMPARE_WITH_TIMEOUT(chart.shownMeasurementText(), chart.measurementText(), 10000);
    QVERIFY(!chart.readoutOutside());
    QVERIFY(boxTextPixels() > 50);

    fillSweep(chart, true);
    QTRY_VERIFY_WITH_TIMEOUT(chart.readoutOutside(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(chart.shownMeasurementText(), chart.measurementText(), 10000);
    QCOMPARE(boxTextPixels(), 0);

    told.clear();
    fillSweep(chart, false);
    QTRY_VERIFY_WITH_TIMEOUT(!chart.readoutOutside(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(boxTextPixels() > 50, 10000);
}

// Cursors dragged in from the axes' labels: the first two from the time
// axis are A and B, from the voltage axis V1 and V2; the box gives ΔT, 1/ΔT
// and ΔV beneath its numbers, "—" while a pair is not whole; the lines are
// drawn; a cursor dropped off the plot area is gone.
void TestChartView::cursorsDraggedFromTheEdges()
{
    ChartView chart;
    chart.resize(720, 300);
    chart.setTimeAxis(20, sweeps::TimeUnit::Milliseconds);
    chart.setVoltAxisMax(10);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    streamSweeps(chart, 1, 0);
    QVERIFY(chart.cursorText().isEmpty());

    const QRectF plot = chart.plotArea();
    const auto atTime = [&](double ms) { return plot.left() + ms / 20 * plot.width(); };
    const auto atVolts = [&](double v) { return plot.bottom() - v / 10 * plot.height(); };
    const auto drag = [&](QPointF from, QPointF to) {
        QTest::mousePress(&chart, Qt::LeftButton, {}, from.toPoint());
        QTest::mouseMove(&chart, ((from + to) / 2).toPoint());
        QTest::mouseMove(&chart, to.toPoint());
        QTest::mouseRelease(&chart, Qt::LeftButton, {}, to.toPoint());
    };
    const double timeSlack = 20 / plot.width();
    const double voltSlack = 10 / plot.height();
    const double middle = plot.center().y();

    drag({atTime(5), plot.bottom() + 8}, {atTime(5), middle});
    QVERIFY(chart.cursorPlaced(ChartView::Cursor::A));
    QVERIFY(!chart.cursorPlaced(ChartView::Cursor::B));
    QVERIFY(std::abs(chart.cursorPlaces().timeA - 5) <= timeSlack);
    QCOMPARE(chart.cursorText(), QStringLiteral("ΔT —   1/ΔT —\nΔV —"));

    drag({atTime(7), plot.bottom() + 8}, {atTime(7), middle});
    drag({plot.left() - 10, atVolts(1)}, {plot.center().x(), atVolts(1)});
    drag({plot.left() - 10, atVolts(4)}, {plot.center().x(), atVolts(4)});
    const analysis::CursorPlaces at = chart.cursorPlaces();
    QVERIFY(std::abs(at.timeB - 7) <= timeSlack);
    QVERIFY(std::abs(at.voltA - 1) <= voltSlack);
    QVERIFY(std::abs(at.voltB - 4) <= voltSlack);
    // Placed exactly, the text is exact.
    chart.placeCursor(ChartView::Cursor::A, 5);
    chart.placeCursor(ChartView::Cursor::B, 7);
    chart.placeCursor(ChartView::Cursor::V1, 1);
    chart.placeCursor(ChartView::Cursor::V2, 4);
    QCOMPARE(chart.cursorText(), QStringLiteral("ΔT 2.000 ms   1/ΔT 500.0 Hz\nΔV 3.00 V"));
    QTRY_VERIFY(chart.shownMeasurementText().endsWith(chart.cursorText()));
    const QImage picture = chart.grab().toImage();
    const int column = qRound(atTime(7));
    int cursorPixels = 0;
    for (int y = qCeil(plot.top()); y < qFloor(plot.bottom()); ++y) {
        const QRgb p = picture.pixel(column, y);
        cursorPixels += qRed(p) > 120 && qBlue(p) > 120 && qGreen(p) < 60 ? 1 : 0;
    }
    QVERIFY2(cursorPixels > plot.height() / 3, qPrintable(QString::number(cursorPixels)));

    // A taken at its line and dropped on the time axis's labels: gone.
    drag({atTime(5), middle}, {atTime(5), plot.bottom() + 8});
    QVERIFY(!chart.cursorPlaced(ChartView::Cursor::A));
    QVERIFY(chart.cursorText().startsWith(QStringLiteral("ΔT —")));
    chart.removeCursors();
    QVERIFY(chart.cursorText().isEmpty());
    QTRY_COMPARE(chart.shownMeasurementText(), chart.measurementText());
}

// A time base changes the axis and its unit at once: cursors at 1 and 1.5 ms
// stay at the same seconds on a 100 us/div axis (1000 and 1500 us) and back.
void TestChartView::cursorsKeepTheirTimesAcrossATimeBase()
{
    ChartView chart;
    chart.setTimeAxis(20, sweeps::TimeUnit::Milliseconds);
    chart.placeCursor(ChartView::Cursor::A, 1);
    chart.placeCursor(ChartView::Cursor::B, 1.5);
    chart.setTimeAxis(2000, sweeps::TimeUnit::Microseconds);
    QCOMPARE(chart.cursorPlaces().timeA, 1000.0);
    QCOMPARE(chart.cursorPlaces().timeB, 1500.0);
    QCOMPARE(chart.cursorText(), QStringLiteral("ΔT 500.0 μs   1/ΔT 2.000 kHz\nΔV —"));
    chart.setTimeAxis(20, sweeps::TimeUnit::Milliseconds);
    QCOMPARE(chart.cursorPlaces().timeA, 1.0);
    QCOMPARE(chart.cursorPlaces().timeB, 1.5);
}

#include "tst_chartview.moc"
