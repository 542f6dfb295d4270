// The trend of the measurements over time: one point per sweep while it has
// room (the log's rows), then neighbours merged so the whole span stays with
// bounded memory; unknown values break nothing and count for nothing.

#include "analysis/MeasurementTrend.h"

#include <QObject>
#include <QTest>

#include <cmath>

using namespace analysis;
using Trend = MeasurementTrend;

namespace {

constexpr auto kFrequency = std::size_t(Quantity::Frequency);

// A sweep whose frequency is `hz` and whose duty is unknown (flagged).
MeasurementValues sweepOf(double hz)
{
    MeasurementValues v{};
    v[kFrequency] = hz;
    return v;
}

} // namespace

class TestTrend : public QObject {
    Q_OBJECT

private slots:
    void merging_data();
    void merging();
    void timeNeverRunsBack();
};

// n sweeps of frequency i (i = 0..n-1), one every 0.1 s: how many points
// the trend keeps, how many sweeps its first point holds, and the first
// point's mean, least and greatest.
void TestTrend::merging_data()
{
    QTest::addColumn<int>("sweeps");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("perPoint");
    QTest::addColumn<double>("firstMean");
    QTest::addColumn<double>("firstLeast");
    QTest::addColumn<double>("firstGreatest");
    const int full = int(Trend::kMaxPoints);
    QTest::newRow("one sweep") << 1 << 1 << 1 << 0.0 << 0.0 << 0.0;
    QTest::newRow("full: one point a sweep") << full << full << 1 << 0.0 << 0.0 << 0.0;
    QTest::newRow("one more: halved") << full + 1 << full / 2 + 1 << 2 << 0.5 << 0.0 << 1.0;
    QTest::newRow("halved and filled again") << 2 * full + 1 << full / 2 + 1 << 4 << 1.5 << 0.0 << 3.0;
    QTest::newRow("ten times full") << 10 * full << full * 10 / 16 << 16 << 7.5 << 0.0 << 15.0;
}

void TestTrend::merging()
{
    QFETCH(int, sweeps);
    QFETCH(int, points);
    QFETCH(int, perPoint);
    QFETCH(double, firstMean);
    QFETCH(double, firstLeast);
    QFETCH(double, firstGreatest);
    Trend trend;
    for (int i = 0; i < sweeps; ++i)
        trend.add(100 + 0.1 * i, sweepOf(i));
    QCOMPARE(int(trend.points().size()), points);
    QCOMPARE(trend.sweepsPerPoint(), perPoint);
    QCOMPARE(trend.sweeps(), static_cast<long long>(sweeps));
    const Trend::Point &first = trend.points().front();
    QCOMPARE(*first.mean(Quantity::Frequency), firstMean);
    QCOMPARE(*first.least(Quantity::Frequency), firstLeast);
    QCOMPARE(*first.greatest(Quantity::Frequency), firstGreatest);
    QVERIFY(!first.mean(Quantity::Duty));
    // Every sweep is in exactly one point, and the whole span is kept.
    int held = 0;
    double before = -1;
    for (const Trend::Point &p : trend.points()) {
        held += p.sweeps;
        QVERIFY(p.firstSeconds > before);
        before = p.lastSeconds;
    }
    QCOMPARE(held, sweeps);
    QCOMPARE(first.firstSeconds, 0.0);
    QVERIFY(std::abs(trend.points().back().lastSeconds - 0.1 * (sweeps - 1)) < 1e-9);
    trend.clear();
    QVERIFY(trend.points().empty());
    QCOMPARE(trend.sweepsPerPoint(), 1);
}

// A clock that steps back (or a sweep taken twice at one time) places the
// sweep at the last time, never before it; a value that is not finite is
// no value.
void TestTrend::timeNeverRunsBack()
{
    Trend trend;
    trend.add(10, sweepOf(1));
    trend.add(12, sweepOf(2));
    trend.add(11, sweepOf(std::nan("")));
    QCOMPARE(trend.points().size(), std::size_t(3));
    QCOMPARE(trend.points()[2].seconds(), 2.0);
    QVERIFY(!trend.points()[2].mean(Quantity::Frequency));
}

QTEST_APPLESS_MAIN(TestTrend)
#include "tst_trend.moc"
