// Averaging of sweeps (noise falling as the square root of the depth, the
// oldest sweep leaving, what starts the average afresh, values that are not
// finite) and the persistence buffer of the last sweeps.

#include "SyntheticSweep.h"
#include "analysis/PersistenceBuffer.h"
#include "analysis/SweepAverager.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QTest>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

using namespace analysis;

class TestAveraging : public QObject {
    Q_OBJECT

private slots:
    void noiseReduction_data();
    void noiseReduction();
    void rollingWindow_data();
    void rollingWindow();
    void startsAfresh_data();
    void startsAfresh();
    void notFinite();
    void emptySweeps();
    void persistence_data();
    void persistence();
};

namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();

// A sweep of `count` points at x = 0, 1, ... whose point i reads level + i.
QList<QPointF> levelSweep(double level, int count = 5, double xScale = 1.0)
{
    QList<QPointF> points;
    for (int i = 0; i < count; ++i)
        points.append(QPointF(i * xScale, level + i));
    return points;
}

// The level of a sweep made by levelSweep, checked at every point.
bool hasLevel(const QList<QPointF> &points, double level)
{
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (std::abs(points[i].y() - (level + double(i))) > 1e-9)
            return false;
    }
    return !points.isEmpty();
}

double residualRms(const QList<QPointF> &points, const QList<QPointF> &clean)
{
    double sum = 0.0;
    for (qsizetype i = 0; i < points.size(); ++i)
        sum += std::pow(points[i].y() - clean[i].y(), 2);
    return std::sqrt(sum / double(points.size()));
}

} // namespace

// Copies of a square wave with independent noise, uniform within ±0.5 V
// from a fixed seed (the engine's raw output, the same on every platform).
// Averaging N of them divides the noise's RMS by sqrt(N); over 500 points
// the measured ratio is within a few percent of it, so a quarter either way
// is a bound that no seed could miss. More sweeps than the depth are added,
// so the average runs over a ring that has wrapped.
void TestAveraging::noiseReduction_data()
{
    QTest::addColumn<int>("depth");

    for (int depth : {2, 4, 16, 64})
        QTest::newRow(QByteArray::number(depth).constData()) << depth;
}

void TestAveraging::noiseReduction()
{
    QFETCH(int, depth);

    const ScopeSetting &s = scopeSetting("1ms/div");
    const QList<QPointF> clean = plotWindow(sampleFrame(squareWave(500.0, 50.0, 20, 200), s), s, 0);
    std::mt19937 engine(7u + std::uint32_t(depth));
    auto noisy = [&] {
        QList<QPointF> points = clean;
        for (QPointF &p : points)
            p.ry() += double(engine()) / 4294967296.0 - 0.5;
        return points;
    };

    SweepAverager averager;
    averager.setDepth(depth);
    QList<QPointF> last;
    for (int i = 0; i < 3 * depth + 1; ++i) {
        last = noisy();
        averager.add(last);
    }
    QCOMPARE(averager.count(), depth);
    const QList<QPointF> average = averager.average();
    QCOMPARE(average.size(), clean.size());
    for (qsizetype i = 0; i < clean.size(); ++i)
        QCOMPARE(average[i].x(), clean[i].x());

    const double ratio = residualRms(last, clean) / residualRms(average, clean);
    const double expected = std::sqrt(double(depth));
    QVERIFY2(ratio > expected / 1.25 && ratio < expected * 1.25,
             QByteArray::number(ratio) + " expected about " + QByteArray::number(expected));
}

// Sweeps of constant levels: the average is the mean of the last `depth`.
void TestAveraging::rollingWindow_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<QList<double>>("levels");
    QTest::addColumn<double>("average");
    QTest::addColumn<int>("count");

    QList<double> ramp;
    for (int i = 0; i < 70; ++i)
        ramp.append(i);
    QTest::newRow("depth 1 is the last sweep") << 1 << QList<double>{1, 2, 3} << 3.0 << 1;
    QTest::newRow("fewer sweeps than the depth") << 4 << QList<double>{1, 2, 6} << 3.0 << 3;
    QTest::newRow("as many as the depth") << 4 << QList<double>{1, 2, 3, 6} << 3.0 << 4;
    QTest::newRow("the oldest leave") << 4 << QList<double>{100, -100, 1, 2, 3, 6} << 3.0 << 4;
    QTest::newRow("the ring wraps many times")
        << 2 << QList<double>{9, 9, 9, 9, 9, 9, 9, 4, 6} << 5.0 << 2;
    QTest::newRow("depth 64 after 70") << 64 << ramp << 37.5 << 64;
}

void TestAveraging::rollingWindow()
{
    QFETCH(int, depth);
    QFETCH(QList<double>, levels);
    QFETCH(double, average);
    QFETCH(int, count);

    SweepAverager averager;
    averager.setDepth(depth);
    for (double level : levels)
        averager.add(levelSweep(level));
    QCOMPARE(averager.count(), count);
    const QList<QPointF> result = averager.average();
    QCOMPARE(result.size(), 5);
    QVERIFY2(hasLevel(result, average), QByteArray::number(result.front().y()));
}

namespace {

enum class Change {
    None,
    FewerPoints,
    MovedX,
    NewTimeBase,
    NewDepth,
    SameDepth,
    ResetCall,
    DepthZero,
    DepthHuge
};

} // namespace

// Three sweeps of level 1 at depth 4, a change, then a sweep of level 5:
// averaged with the three (level 2) or alone after a fresh start (level 5).
void TestAveraging::startsAfresh_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("average");
    QTest::addColumn<int>("depth");

    QTest::newRow("same points: averaged") << Change::None << 4 << 2.0 << 4;
    QTest::newRow("one point fewer") << Change::FewerPoints << 1 << 5.0 << 4;
    QTest::newRow("one x moved") << Change::MovedX << 1 << 5.0 << 4;
    QTest::newRow("another time base") << Change::NewTimeBase << 1 << 5.0 << 4;
    QTest::newRow("another depth") << Change::NewDepth << 1 << 5.0 << 8;
    QTest::newRow("the same depth again: kept") << Change::SameDepth << 4 << 2.0 << 4;
    QTest::newRow("reset") << Change::ResetCall << 1 << 5.0 << 4;
    QTest::newRow("depth 0 is depth 1") << Change::DepthZero << 1 << 5.0 << 1;
    QTest::newRow("a depth beyond the most")
        << Change::DepthHuge << 1 << 5.0 << SweepAverager::kMaxDepth;
}

void TestAveraging::startsAfresh()
{
    QFETCH(Change, change);
    QFETCH(int, count);
    QFETCH(double, average);
    QFETCH(int, depth);

    SweepAverager averager;
    averager.setDepth(4);
    for (int i = 0; i < 3; ++i)
        averager.add(levelSweep(1));

    QList<QPointF> next = levelSweep(5);
    switch (change) {
    case Change::None:
        break;
    case Change::FewerPoints:
        next.removeLast();
        break;
    case Change::MovedX:
        next[2].setX(2.001);
        break;
    case Change::NewTimeBase:
        next = levelSweep(5, 5, 2.0);
        break;
    case Change::NewDepth:
        averager.setDepth(8);
        break;
    case Change::SameDepth:
        averager.setDepth(4);
        break;
    case Change::ResetCall:
        averager.reset();
        break;
    case Change::DepthZero:
        averager.setDepth(0);
        break;
    case Change::DepthHuge:
        averager.setDepth(1 << 30);
        break;
    }
    averager.add(next);

    QCOMPARE(averager.depth(), depth);
    QCOMPARE(averager.count(), count);
    const QList<QPointF> result = averager.average();
    QCOMPARE(result.size(), next.size());
    for (qsizetype i = 0; i < next.size(); ++i)
        QCOMPARE(result[i].x(), next[i].x());
    QVERIFY2(hasLevel(result, average), QByteArray::number(result.front().y()));
}

// A y that is not finite takes no part in its point's average, neither while
// held nor when its sweep leaves; a point with none finite is left out.
void TestAveraging::notFinite()
{
    SweepAverager averager;
    averager.setDepth(2);
    const QList<QPointF> a{{0, 1}, {1, kNan}, {2, 3}, {3, kNan}, {4, 5}};
    const QList<QPointF> b{
        {0, 3}, {1, 2}, {2, std::numeric_limits<double>::infinity()}, {3, kNan}, {4, 5}};
    averager.add(a);
    averager.add(b);
    QCOMPARE(averager.average(), (QList<QPointF>{{0, 2}, {1, 2}, {2, 3}, {4, 5}}));

    // a leaves: its NaN at x = 1 must not be taken out of the sum.
    averager.add(QList<QPointF>{{0, 5}, {1, 4}, {2, 5}, {3, 7}, {4, 5}});
    QCOMPARE(averager.average(), (QList<QPointF>{{0, 4}, {1, 3}, {2, 5}, {3, 7}, {4, 5}}));

    // A point at a time that is not finite is left out, never averaged into NaN.
    SweepAverager nanTime;
    nanTime.add(QList<QPointF>{{0, 1}, {kNan, 2}, {2, 3}});
    QCOMPARE(nanTime.average(), (QList<QPointF>{{0, 1}, {2, 3}}));
}

void TestAveraging::emptySweeps()
{
    SweepAverager averager;
    QVERIFY(averager.average().isEmpty());
    QCOMPARE(averager.count(), 0);
    averager.setDepth(4);
    averager.add({});
    averager.add({});
    QCOMPARE(averager.count(), 2);
    QVERIFY(averager.average().isEmpty());
    averager.add(levelSweep(3, 1));
    QCOMPARE(averager.count(), 1);
    QVERIFY(hasLevel(averager.average(), 3));
}

namespace {

constexpr int kUnchanged = std::numeric_limits<int>::min();

} // namespace

// Sweeps 0, 1, ... (level = their number) added at a depth, the depth then
// perhaps lowered: the ones held, oldest first.
void TestAveraging::persistence_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("lowerTo");
    QTest::addColumn<int>("heldDepth");
    QTest::addColumn<QList<int>>("held");

    const int u = kUnchanged;
    const int most = PersistenceBuffer::kMaxDepth;
    QTest::newRow("default depth, fewer sweeps") << u << 3 << u << 16 << QList<int>{0, 1, 2};
    QTest::newRow("none added") << u << 0 << u << 16 << QList<int>{};
    QTest::newRow("the oldest leave") << 4 << 10 << u << 4 << QList<int>{6, 7, 8, 9};
    QTest::newRow("depth 1") << 1 << 5 << u << 1 << QList<int>{4};
    QTest::newRow("depth 0 is depth 1") << 0 << 5 << u << 1 << QList<int>{4};
    QTest::newRow("lowered: the oldest go") << 8 << 10 << 3 << 3 << QList<int>{7, 8, 9};
    QTest::newRow("lowered below 1: the newest stays") << 8 << 10 << -2 << 1 << QList<int>{9};
    QList<int> lastOfMost;
    for (int i = 300 - most; i < 300; ++i)
        lastOfMost.append(i);
    QTest::newRow("a depth beyond the most") << 100000 << 300 << u << most << lastOfMost;
}

void TestAveraging::persistence()
{
    QFETCH(int, depth);
    QFETCH(int, added);
    QFETCH(int, lowerTo);
    QFETCH(int, heldDepth);
    QFETCH(QList<int>, held);

    PersistenceBuffer buffer;
    if (depth != kUnchanged)
        buffer.setDepth(depth);
    for (int i = 0; i < added; ++i) {
        QList<QPointF> sweep = levelSweep(i);
        buffer.add(sweep);
        sweep[0].setY(-1000); // the caller reuses its list: what is held stays
    }
    if (lowerTo != kUnchanged)
        buffer.setDepth(lowerTo);

    QCOMPARE(buffer.depth(), heldDepth);
    QCOMPARE(qsizetype(buffer.sweeps().size()), held.size());
    for (qsizetype i = 0; i < held.size(); ++i)
        QVERIFY2(hasLevel(buffer.sweeps()[std::size_t(i)], held[i]), QByteArray::number(held[i]));

    buffer.clear();
    QVERIFY(buffer.sweeps().empty());
    QCOMPARE(buffer.depth(), heldDepth);
}

QTEST_APPLESS_MAIN(TestAveraging)
#include "tst_averaging.moc"
