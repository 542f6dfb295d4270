// The chart's measurement box alone: the text it shows for a sweep, drawn
// again only when its numbers change and at its own pace, and the place it
// takes where the waveform crosses it least, or outside the plot when the
// waveform crosses every place.

#include "plot/paint/MeasurementBox.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QObject>
#include <QSignalSpy>
#include <QTest>

#include <vector>

namespace {

const QString kDash = QString(QChar(0x2014));
const QString kMicroSeconds = QString(QChar(0x03BC)) + QLatin1Char('s');

// The panel's chart at 720 x 300: the plot area inside its axes.
const QRectF kPlot(28, 8, 676, 274);

// A square wave between 0.2 V and high volts, 40 points a period (20 high,
// 20 low), 0.04 units apart, over count points; halfShift starts it low.
QList<QPointF> squareWave(int count, double high = 4.8, bool halfShift = false)
{
    QList<QPointF> points;
    for (int i = 0; i < count; ++i) {
        const bool up = ((i % 40) < 20) != halfShift;
        points.append(QPointF(i * 0.04, up ? high : 0.2));
    }
    return points;
}

// 400 points on a 16 ms axis sampled at 25 kHz: 625 Hz, ten whole periods.
BoxReading sweepReading()
{
    BoxReading r;
    r.points = squareWave(400);
    r.timeAxisMax = 16;
    r.unit = sweeps::TimeUnit::Milliseconds;
    r.sampling.sampleRateHz = 25000.0;
    return r;
}

BoxGround groundOf(const QPolygon &wave) { return BoxGround{kPlot, wave, 1.0}; }

// Heights (widget coordinates, ratio 1) through the box's places.
double topBand() { return kPlot.top() + 10; }
double middleBand() { return kPlot.center().y(); }
double bottomBand() { return kPlot.bottom() - 10; }

// Flat strokes across the whole plot area at each height, joined at its
// left and right edges, where no place of the box reaches.
QPolygon strokesAcross(const std::vector<double> &heights)
{
    const int left = int(kPlot.left()) + 1;
    const int right = int(kPlot.right()) - 1;
    QPolygon line;
    bool rightwards = true;
    for (const double y : heights) {
        line << QPoint(rightwards ? left : right, int(y))
             << QPoint(rightwards ? right : left, int(y));
        rightwards = !rightwards;
    }
    return line;
}

// The box brought up to date at once (whatever its pace) with reading on
// ground.
void showAtOnce(MeasurementBox &box, const BoxReading &reading, const BoxGround &ground)
{
    box.showNow();
    box.bringUpToDate(reading, ground);
}

enum class Band { Top, Middle, Bottom };

Band bandOf(const QRectF &box)
{
    if (box.top() == kPlot.top() + 3)
        return Band::Top;
    if (box.bottom() == kPlot.bottom() - 3)
        return Band::Bottom;
    return Band::Middle;
}

} // namespace

class TestMeasurementBox : public QObject {
    Q_OBJECT

private slots:
    void textOfASweep_data();
    void textOfASweep();
    void drawnAgainOnlyWhenItsNumbersChange();
    void changedNumbersComeAtTheBoxsPace();
    void placeWhereTheTraceCrossesLeast_data();
    void placeWhereTheTraceCrossesLeast();
    void staysUnlessAnotherPlaceHasLessThanHalf();
    void numbersGoOutsideWhenTheTraceCrossesEveryPlace();
    void readoutLineWrapsOnlyBetweenItems_data();
    void readoutLineWrapsOnlyBetweenItems();
};

void TestMeasurementBox::textOfASweep_data()
{
    QTest::addColumn<BoxReading>("reading");
    QTest::addColumn<QString>("text");

    const QString levels = QStringLiteral("max 4.80 V   min 0.20 V\np-p 4.60 V   mean 2.50 V");
    QTest::newRow("625 Hz square wave at 25 kHz")
        << sweepReading() << "f 625.0 Hz   T 1.600 ms\nduty 50 % ±3 %\n" + levels + "\nfs 25.00 kHz";

    // What lies past the time axis's end (a window reaching beyond it) is
    // not measured: not its 9 V either.
    BoxReading past = sweepReading();
    past.points += QList<QPointF>{{16.04, 9.0}, {16.08, 9.0}, {17.0, 9.0}};
    QTest::newRow("points past the axis's end")
        << past << "f 625.0 Hz   T 1.600 ms\nduty 50 % ±3 %\n" + levels + "\nfs 25.00 kHz";

    BoxReading micro = sweepReading();
    micro.unit = sweeps::TimeUnit::Microseconds;
    micro.sampling = {};
    QTest::newRow("the same points in microseconds, no sample rate")
        << micro << "f 625.0 kHz   T 1.600 " + kMicroSeconds + "\nduty 50 % ±3 %\n" + levels;

    BoxReading above = sweepReading();
    above.sampling.generatorHz = 20000.0;
    QTest::newRow("generator above half the sample rate")
        << above
        << "f " + kDash + " (generator above fs/2)   T " + kDash + "\nduty " + kDash + "\n" + levels
            + "\nfs 25.00 kHz";

    BoxReading stale = sweepReading();
    stale.staleNote = QStringLiteral("disconnected — last sweep 12:34:56");
    QTest::newRow("stale: the note atop")
        << stale
        << "disconnected — last sweep 12:34:56\nf 625.0 Hz   T 1.600 ms\nduty 50 % ±3 %\n" + levels
            + "\nfs 25.00 kHz";

    QTest::newRow("no sweep") << BoxReading{}
                              << "f " + kDash + "   T " + kDash + "\nduty " + kDash + "\nmax "
            + kDash + "   min " + kDash + "\np-p " + kDash + "   mean " + kDash;
}

void TestMeasurementBox::textOfASweep()
{
    QFETCH(BoxReading, reading);
    QFETCH(QString, text);

    MeasurementBox box;
    showAtOnce(box, reading, groundOf({}));
    QCOMPARE(box.text(), text);
    QCOMPARE(MeasurementBox::boxText(reading), text);
    // One line of text a line of the image, and wide enough for the longest.
    const QFontMetrics metrics{QFont()};
    const QStringList lines = text.split(QLatin1Char('\n'));
    QCOMPARE(box.image().deviceIndependentSize().height(),
             double(metrics.height() * lines.size() + 4));
    for (const QString &line : lines)
        QVERIFY2(box.image().deviceIndependentSize().width() >= metrics.horizontalAdvance(line),
                 qPrintable(line));
}

// A new sweep with the same numbers leaves the box as drawn (its image the
// very same); other numbers, another font or another pixel ratio draw it
// again.
void TestMeasurementBox::drawnAgainOnlyWhenItsNumbersChange()
{
    MeasurementBox box;
    BoxReading reading = sweepReading();
    showAtOnce(box, reading, groundOf({}));
    const quint64 first = box.generation();
    const qint64 image = box.image().cacheKey();

    reading.points = squareWave(400, 4.8, true); // half a period later
    showAtOnce(box, reading, groundOf({}));
    QCOMPARE(box.generation(), first);
    QCOMPARE(box.image().cacheKey(), image);

    reading.points = squareWave(400, 4.9);
    showAtOnce(box, reading, groundOf({}));
    QCOMPARE(box.generation(), first + 1);
    QVERIFY(box.text().contains(QStringLiteral("max 4.90 V")));

    QFont bigger;
    bigger.setPixelSize(20);
    const double height = box.image().deviceIndependentSize().height();
    box.setFont(bigger);
    showAtOnce(box, reading, groundOf({}));
    QCOMPARE(box.generation(), first + 2);
    QVERIFY(box.image().deviceIndependentSize().height() > height);

    showAtOnce(box, reading, BoxGround{kPlot, {}, 2.0});
    QCOMPARE(box.generation(), first + 3);
    QCOMPARE(box.image().devicePixelRatio(), 2.0);
}

// Numbers that change sooner than kRefreshMs after the box was brought up
// to date wait for its pace (on the clock it is handed); due() then says
// they may come, and they come once their time has.
void TestMeasurementBox::changedNumbersComeAtTheBoxsPace()
{
    MeasurementBox box;
    qint64 now = 1000;
    box.setClock([&now] { return now; });
    BoxReading reading = sweepReading();
    showAtOnce(box, reading, groundOf({}));
    const QString before = box.text();
    QSignalSpy due(&box, &MeasurementBox::due);

    reading.points = squareWave(400, 4.9);
    box.numbersChanged();
    now += MeasurementBox::kRefreshMs - 1;
    box.bringUpToDate(reading, groundOf({}));
    QCOMPARE(box.text(), before);
    QVERIFY(due.wait(10000));
    now += 1;
    box.bringUpToDate(reading, groundOf({}));
    QVERIFY2(box.text().contains(QStringLiteral("max 4.90 V")), qPrintable(box.text()));

    // Numbers that did not change draw nothing, however soon.
    const quint64 drawn = box.generation();
    box.bringUpToDate(reading, groundOf({}));
    QCOMPARE(box.generation(), drawn);
}

void TestMeasurementBox::placeWhereTheTraceCrossesLeast_data()
{
    QTest::addColumn<QPolygon>("wave");
    QTest::addColumn<Band>("band");
    QTest::addColumn<double>("rightAtMost"); // the box's right edge
    QTest::addColumn<double>("rightAtLeast");

    const double right = kPlot.right() - 3;
    QTest::newRow("no trace: top right") << QPolygon() << Band::Top << right << right;
    QTest::newRow("a trace along the top: bottom right")
        << strokesAcross({topBand()}) << Band::Bottom << right << right;
    QTest::newRow("along the top and the bottom: middle right")
        << strokesAcross({topBand(), bottomBand()}) << Band::Middle << right << right;
    QTest::newRow("along the bottom and the middle: top right")
        << strokesAcross({middleBand(), bottomBand()}) << Band::Top << right << right;
    // The top is still the place nearest the top right corner clear of it.
    const int middle = int(kPlot.center().x());
    QTest::newRow("along the top's right half: top, left of it")
        << QPolygon{QPoint(middle, int(topBand())), QPoint(int(kPlot.right()) - 1, int(topBand()))}
        << Band::Top << double(middle + 1) << double(middle - 3);
}

void TestMeasurementBox::placeWhereTheTraceCrossesLeast()
{
    QFETCH(QPolygon, wave);
    QFETCH(Band, band);
    QFETCH(double, rightAtMost);
    QFETCH(double, rightAtLeast);

    MeasurementBox box;
    QCOMPARE(box.rect(kPlot).topRight(), QPointF(kPlot.right() - 3, kPlot.top() + 3));
    showAtOnce(box, sweepReading(), groundOf(wave));
    const QRectF rect = box.rect(kPlot);
    QCOMPARE(bandOf(rect), band);
    QVERIFY2(rect.right() <= rightAtMost && rect.right() >= rightAtLeast,
             qPrintable(QString::number(rect.right())));
    QVERIFY(!box.outside());
}

// The box leaves its place only for one with less than half as much of the
// waveform over it: a noisy trace does not make it hop about.
void TestMeasurementBox::staysUnlessAnotherPlaceHasLessThanHalf()
{
    MeasurementBox box;
    const BoxReading reading = sweepReading();
    const double top = topBand();
    // Twice across the top, once across the middle and the bottom.
    showAtOnce(box, reading, groundOf(strokesAcross({top, top + 4, middleBand(), bottomBand()})));
    QCOMPARE(bandOf(box.rect(kPlot)), Band::Top);
    // Three times across the top.
    showAtOnce(box, reading,
               groundOf(strokesAcross({top, top + 4, top + 8, middleBand(), bottomBand()})));
    QCOMPARE(bandOf(box.rect(kPlot)), Band::Bottom);
}

// A trace across every place (the 5 V range filled) sends the numbers out
// of the plot; a few pixels of it under the best place keep them there; a
// place clear of it brings them back. Each change, and each new text while
// outside, is told.
void TestMeasurementBox::numbersGoOutsideWhenTheTraceCrossesEveryPlace()
{
    MeasurementBox box;
    QSignalSpy told(&box, &MeasurementBox::readoutChanged);
    BoxReading reading = sweepReading();
    const QPolygon everyPlace = strokesAcross({topBand(), middleBand(), bottomBand()});

    showAtOnce(box, reading, groundOf(strokesAcross({topBand()})));
    QVERIFY(!box.outside());
    QCOMPARE(told.count(), 0);

    showAtOnce(box, reading, groundOf(everyPlace));
    QVERIFY(box.outside());
    QCOMPARE(told.count(), 1);

    reading.points = squareWave(400, 4.9);
    showAtOnce(box, reading, groundOf(everyPlace));
    QVERIFY(box.outside());
    QCOMPARE(told.count(), 2);

    // Across the top and the middle, and along the plot's bottom edge below
    // the lowest place, with a spike into it a little less than the box's
    // width apart: one or two under each place there, four pixels each.
    QPolygon almost = strokesAcross({topBand(), middleBand()});
    const int below = int(kPlot.bottom()) - 1;
    const int apart = int(box.rect(kPlot).width()) - 10;
    almost << QPoint(int(kPlot.left()) + 1, below);
    for (int x = int(kPlot.left()) + 10; x < int(kPlot.right()); x += apart)
        almost << QPoint(x, below) << QPoint(x, below - 3) << QPoint(x, below);
    almost << QPoint(int(kPlot.right()) - 1, below);
    showAtOnce(box, reading, groundOf(almost));
    QVERIFY(box.outside());
    QCOMPARE(told.count(), 2);

    showAtOnce(box, reading, groundOf(strokesAcross({topBand(), middleBand()})));
    QVERIFY(!box.outside());
    QCOMPARE(told.count(), 3);
    QCOMPARE(bandOf(box.rect(kPlot)), Band::Bottom);
}

// The readout outside the plot is one line of the box's items; a label too
// narrow for it may break it only between items, never inside a value.
void TestMeasurementBox::readoutLineWrapsOnlyBetweenItems_data()
{
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("10 ms/div on 5 V")
        << "f 1.001 kHz (few samples)   T 999.0 " + kMicroSeconds + "\nduty " + kDash
               + "\nmax 4.86 V   min 0.12 V\np-p 4.75 V   mean 2.03 V\nfs 2.500 kHz"
        << QStringList{"f 1.001 kHz (few samples)", "T 999.0 " + kMicroSeconds, "duty " + kDash,
                       "max 4.86 V", "min 0.12 V", "p-p 4.75 V", "mean 2.03 V", "fs 2.500 kHz"};
    QTest::newRow("stale, generator above fs/2")
        << "disconnected " + kDash + " last sweep 12:34:56\nf " + kDash
               + " (generator above fs/2)   T " + kDash
        << QStringList{"disconnected " + kDash + " last sweep 12:34:56",
                       "f " + kDash + " (generator above fs/2)", "T " + kDash};
    QTest::newRow("no text") << QString() << QStringList{};
}

void TestMeasurementBox::readoutLineWrapsOnlyBetweenItems()
{
    QFETCH(QString, boxText);
    QFETCH(QStringList, items);

    const QString line = MeasurementBox::readoutLine(boxText);
    const QString apart = QStringLiteral("   ");
    // Breakable spaces only between items; each item reads as in the box.
    QCOMPARE(line.count(QLatin1Char(' ')), apart.size() * std::max<qsizetype>(0, items.size() - 1));
    QStringList read = line.isEmpty() ? QStringList{} : line.split(apart);
    for (QString &item : read)
        item.replace(QChar(0x00A0), QLatin1Char(' '));
    QCOMPARE(read, items);
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestMeasurementBox test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_measurementbox.moc"
