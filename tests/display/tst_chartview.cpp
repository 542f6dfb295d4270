// The chart as drawn: the measurement box never hides the trace.

#include "display/ChartView.h"

#include <QApplication>
#include <QImage>
#include <QObject>
#include <QTest>

namespace {

bool isTrace(QRgb pixel) { return qBlue(pixel) > 200 && qRed(pixel) < 80 && qGreen(pixel) < 80; }

} // namespace

class TestChartView : public QObject {
    Q_OBJECT

private slots:
    void traceShowsThroughTheBox_data();
    void traceShowsThroughTheBox();
    void denseTraceIsDrawnWhole();
    void boxCatchesUpWithTheLastSweep();
};

// A flat sweep at the height of the box, in both ranges: every column of the
// plot area, those under the box included, shows the trace.
void TestChartView::traceShowsThroughTheBox_data()
{
    QTest::addColumn<double>("voltAxisMax");
    QTest::addColumn<double>("level");

    QTest::newRow("9 V on the 10 V range") << 10.0 << 9.0;
    QTest::newRow("9.6 V on the 10 V range") << 10.0 << 9.6;
    QTest::newRow("4.5 V on the 5 V range") << 5.0 << 4.5;
    QTest::newRow("4.8 V on the 5 V range") << 5.0 << 4.8;
}

void TestChartView::traceShowsThroughTheBox()
{
    QFETCH(double, voltAxisMax);
    QFETCH(double, level);

    ChartView chart;
    chart.resize(720, 300);
    chart.setTimeAxisMax(20);
    chart.setVoltAxisMax(voltAxisMax);
    chart.setVoltIntervals(static_cast<int>(voltAxisMax));
    chart.setSampleRate(25000.0);
    chart.suspendDrawing();
    for (int i = 0; i < 500; ++i)
        chart.waveform().Add(i * 20 / 500.0, level);
    chart.resumeDrawing();

    const QRectF box = chart.measurementBox();
    const QRectF plot = chart.plotArea();
    const double y = plot.bottom() - level / voltAxisMax * plot.height();
    QVERIFY2(box.top() < y && y < box.bottom(), "the level lies at the height of the box");

    const QImage image = chart.grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    for (int x = int(plot.left()) + 2; x < int(plot.right()) - 2; ++x) {
        bool found = false;
        for (int dy = -1; dy <= 1 && !found; ++dy)
            found = isTrace(image.pixel(int(x * ratio), int((y + dy) * ratio)));
        QVERIFY2(found,
                 qPrintable(QStringLiteral("no trace at column %1 (box %2..%3)")
                                .arg(x)
                                .arg(box.left())
                                .arg(box.right())));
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
    for (int sweep = 0; sweep < 20; ++sweep) {
        chart.suspendDrawing();
        chart.waveform().Clear();
        for (int i = 0; i < 500; ++i)
            chart.waveform().Add(i * 20 / 500.0, 1.0 + sweep * 0.25 + (i % 50 < 25 ? 2.0 : 0.0));
        chart.resumeDrawing();
    }
    QVERIFY(chart.measurementText().contains(QStringLiteral("max 7.75 V")));
    QTRY_COMPARE_WITH_TIMEOUT(chart.shownMeasurementText(), chart.measurementText(), 10000);
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestChartView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_chartview.moc"
