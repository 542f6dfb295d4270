// What a response's curve says: −3 dB frequencies, peak, Q and slopes, on
// responses of known circuits sampled at a plan's frequencies.

#include "response/ResponseCurve.h"
#include "response/ResponsePlan.h"

#include <QTest>

#include <cmath>
#include <functional>

using namespace response;

namespace {

double lowPassDb(double f, double fc) { return -10 * std::log10(1 + (f / fc) * (f / fc)); }
double highPassDb(double f, double fc) { return -10 * std::log10(1 + (fc / f) * (fc / f)); }
double bandPassDb(double f, double f0, double q)
{
    const double x = f / f0 - f0 / f;
    return -10 * std::log10(1 + q * q * x * x);
}

// The points of a plan with the circuit's exact gain and a small uncertainty.
std::vector<ResponsePoint> responseOf(const std::function<double(double)> &gainDb, int from, int to,
                                    int perDecade, double offsetDb = 0)
{
    std::vector<ResponsePoint> out;
    for (const PlannedPoint &p : makePlan({from, to, perDecade, 1, 3}).points) {
        ResponsePoint r;
        r.setFrequencyHz = p.frequencyHz;
        r.measuredFrequencyHz = p.frequencyHz;
        r.gainDb = gainDb(p.frequencyHz) + offsetDb;
        r.uncertaintyDb = 0.05;
        out.push_back(r);
    }
    return out;
}

} // namespace

class TestCurve : public QObject {
    Q_OBJECT

private slots:
    void lowPass();
    void highPass();
    void bandPass();
    void cornerAgainstThePassbandMaximum();
    void flat();
    void pointsThatSayNothingExact();
    void pointOnTheLevel_data();
    void pointOnTheLevel();
    void noiseMakesNoCorner();
    void stillRisingAtTheEnd();
    void refinementLocatesACoarseGrid_data();
    void refinementLocatesACoarseGrid();
};

// RC low-pass at 1 kHz at ten points a decade: the corner within 2 %, one
// slope past it near -20 dB/decade (-19.5 between 3 and 20 kHz).
void TestCurve::lowPass()
{
    const auto points = responseOf([](double f) { return lowPassDb(f, 1000); }, 31, 20000, 10);
    const std::vector<Corner> cs = corners(points);
    QCOMPARE(cs.size(), std::size_t(1));
    QVERIFY(cs[0].falling);
    QVERIFY2(std::abs(cs[0].frequencyHz / 1000 - 1) < 0.02, qPrintable(QString::number(cs[0].frequencyHz)));
    const std::vector<Slope> s = slopes(points);
    QCOMPARE(s.size(), std::size_t(1));
    QVERIFY(s[0].fromHz >= 3000);
    QVERIFY2(s[0].dbPerDecade < -18.5 && s[0].dbPerDecade > -20.5, qPrintable(QString::number(s[0].dbPerDecade)));
    QVERIFY(s[0].points >= 6);
}

void TestCurve::highPass()
{
    const auto points = responseOf([](double f) { return highPassDb(f, 1000); }, 31, 20000, 10);
    const std::vector<Corner> cs = corners(points);
    QCOMPARE(cs.size(), std::size_t(1));
    QVERIFY(!cs[0].falling);
    QVERIFY(std::abs(cs[0].frequencyHz / 1000 - 1) < 0.02);
    const std::vector<Slope> s = slopes(points);
    QCOMPARE(s.size(), std::size_t(1));
    QVERIFY(s[0].toHz <= 1000 / 3.0);
    QVERIFY(s[0].dbPerDecade > 18.5 && s[0].dbPerDecade < 20.5);
}

// Band-pass at 2 kHz, Q 5, at fifty points a decade: the peak within 1 %,
// Q within 5 %, the two corners on either side of the peak.
void TestCurve::bandPass()
{
    const auto points = responseOf([](double f) { return bandPassDb(f, 2000, 5); }, 31, 20000, 50);
    const std::optional<Peak> top = peak(points);
    QVERIFY(top);
    QVERIFY(std::abs(top->frequencyHz / 2000 - 1) < 0.01);
    QVERIFY(std::abs(top->gainDb) < 0.05);
    const std::vector<Corner> cs = corners(points);
    QCOMPARE(cs.size(), std::size_t(2));
    QVERIFY(!cs[0].falling && cs[1].falling);
    QVERIFY(cs[0].frequencyHz < 2000 && cs[1].frequencyHz > 2000);
    const std::optional<double> q = qualityFactor(points);
    QVERIFY(q);
    QVERIFY2(std::abs(*q / 5 - 1) < 0.05, qPrintable(QString::number(*q)));
    QCOMPARE(slopes(points).size(), std::size_t(2));
}

// A low-pass with 6 dB of gain in its passband still has its corner where
// its own curve has fallen 3 dB, not where it crosses 0 dB.
void TestCurve::cornerAgainstThePassbandMaximum()
{
    const auto points = responseOf([](double f) { return lowPassDb(f, 1000); }, 31, 20000, 10, 6.0);
    QVERIFY(std::abs(*passbandMaxDb(points) - 6) < 0.01);
    const std::vector<Corner> cs = corners(points);
    QCOMPARE(cs.size(), std::size_t(1));
    QVERIFY(std::abs(cs[0].frequencyHz / 1000 - 1) < 0.02);
}

void TestCurve::flat()
{
    const auto points = responseOf([](double) { return 0.0; }, 31, 20000, 10);
    QVERIFY(corners(points).empty());
    QVERIFY(slopes(points).empty());
    QVERIFY(!qualityFactor(points));
    QVERIFY(corners({}).empty());
    QVERIFY(!peak({}));
    QVERIFY(!passbandMaxDb({}));
}

// Upper bounds, clipped points and points not measured are no part of the
// curve: a clipped point reading high does not become the passband maximum,
// and the bounds past the corner bend no slope.
void TestCurve::pointsThatSayNothingExact()
{
    auto points = responseOf([](double f) { return lowPassDb(f, 1000); }, 31, 20000, 10);
    const auto reference = corners(points);
    points[5].gainDb = 10;
    points[5].flags = kClipped;
    for (std::size_t i = points.size() - 3; i < points.size(); ++i) {
        points[i].gainDb = 0;
        points[i].uncertaintyDb.reset();
        points[i].flags = kUpperBound;
    }
    points[10].gainDb.reset();
    points[10].uncertaintyDb.reset();
    points[10].flags = kNoSweep;
    const std::vector<Corner> cs = corners(points);
    QCOMPARE(cs.size(), std::size_t(1));
    QCOMPARE(cs[0].frequencyHz, reference[0].frequencyHz);
    const std::vector<Slope> s = slopes(points);
    QCOMPARE(s.size(), std::size_t(1));
    QVERIFY(s[0].dbPerDecade < -17);
}

namespace {

ResponsePoint gainAt(std::int32_t f, double gainDb, double uncertaintyDb = 0.05)
{
    ResponsePoint p;
    p.setFrequencyHz = f;
    p.measuredFrequencyHz = f;
    p.gainDb = gainDb;
    p.uncertaintyDb = uncertaintyDb;
    return p;
}

} // namespace

// A point exactly on the −3 dB level (a CSV of three decimals gives one) is
// the corner itself, falling or rising.
void TestCurve::pointOnTheLevel_data()
{
    // Gains at 100, 500, 1000 and 2000 Hz; the maximum is 0 dB, the level −3 dB.
    QTest::addColumn<QList<double>>("gains");
    QTest::addColumn<bool>("falling");
    QTest::newRow("falling") << QList<double>{0, -0.5, -3, -6} << true;
    QTest::newRow("rising") << QList<double>{-6, -5, -3, 0} << false;
}

void TestCurve::pointOnTheLevel()
{
    QFETCH(QList<double>, gains);
    QFETCH(bool, falling);
    const std::vector<ResponsePoint> points{gainAt(100, gains[0]), gainAt(500, gains[1]),
                                            gainAt(1000, gains[2]), gainAt(2000, gains[3]),
                                            gainAt(4000, gains[3])};
    const std::vector<Corner> cs = corners(points);
    QCOMPARE(cs.size(), std::size_t(1));
    QCOMPARE(cs[0].frequencyHz, 1000.0);
    QCOMPARE(cs[0].falling, falling);
}

// Points near the level that zigzag across it within their uncertainty make
// one corner, between the points clear of it, not three.
void TestCurve::noiseMakesNoCorner()
{
    const std::vector<ResponsePoint> points{gainAt(100, 0), gainAt(500, -0.5), gainAt(900, -2.9, 0.2),
                                            gainAt(950, -3.1, 0.2),
                                            gainAt(1000, -2.95, 0.2), gainAt(1050, -3.05, 0.2),
                                            gainAt(2000, -7)};
    const std::vector<Corner> cs = corners(points);
    QCOMPARE(cs.size(), std::size_t(1));
    QVERIFY(cs[0].falling);
    QVERIFY(cs[0].frequencyHz > 900 && cs[0].frequencyHz < 1050);
    QVERIFY(cs[0].located); // more points there could not tell more
    QVERIFY(!nextRefinement(points, 100, 2000));
}

// A span that ends while the gain still rises (a high-pass measured below
// its corner) has no −3 dB level: its maximum may lie beyond.
void TestCurve::stillRisingAtTheEnd()
{
    const auto points = responseOf([](double f) { return highPassDb(f, 1000); }, 31, 200, 10);
    QVERIFY(stillRisingAtAnEnd(points));
    QVERIFY(corners(points).empty());
    QVERIFY(!nextRefinement(points, 31, 200));
    const auto whole = responseOf([](double f) { return highPassDb(f, 1000); }, 31, 20000, 10);
    QVERIFY(!stillRisingAtAnEnd(whole));
    QCOMPARE(corners(whole).size(), std::size_t(1));
}

// A grid too coarse for a band (2 kHz, Q 5: its −3 dB width is less than
// one step of ten a decade) says so, and the points nextRefinement asks for,
// measured, locate peak, corners and Q: the peak within 3 %, Q within 10 %
// of the circuit's, each located, in at most kMaxRefinementPoints (16).
void TestCurve::refinementLocatesACoarseGrid_data()
{
    QTest::addColumn<int>("perDecade");
    QTest::addColumn<double>("q");
    QTest::newRow("Q 5, ten a decade") << 10 << 5.0;
    QTest::newRow("Q 5, three a decade") << 3 << 5.0;
    QTest::newRow("Q 20, ten a decade") << 10 << 20.0;
    QTest::newRow("Q 1, ten a decade") << 10 << 1.0;
}

void TestCurve::refinementLocatesACoarseGrid()
{
    QFETCH(int, perDecade);
    QFETCH(double, q);
    const auto circuit = [q](double f) { return bandPassDb(f, 2000, q); };
    std::vector<ResponsePoint> points = responseOf(circuit, 31, 20000, perDecade);
    const bool coarse = q >= 5;
    if (coarse) {
        const std::optional<Band> before = band(points);
        QVERIFY(!before || !before->located);
    }
    int added = 0;
    while (const std::optional<std::int32_t> f = nextRefinement(points, 31, 20000)) {
        QVERIFY(*f >= 31 && *f <= 20000);
        for (const ResponsePoint &p : points)
            QVERIFY2(p.setFrequencyHz != *f, qPrintable(QString::number(*f)));
        points.push_back(gainAt(*f, circuit(*f)));
        QVERIFY2(++added <= 16, qPrintable(QString::number(added)));
    }
    QVERIFY(coarse ? added > 0 : added <= 6);
    const std::optional<Band> b = band(points);
    QVERIFY(b);
    QVERIFY(b->located);
    QVERIFY2(std::abs(b->q / q - 1) < 0.1, qPrintable(QString::number(b->q)));
    QVERIFY2(std::abs(b->q / q - 1) <= 2 * b->relativeUncertainty + 0.01,
             qPrintable(QStringLiteral("%1 ± %2").arg(b->q).arg(b->relativeUncertainty)));
    const std::optional<Peak> top = peak(points);
    QVERIFY2(std::abs(top->frequencyHz / 2000 - 1) < 0.03, qPrintable(QString::number(top->frequencyHz)));
    const double half = 1 / (2 * q);
    const double lower = 2000 * (std::sqrt(1 + half * half) - half);
    const std::vector<Corner> cs = corners(points);
    QCOMPARE(cs.size(), std::size_t(2));
    QVERIFY2(std::abs(cs[0].frequencyHz / lower - 1) < 0.01, qPrintable(QString::number(cs[0].frequencyHz)));
    QVERIFY2(std::abs(cs[1].frequencyHz / (lower + 2000 / q) - 1) < 0.01,
             qPrintable(QString::number(cs[1].frequencyHz)));
}

QTEST_APPLESS_MAIN(TestCurve)
#include "tst_curve.moc"
