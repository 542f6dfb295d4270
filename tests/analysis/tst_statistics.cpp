// Statistics over sweeps: current, min, max, mean, population standard
// deviation and count against values worked out by hand, unknown values
// skipped, a large offset that a sum of squares would lose, and the
// statistics of every quantity kept apart.

#include "analysis/MeasurementSet.h"
#include "analysis/RunningStats.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTest>

#include <cmath>
#include <limits>
#include <optional>

using namespace analysis;

class TestStatistics : public QObject {
    Q_OBJECT

private slots:
    void handComputed_data();
    void handComputed();
    void notFiniteIsUnknown();
    void reset();
    void everyQuantity();
};

namespace {

// In the tables, NaN stands for a sweep without a value (nullopt).
const double kUnknown = std::numeric_limits<double>::quiet_NaN();

std::optional<double> known(double v) { return std::isnan(v) ? std::nullopt : std::optional(v); }

QByteArray text(std::optional<double> v)
{
    return v ? QByteArray::number(*v, 'g', 17) : QByteArray("nullopt");
}

void compare(std::optional<double> actual, double expected, double tolerance, const char *what)
{
    if (std::isnan(expected)) {
        QVERIFY2(!actual, QByteArray(what) + " " + text(actual));
        return;
    }
    QVERIFY2(actual && std::abs(*actual - expected) <= tolerance,
             QByteArray(what) + " " + text(actual) + " expected "
                 + QByteArray::number(expected, 'g', 17));
}

} // namespace

void TestStatistics::handComputed_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("current");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("stddev");
    QTest::addColumn<int>("count");

    const double u = kUnknown;
    // Deviations from 5: -3 -1 -1 -1 0 0 2 4; squares sum to 32; 32 / 8 = 4.
    QTest::newRow("eight values") << QList<double>{2, 4, 4, 4, 5, 5, 7, 9} << 9.0 << 2.0 << 9.0
                                  << 5.0 << 2.0 << 8;
    QTest::newRow("unknowns skipped, the last unknown")
        << QList<double>{u, 1, u, 3, u} << u << 1.0 << 3.0 << 2.0 << 1.0 << 2;
    QTest::newRow("below zero") << QList<double>{-1, -3} << -3.0 << -3.0 << -1.0 << -2.0 << 1.0
                                << 2;
    QTest::newRow("one value: no deviation")
        << QList<double>{3.5} << 3.5 << 3.5 << 3.5 << 3.5 << u << 1;
    QTest::newRow("two equal values")
        << QList<double>{0.1, 0.1} << 0.1 << 0.1 << 0.1 << 0.1 << 0.0 << 2;
    QTest::newRow("only unknowns") << QList<double>{u, u} << u << u << u << u << u << 0;
    QTest::newRow("nothing") << QList<double>{} << u << u << u << u << u << 0;
    // Squares of 1e9 lose the deviations in a double's 16 digits.
    QTest::newRow("a large offset") << QList<double>{1e9 + 1, 1e9 + 2, 1e9 + 3} << 1e9 + 3
                                    << 1e9 + 1 << 1e9 + 3 << 1e9 + 2 << std::sqrt(2.0 / 3.0) << 3;
    // Frequencies near 1 kHz over many sweeps, mean 1000, deviation 0.5.
    QList<double> many;
    for (int i = 0; i < 100000; ++i)
        many.append(i % 2 == 0 ? 999.5 : 1000.5);
    QTest::newRow("a hundred thousand sweeps")
        << many << 1000.5 << 999.5 << 1000.5 << 1000.0 << 0.5 << 100000;
}

void TestStatistics::handComputed()
{
    QFETCH(QList<double>, values);
    QFETCH(double, current);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, mean);
    QFETCH(double, stddev);
    QFETCH(int, count);

    RunningStats stats;
    for (double v : values)
        stats.add(known(v));

    const double tolerance = 1e-9 * std::max(1.0, std::abs(std::isnan(mean) ? 0.0 : mean));
    compare(stats.current(), current, 0.0, "current");
    compare(stats.min(), min, 0.0, "min");
    compare(stats.max(), max, 0.0, "max");
    compare(stats.mean(), mean, tolerance, "mean");
    compare(stats.stddev(), stddev, 1e-6, "stddev");
    QCOMPARE(stats.count(), count);
}

void TestStatistics::notFiniteIsUnknown()
{
    RunningStats stats;
    stats.add(2.0);
    stats.add(std::numeric_limits<double>::quiet_NaN());
    QVERIFY(!stats.current());
    stats.add(4.0);
    stats.add(std::numeric_limits<double>::infinity());
    stats.add(-std::numeric_limits<double>::infinity());
    QVERIFY(!stats.current());
    QCOMPARE(stats.count(), 2);
    QCOMPARE(stats.min(), 2.0);
    QCOMPARE(stats.max(), 4.0);
    QCOMPARE(stats.mean(), 3.0);
    QCOMPARE(stats.stddev(), 1.0);
}

void TestStatistics::reset()
{
    RunningStats stats;
    for (double v : {100.0, 200.0, 300.0})
        stats.add(v);
    stats.reset();
    QVERIFY(!stats.current() && !stats.min() && !stats.max() && !stats.mean() && !stats.stddev());
    QCOMPARE(stats.count(), 0);
    // What came before the reset counts for nothing.
    stats.add(1.0);
    stats.add(3.0);
    QCOMPARE(stats.min(), 1.0);
    QCOMPARE(stats.max(), 3.0);
    QCOMPARE(stats.mean(), 2.0);
    QCOMPARE(stats.stddev(), 1.0);
}

// Each quantity's values reach its own statistics: quantity q reads 10 q + 1
// and 10 q + 3 over two sweeps, rise time is never known, and a third sweep
// knows nothing.
void TestStatistics::everyQuantity()
{
    MeasurementStats stats;
    for (double offset : {1.0, 3.0}) {
        MeasurementValues v;
        for (Quantity q : kQuantities) {
            if (q != Quantity::RiseTime)
                v[std::size_t(q)] = 10.0 * int(q) + offset;
        }
        stats.add(v);
    }
    stats.add(MeasurementValues{});

    QCOMPARE(stats.sweeps(), 3);
    for (Quantity q : kQuantities) {
        const RunningStats &s = stats.of(q);
        QVERIFY(!s.current());
        if (q == Quantity::RiseTime) {
            QCOMPARE(s.count(), 0);
            QVERIFY(!s.mean());
            continue;
        }
        QCOMPARE(s.count(), 2);
        QCOMPARE(s.min(), 10.0 * int(q) + 1);
        QCOMPARE(s.max(), 10.0 * int(q) + 3);
        QCOMPARE(s.mean(), 10.0 * int(q) + 2);
    }

    stats.reset();
    QCOMPARE(stats.sweeps(), 0);
    for (Quantity q : kQuantities)
        QCOMPARE(stats.of(q).count(), 0);
}

QTEST_APPLESS_MAIN(TestStatistics)
#include "tst_statistics.moc"
