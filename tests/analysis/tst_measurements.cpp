// The analysis window's measurement set: the panel's measurements in fixed
// units with RMS and rise/fall added, the rise and fall time of known edges,
// the RMS of known traces, the text of each value, and sweeps that leave
// values unknown.

#include "SyntheticSweep.h"
#include "analysis/EdgeTimes.h"
#include "analysis/MeasurementSet.h"
#include "measure/Measurements.h"

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QTest>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

using namespace analysis;

class TestMeasurements : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void measureAll_data();
    void measureAll();
    void edgeTimes_data();
    void edgeTimes();
    void rms_data();
    void rms();
    void unknowns_data();
    void unknowns();
    void format_data();
    void format();
    void readingBySampling_data();
    void readingBySampling();
    void resolution_data();
    void resolution();
};

namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kNoEdge = -1.0;
const QString kDash = QString(QChar(0x2014));
constexpr sweeps::TimeUnit kMicro = sweeps::TimeUnit::Microseconds;
constexpr sweeps::TimeUnit kMilli = sweeps::TimeUnit::Milliseconds;

// The whole record of 500 samples at a time base, from its first sample.
QList<QPointF> recordOf(const Signal &signal, const ScopeSetting &s)
{
    const std::vector<int> frame = sampleFrame(signal, s);
    QList<QPointF> points;
    for (int i = 0; i < kFrameSamples; ++i)
        points.append(QPointF(i * sampleSpacing(s), volts(frame[std::size_t(i)])));
    return points;
}

// The panel's sampling at a time base: its sample rate, the generator.
SamplingContext samplingAt(const ScopeSetting &s, double generatorHz)
{
    SamplingContext c;
    c.sampleRateHz = 1 / (sampleSpacing(s) * unitSeconds(s));
    if (generatorHz > 0)
        c.generatorHz = generatorHz;
    return c;
}

QList<QPointF> sweepOf(const Signal &signal, const char *setting)
{
    const ScopeSetting &s = scopeSetting(setting);
    return plotWindow(sampleFrame(signal, s), s, 0);
}

// A trace running straight between knots (time in the axis unit, volts),
// sampled every `spacing` from the first knot's time to the last's.
QList<QPointF> piecewise(const QList<QPointF> &knots, double spacing)
{
    QList<QPointF> points;
    qsizetype segment = 0;
    for (int i = 0;; ++i) {
        const double t = knots.front().x() + i * spacing;
        if (t > knots.back().x() + 1e-9)
            break;
        while (segment + 2 < knots.size() && t > knots[segment + 1].x())
            ++segment;
        const QPointF a = knots[segment];
        const QPointF b = knots[segment + 1];
        points.append(QPointF(t, a.y() + (t - a.x()) * (b.y() - a.y()) / (b.x() - a.x())));
    }
    return points;
}

// points with every other one raised and the rest lowered by wiggleV.
QList<QPointF> wiggled(QList<QPointF> points, double wiggleV)
{
    for (qsizetype i = 0; i < points.size(); ++i)
        points[i].ry() += i % 2 == 0 ? wiggleV : -wiggleV;
    return points;
}

QList<QPointF> withNan(QList<QPointF> points, std::initializer_list<qsizetype> at)
{
    for (qsizetype i : at)
        points[i].setY(kNan);
    return points;
}

std::optional<Quantity> quantityNamed(const QString &name)
{
    for (Quantity q : kQuantities) {
        if (quantityName(q) == name)
            return q;
    }
    return std::nullopt;
}

QByteArray describe(std::optional<double> actual, double expected)
{
    return (actual ? QByteArray::number(*actual, 'g', 10) : QByteArray("nullopt")) + " expected "
        + QByteArray::number(expected, 'g', 10);
}

bool near(std::optional<double> actual, double expected, double tolerance)
{
    return actual && std::abs(*actual - expected) <= tolerance;
}

} // namespace

void TestMeasurements::initTestCase()
{
    // A default locale with a decimal comma: the texts must not use it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

// Synthetic sweeps with values known from the signal. A square wave's edges
// are one sample step, so 10-90 % takes 0.8 of a spacing; a sine's take
// 2 asin(0.8) / 2 pi = 0.2952 of its period. The panel's seven are its own
// (measureSweep), only the period turned into seconds.
void TestMeasurements::measureAll_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<sweeps::TimeUnit>("unit");
    QTest::addColumn<double>("frequencyHz");
    QTest::addColumn<double>("edgeSeconds");
    QTest::addColumn<double>("edgeTolerance");
    QTest::addColumn<double>("rmsV");
    QTest::addColumn<double>("rmsTolerance");

    const double low = volts(20);
    const double high = volts(200);
    const double squareRms = std::sqrt((low * low + high * high) / 2);
    // 50 and 10 samples a period: as many samples high as low.
    QTest::newRow("500 Hz square, ms axis")
        << sweepOf(squareWave(500.0, 50.0, 20, 200), "1ms/div") << kMilli << 500.0 << 0.8 * 40e-6
        << 1e-12 << squareRms << 0.01;
    QTest::newRow("5 kHz square, us axis")
        << sweepOf(squareWave(5000.0, 50.0, 20, 200), "500us/div model 3") << kMicro << 5000.0
        << 0.8 * 20e-6 << 1e-12 << squareRms << 0.02;
    const double centre = volts(1) * 127.5;
    const double amplitude = volts(1) * 100;
    const double sineRms = std::sqrt(centre * centre + amplitude * amplitude / 2);
    const double sineEdge = 2 * std::asin(0.8) / (2 * std::numbers::pi);
    QTest::newRow("100 Hz sine, ms axis")
        << sweepOf(sineWave(100.0, 127.5, 100.0), "10ms/div") << kMilli << 100.0 << sineEdge / 100.0
        << 0.4e-3 << sineRms << 0.01;
    QTest::newRow("8 kHz sine, us axis")
        << sweepOf(sineWave(8000.0, 127.5, 100.0), "500us/div model 3") << kMicro << 8000.0
        << sineEdge / 8000.0 << 20e-6 << sineRms << 0.02;
}

void TestMeasurements::measureAll()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(sweeps::TimeUnit, unit);
    QFETCH(double, frequencyHz);
    QFETCH(double, edgeSeconds);
    QFETCH(double, edgeTolerance);
    QFETCH(double, rmsV);
    QFETCH(double, rmsTolerance);

    const MeasurementValues v = analysis::measureAll(points, unit);
    auto value = [&v](Quantity q) { return v[std::size_t(q)]; };

    QVERIFY2(near(value(Quantity::Frequency), frequencyHz, 0.005 * frequencyHz),
             describe(value(Quantity::Frequency), frequencyHz));
    QVERIFY(value(Quantity::Period));
    QVERIFY(qFuzzyCompare(*value(Quantity::Period) * *value(Quantity::Frequency), 1.0));
    QVERIFY2(near(value(Quantity::RiseTime), edgeSeconds, edgeTolerance),
             describe(value(Quantity::RiseTime), edgeSeconds));
    QVERIFY2(near(value(Quantity::FallTime), edgeSeconds, edgeTolerance),
             describe(value(Quantity::FallTime), edgeSeconds));
    QVERIFY2(near(value(Quantity::Rms), rmsV, rmsTolerance), describe(value(Quantity::Rms), rmsV));

    const SweepMeasurements panel = measureSweep(points, unit);
    QCOMPARE(value(Quantity::Frequency), panel.frequencyHz);
    QCOMPARE(value(Quantity::Duty), panel.dutyPercent);
    QCOMPARE(value(Quantity::Max), panel.maxV);
    QCOMPARE(value(Quantity::Min), panel.minV);
    QCOMPARE(value(Quantity::PeakToPeak), panel.peakToPeakV);
    QCOMPARE(value(Quantity::Mean), panel.meanV);
}

// Straight edges between flat levels, sampled finely enough that no point
// pair straddling the 10 % or 90 % level straddles a corner too: the
// interpolated times are then exact. Times in the axis unit.
void TestMeasurements::edgeTimes_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<double>("rise");
    QTest::addColumn<double>("fall");
    QTest::addColumn<double>("tolerance");

    const QList<QPointF> riseAndFall =
        piecewise({{0, 0.5}, {50, 0.5}, {60, 4.5}, {200, 4.5}, {230, 0.5}, {400, 0.5}}, 1);
    QTest::newRow("a rise only") << piecewise({{0, 1}, {100, 1}, {140, 4.2}, {400, 4.2}}, 2) << 32.0
                                 << kNoEdge << 1e-9;
    QTest::newRow("rise and fall") << riseAndFall << 8.0 << 24.0 << 1e-9;
    QTest::newRow("starts high: the fall comes first")
        << piecewise({{0, 4}, {100, 4}, {110, 0}, {200, 0}, {220, 4}, {300, 4}}, 0.5) << 16.0 << 8.0
        << 1e-9;
    // The trace starts half way up a rise: that rise is not full.
    QTest::newRow("first rise under way at the first point")
        << piecewise({{0, 2.5}, {10, 5}, {100, 5}, {105, 0}, {200, 0}, {230, 5}, {300, 5}}, 0.5)
        << 24.0 << 4.0 << 1e-9;
    QTest::newRow("clipped at the top of the range")
        << piecewise({{0, 2}, {50, 2}, {70, 10}, {300, 10}, {302, 2}, {320, 2}}, 0.25) << 16.0
        << 1.6 << 1e-9;
    QTest::newRow("points that are not finite are passed over")
        << withNan(riseAndFall, {10, 55, 215}) << 8.0 << 24.0 << 1e-9;
    // Noise of 0.05 V widens p-p to 5.1 V, so the levels lie 0.46 V from the
    // flat ones (0.816 of each ramp), and moves each crossing on the slow rise
    // by up to half a unit; it makes no edge of its own.
    QTest::newRow("noisy levels") << wiggled(
        piecewise({{0, 0}, {100, 0}, {150, 5}, {300, 5}, {310, 0}, {400, 0}}, 0.5), 0.05)
                                  << 40.8 << 8.16 << 1.0;
    QTest::newRow("a step between two points")
        << QList<QPointF>{{0, 0}, {1, 5}} << 0.8 << kNoEdge << 1e-12;
    QTest::newRow("a fall between two points")
        << QList<QPointF>{{2, 5}, {4, 0}} << kNoEdge << 1.6 << 1e-12;
    QTest::newRow("flat: 0.15 V p-p")
        << piecewise({{0, 1}, {50, 1}, {60, 1.15}, {100, 1.15}}, 1) << kNoEdge << kNoEdge << 0.0;
    QTest::newRow("one point") << QList<QPointF>{{0, 3}} << kNoEdge << kNoEdge << 0.0;
    QTest::newRow("no points") << QList<QPointF>{} << kNoEdge << kNoEdge << 0.0;
    QTest::newRow("only points that are not finite")
        << QList<QPointF>{{0, kNan}, {kNan, 5}, {2, kNan}} << kNoEdge << kNoEdge << 0.0;
}

void TestMeasurements::edgeTimes()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(double, rise);
    QFETCH(double, fall);
    QFETCH(double, tolerance);

    const std::optional<double> r = riseTime(points);
    const std::optional<double> f = fallTime(points);
    if (rise == kNoEdge)
        QVERIFY2(!r, describe(r, rise));
    else
        QVERIFY2(near(r, rise, tolerance), describe(r, rise));
    if (fall == kNoEdge)
        QVERIFY2(!f, describe(f, fall));
    else
        QVERIFY2(near(f, fall, tolerance), describe(f, fall));
}

void TestMeasurements::rms_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<double>("rmsV"); // kNoEdge: none

    QList<QPointF> sine;
    for (int i = 0; i < 400; ++i)
        sine.append(QPointF(i, 2.0 + 3.0 * std::sin(2 * std::numbers::pi * 4 * i / 400.0)));
    QTest::newRow("sine of 3 V about 2 V, whole periods") << sine << std::sqrt(4.0 + 9.0 / 2);
    QTest::newRow("square 0 V / 5 V")
        << QList<QPointF>{{0, 0}, {1, 5}, {2, 0}, {3, 5}} << 5 / std::sqrt(2.0);
    QTest::newRow("constant below zero") << QList<QPointF>{{0, -2}, {1, -2}} << 2.0;
    QTest::newRow("one point") << QList<QPointF>{{7, 1.5}} << 1.5;
    QTest::newRow("points that are not finite are left out")
        << QList<QPointF>{{0, 3}, {1, kNan}, {kNan, 100}, {3, -4}} << std::sqrt(12.5);
    QTest::newRow("no points") << QList<QPointF>{} << kNoEdge;
    QTest::newRow("no finite points") << QList<QPointF>{{0, kNan}} << kNoEdge;
}

void TestMeasurements::rms()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(double, rmsV);

    const std::optional<double> r = rmsVolts(points);
    if (rmsV == kNoEdge)
        QVERIFY(!r);
    else
        QVERIFY2(near(r, rmsV, 1e-12), describe(r, rmsV));
}

// Sweeps that leave values unknown: the unknown ones read "—", the known ones
// a number; nothing reads NaN. Quantities in neither list are not judged.
void TestMeasurements::unknowns_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<QStringList>("known");
    QTest::addColumn<QStringList>("unknown");

    const QStringList volts = {"max", "min", "p-p", "mean", "rms"};
    const QStringList period = {"frequency", "period", "duty"};
    const QStringList edges = {"rise", "fall"};
    // 50 samples a period: the duty is still known with a point missing.
    const QList<QPointF> square = sweepOf(squareWave(500.0, 50.0, 20, 200), "1ms/div");

    QTest::newRow("no points") << QList<QPointF>{} << QStringList{} << volts + period + edges;
    QTest::newRow("one point") << QList<QPointF>{{0, 2}} << volts << period + edges;
    QTest::newRow("two points, a step")
        << QList<QPointF>{{0, 0}, {0.04, 5}} << volts + QStringList{"rise"}
        << period + QStringList{"fall"};
    QTest::newRow("flat line") << sweepOf(flatLine(90), "1ms/div") << volts << period + edges;
    QTest::newRow("flat line with noise under 0.2 V") << [] {
        const ScopeSetting &s = scopeSetting("1ms/div");
        return plotWindow(sampleFrame(flatLine(90), s, 2), s, 0);
    }() << volts << period + edges;
    // One fall and one rise on show: edges, but no period.
    QTest::newRow("less than one period")
        << sweepOf(squareWave(35.0, 50.0, 20, 200), "1ms/div") << volts + edges << period;
    QTest::newRow("clipped sine") << sweepOf(sineWave(300.0, 127.5, 300.0), "1ms/div")
                                  << volts + edges + QStringList{"frequency", "period"}
                                  << QStringList{};
    QTest::newRow("points that are not finite among a square wave")
        << withNan(square, {0, 3, 250, 499}) << volts + period + edges << QStringList{};
    QTest::newRow("only points that are not finite")
        << QList<QPointF>{{0, kNan}, {kNan, 1}, {kNan, kNan}} << QStringList{}
        << volts + period + edges;
}

void TestMeasurements::unknowns()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(QStringList, known);
    QFETCH(QStringList, unknown);

    for (const sweeps::TimeUnit unit : {kMicro, kMilli}) {
        const MeasurementValues v = analysis::measureAll(points, unit);
        for (Quantity q : kQuantities) {
            const std::optional<double> value = v[std::size_t(q)];
            const QString text = formatQuantity(q, value);
            QVERIFY2(!value || std::isfinite(*value), qPrintable(quantityName(q)));
            QVERIFY2(!text.contains(QLatin1String("nan"), Qt::CaseInsensitive)
                         && !text.contains(QLatin1String("inf"), Qt::CaseInsensitive),
                     qPrintable(text));
            QCOMPARE(text == kDash, !value);
        }
        for (const QString &name : known) {
            QVERIFY2(quantityNamed(name), qPrintable(name));
            QVERIFY2(v[std::size_t(*quantityNamed(name))], qPrintable(name + " unknown"));
        }
        for (const QString &name : unknown) {
            QVERIFY2(quantityNamed(name), qPrintable(name));
            QVERIFY2(!v[std::size_t(*quantityNamed(name))], qPrintable(name + " known"));
        }
    }
}

void TestMeasurements::format_data()
{
    QTest::addColumn<Quantity>("quantity");
    QTest::addColumn<double>("value"); // NaN: nullopt
    QTest::addColumn<QString>("text");

    const QString mu = QString(QChar(0x03BC));
    QTest::newRow("1 kHz") << Quantity::Frequency << 1000.0 << "1.000 kHz";
    QTest::newRow("999.4 Hz stays in Hz") << Quantity::Frequency << 999.4 << "999.4 Hz";
    QTest::newRow("999.96 Hz rounds into kHz") << Quantity::Frequency << 999.96 << "1.000 kHz";
    QTest::newRow("1.5 MHz") << Quantity::Frequency << 1.5e6 << "1.500 MHz";
    QTest::newRow("31 Hz") << Quantity::Frequency << 31.0 << "31.00 Hz";
    QTest::newRow("250 us") << Quantity::Period << 250e-6 << "250.0 " + mu + "s";
    QTest::newRow("999.96 us rounds into ms") << Quantity::Period << 999.96e-6 << "1.000 ms";
    QTest::newRow("32.26 ms") << Quantity::Period << 0.032258 << "32.26 ms";
    QTest::newRow("seconds without prefix") << Quantity::Period << 12.346 << "12.35 s";
    QTest::newRow("rise in ns") << Quantity::RiseTime << 3.2e-8 << "32.00 ns";
    QTest::newRow("fall in us") << Quantity::FallTime << 1.6e-5 << "16.00 " + mu + "s";
    QTest::newRow("zero seconds") << Quantity::RiseTime << 0.0 << "0.000 s";
    QTest::newRow("a negative time, as B before A") << Quantity::Period << -1.75e-3 << "-1.750 ms";
    QTest::newRow("a negative time rounding into ms")
        << Quantity::Period << -999.96e-6 << "-1.000 ms";
    QTest::newRow("max") << Quantity::Max << 4.8 << "4.80 V";
    QTest::newRow("min below zero") << Quantity::Min << -0.2 << "-0.20 V";
    QTest::newRow("p-p rounds to two decimals") << Quantity::PeakToPeak << 9.999 << "10.00 V";
    QTest::newRow("mean") << Quantity::Mean << 2.5 << "2.50 V";
    QTest::newRow("rms") << Quantity::Rms << 3.5355 << "3.54 V";
    QTest::newRow("duty") << Quantity::Duty << 49.96 << "50.0 %";
    QTest::newRow("unknown frequency") << Quantity::Frequency << kNan << kDash;
    QTest::newRow("unknown volts") << Quantity::Max << kNan << kDash;
    QTest::newRow("unknown duty") << Quantity::Duty << kNan << kDash;
    QTest::newRow("infinite rise")
        << Quantity::RiseTime << std::numeric_limits<double>::infinity() << kDash;
}

void TestMeasurements::format()
{
    QFETCH(Quantity, quantity);
    QFETCH(double, value);
    QFETCH(QString, text);

    // A NaN handed in as a value reads the same as an unknown one.
    QCOMPARE(formatQuantity(quantity, std::isnan(value) ? std::nullopt : std::optional(value)),
             text);
    QCOMPARE(formatQuantity(quantity, value), text);
}

// A sweep judged by its own sampling as the panel judges it, with the same
// words: the generator above fs/2 leaves frequency, period and duty unknown;
// a frequency of fewer than four samples a period is flagged. A flagged
// value is not counted and the log's notes say why.
void TestMeasurements::readingBySampling_data()
{
    QTest::addColumn<double>("signalHz");
    QTest::addColumn<double>("generatorHz"); // 0: unknown
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<int>("flag"); // SamplingFlag
    QTest::addColumn<QString>("frequencyText");

    const QByteArray fast("100us/div model 3"); // 50 kHz
    const QString above = kDash + QStringLiteral(" (generator above fs/2)");
    // 45 kHz reads as its 5 kHz alias without the guard.
    QTest::newRow("45 kHz at 100 us/div")
        << 45000.0 << 45000.0 << fast << int(SamplingFlag::AboveHalfRate) << above;
    QTest::newRow("26 kHz: just above fs/2")
        << 26000.0 << 26000.0 << fast << int(SamplingFlag::AboveHalfRate) << above;
    QTest::newRow("24 kHz: few samples")
        << 24000.0 << 24000.0 << fast << int(SamplingFlag::FewSamples)
        << QStringLiteral("23.99 kHz (few samples)");
    QTest::newRow("24 kHz, generator unknown")
        << 24000.0 << 0.0 << fast << int(SamplingFlag::FewSamples)
        << QStringLiteral("23.99 kHz (few samples)");
    QTest::newRow("12.5 kHz: four samples a period")
        << 12500.0 << 12500.0 << fast << int(SamplingFlag::None) << QStringLiteral("12.50 kHz");
    QTest::newRow("1 kHz at 100 us/div")
        << 1000.0 << 1000.0 << fast << int(SamplingFlag::None) << QStringLiteral("1.000 kHz");
    QTest::newRow("137 Hz at 1 ms/div") << 137.0 << 137.0 << QByteArray("1ms/div")
                                        << int(SamplingFlag::None) << QStringLiteral("137.0 Hz");
}

void TestMeasurements::readingBySampling()
{
    QFETCH(double, signalHz);
    QFETCH(double, generatorHz);
    QFETCH(QByteArray, setting);
    QFETCH(int, flag);
    QFETCH(QString, frequencyText);
    const ScopeSetting &s = scopeSetting(setting.constData());
    const QList<QPointF> points = recordOf(squareWave(signalHz, 50.0, 20, 200), s);
    const SamplingContext sampling = samplingAt(s, generatorHz);
    const Reading r = readSweep(points, s.unit, sampling);

    QCOMPARE(int(r.flag), flag);
    QCOMPARE(formatReading(Quantity::Frequency, r), frequencyText);
    QVERIFY(r.resolution.sampleSeconds);
    QVERIFY(qFuzzyCompare(*r.resolution.sampleSeconds, sampleSpacing(s) * unitSeconds(s)));
    const bool plain = flag == int(SamplingFlag::None);
    QCOMPARE(r.counts(Quantity::Frequency), plain);
    QCOMPARE(r.counts(Quantity::Period), plain);
    QCOMPARE(r.counted()[std::size_t(Quantity::Frequency)].has_value(), plain);
    QVERIFY(r.counts(Quantity::Max)); // the levels are right whatever the frequency
    if (flag == int(SamplingFlag::FewSamples))
        QCOMPARE(r.notes().first(), QStringLiteral("few samples"));
    if (flag == int(SamplingFlag::AboveHalfRate)) {
        QCOMPARE(r.notes().first(), QStringLiteral("generator above fs/2"));
        QCOMPARE(formatReading(Quantity::Duty, r), kDash);
    }

    // The panel's box says the same in the same words.
    const QStringList box = formatMeasurements(measureSweep(points, s.unit), sampling);
    QCOMPARE(box.first(), QStringLiteral("f ") + frequencyText);
}

// A value printed to what its samples resolve.
void TestMeasurements::resolution_data()
{
    QTest::addColumn<Quantity>("quantity");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("sampleSeconds"); // NaN: unknown
    QTest::addColumn<double>("periodSeconds"); // NaN: unknown
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("counts");

    const QString mu = QString(QChar(0x03BC));
    // A clean edge between two samples reads 0.8 of a spacing at every time base.
    QTest::newRow("rise 0.8 sample at 100 us/div")
        << Quantity::RiseTime << 16e-6 << 20e-6 << 1e-3
        << QStringLiteral("< one sample (20.00 ") + mu + QStringLiteral("s)") << false;
    QTest::newRow("fall 0.8 sample at 5 ms/div")
        << Quantity::FallTime << 160e-6 << 200e-6 << 1e-3
        << QStringLiteral("< one sample (200.0 ") + mu + QStringLiteral("s)") << false;
    QTest::newRow("rise of three samples")
        << Quantity::RiseTime << 60e-6 << 20e-6 << 1e-3
        << QStringLiteral("60.00 ") + mu + QStringLiteral("s") << true;
    QTest::newRow("rise, sample spacing unknown")
        << Quantity::RiseTime << 16e-6 << kNan << kNan
        << QStringLiteral("16.00 ") + mu + QStringLiteral("s") << true;
    // 25 samples a period: a sample is 4 % of it.
    QTest::newRow("duty at 25 samples a period")
        << Quantity::Duty << 48.0 << 40e-6 << 1e-3 << QStringLiteral("48 % ±4 %") << true;
    QTest::newRow("duty at 100 samples a period")
        << Quantity::Duty << 52.0 << 10e-6 << 1e-3 << QStringLiteral("52 % ±1 %") << true;
    QTest::newRow("duty at 250 samples a period")
        << Quantity::Duty << 49.96 << 4e-6 << 1e-3 << QStringLiteral("50.0 %") << true;
    QTest::newRow("duty, period unknown")
        << Quantity::Duty << 49.96 << 4e-6 << kNan << QStringLiteral("50.0 %") << true;
    QTest::newRow("volts whatever the spacing")
        << Quantity::Max << 4.8 << 20e-6 << 1e-3 << QStringLiteral("4.80 V") << true;
}

void TestMeasurements::resolution()
{
    QFETCH(Quantity, quantity);
    QFETCH(double, value);
    QFETCH(double, sampleSeconds);
    QFETCH(double, periodSeconds);
    QFETCH(QString, text);
    QFETCH(bool, counts);
    const auto known = [](double v) { return std::isnan(v) ? std::nullopt : std::optional(v); };
    Reading r;
    r.values[std::size_t(quantity)] = value;
    r.resolution = {known(sampleSeconds), known(periodSeconds)};
    QCOMPARE(formatQuantity(quantity, value, r.resolution), text);
    QCOMPARE(formatReading(quantity, r), text);
    QCOMPARE(r.counts(quantity), counts);
    QCOMPARE(r.notes().contains(quantityName(quantity) + QStringLiteral(" < one sample")), !counts);
}

QTEST_APPLESS_MAIN(TestMeasurements)
#include "tst_measurements.moc"
