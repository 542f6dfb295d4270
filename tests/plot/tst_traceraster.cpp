// The waveform drawn straight into pixels: every pixel of each segment,
// nothing outside the clip, whatever the points.

#include "plot/paint/TraceRaster.h"

#include <QImage>
#include <QObject>
#include <QTest>

namespace {

constexpr QRgb kBackground = 0xFFFFFFFF;
constexpr QRgb kTrace = 0xFF0000FF;

int tracePixels(const QImage &image, const QRect &within)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == kTrace) {
                if (!within.contains(x, y))
                    return -1;
                ++n;
            }
        }
    }
    return n;
}

} // namespace

class TestTraceRaster : public QObject {
    Q_OBJECT

private slots:
    void segments_data();
    void segments();
    void joinsAreContinuous();
    void clippingMovesNoPixel();
};

void TestTraceRaster::segments_data()
{
    QTest::addColumn<QPolygon>("line");
    QTest::addColumn<QRect>("clip");
    QTest::addColumn<int>("pixels"); // drawn, all within the clip

    const QRect all(0, 0, 40, 30);
    QTest::newRow("horizontal") << QPolygon({{2, 5}, {12, 5}}) << all << 11;
    QTest::newRow("vertical, upwards") << QPolygon({{7, 20}, {7, 3}}) << all << 18;
    QTest::newRow("diagonal") << QPolygon({{0, 0}, {9, 9}}) << all << 10;
    QTest::newRow("steep: one pixel a row") << QPolygon({{3, 1}, {5, 25}}) << all << 25;
    QTest::newRow("single point") << QPolygon({{4, 4}}) << all << 1;
    // Down, up across and down again: two whole columns.
    QTest::newRow("a zigzag fills its columns")
        << QPolygon({{0, 0}, {0, 10}, {1, 0}, {1, 10}}) << all << 22;
    QTest::newRow("clipped at the top and bottom")
        << QPolygon({{5, -50}, {5, 80}}) << QRect(0, 10, 40, 10) << 10;
    QTest::newRow("wholly above the clip") << QPolygon({{0, -9}, {39, -1}}) << all << 0;
    QTest::newRow("far outside the image") << QPolygon({{-100000, 5}, {100000, 5}}) << all << 40;
    QTest::newRow("clip beyond the image")
        << QPolygon({{0, 29}, {39, 29}}) << QRect(-10, -10, 100, 100) << 40;
}

void TestTraceRaster::segments()
{
    QFETCH(QPolygon, line);
    QFETCH(QRect, clip);
    QFETCH(int, pixels);
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(kBackground);
    rasterizePolyline(image, line, QPoint(), clip, kTrace);
    QCOMPARE(tracePixels(image, clip.intersected(image.rect())), pixels);
}

// Neighbouring pixels of a drawn line touch (8-connected), the offset moves
// the whole line, and both ends are drawn.
void TestTraceRaster::joinsAreContinuous()
{
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(kBackground);
    const QPolygon line({{0, 50}, {13, 2}, {27, 44}, {41, 7}, {55, 55}});
    rasterizePolyline(image, line, QPoint(2, 1), image.rect(), kTrace);
    for (const QPoint &p : line)
        QCOMPARE(image.pixel(p + QPoint(2, 1)), kTrace);
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x) {
            if (image.pixel(x, y) != kTrace || QPoint(x, y) == line.last() + QPoint(2, 1))
                continue;
            bool neighbour = false;
            for (int dy = -1; dy <= 1 && !neighbour; ++dy)
                for (int dx = -1; dx <= 1 && !neighbour; ++dx)
                    neighbour = (dx || dy) && QRect(0, 0, 60, 60).contains(x + dx, y + dy)
                        && image.pixel(x + dx, y + dy) == kTrace;
            QVERIFY2(neighbour, qPrintable(QStringLiteral("lone pixel at %1,%2").arg(x).arg(y)));
        }
    }
}

// A segment inside the clip is drawn a run at a time, one that leaves it a
// pixel at a time; both must give the same pixels where they overlap. Every
// segment from a point of a small image to a point of its last column (or
// row), both ways, drawn with the whole image as the clip and with that
// column (row) cut off.
void TestTraceRaster::clippingMovesNoPixel()
{
    constexpr int size = 24;
    const QRect whole(0, 0, size, size);
    for (const bool lastColumn : {true, false}) {
        const QRect cut = lastColumn ? QRect(0, 0, size - 1, size) : QRect(0, 0, size, size - 1);
        for (int ax = 0; ax < size; ++ax) {
            for (int ay = 0; ay < size; ++ay) {
                for (int i = 0; i < size; ++i) {
                    const QPoint a(ax, ay);
                    const QPoint b = lastColumn ? QPoint(size - 1, i) : QPoint(i, size - 1);
                    if (!cut.contains(a))
                        continue;
                    for (const QPolygon &line : {QPolygon({a, b}), QPolygon({b, a})}) {
                        QImage inside(size, size, QImage::Format_RGB32);
                        inside.fill(kBackground);
                        QImage leaving = inside;
                        rasterizePolyline(inside, line, QPoint(), whole, kTrace);
                        rasterizePolyline(leaving, line, QPoint(), cut, kTrace);
                        for (int y = cut.top(); y <= cut.bottom(); ++y) {
                            for (int x = cut.left(); x <= cut.right(); ++x) {
                                if (inside.pixel(x, y) != leaving.pixel(x, y))
                                    QFAIL(qPrintable(
                                        QStringLiteral("%1,%2 to %3,%4: pixel %5,%6 differs")
                                            .arg(line[0].x())
                                            .arg(line[0].y())
                                            .arg(line[1].x())
                                            .arg(line[1].y())
                                            .arg(x)
                                            .arg(y)));
                            }
                        }
                    }
                }
            }
        }
    }
}

QTEST_APPLESS_MAIN(TestTraceRaster)
#include "tst_traceraster.moc"
