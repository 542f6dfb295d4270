// The gain of a point: against the ideal square wave of the generator's
// levels (uncalibrated) or against a through connection's response, the
// flags that go with it, and the flags' words.

#include "response/Gain.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <numbers>

using namespace response;

namespace {

PointMeasurement measured(double volts, double stdError, double frequency)
{
    PointMeasurement m;
    m.valid = true;
    m.amplitudeVolts = volts;
    m.amplitudeStdErrorVolts = stdError;
    m.frequencyHz = frequency;
    m.frequencyMeasured = true;
    m.sweeps.resize(2);
    return m;
}

ResponsePoint throughPoint(int f, double gainDb, double uncertaintyDb)
{
    ResponsePoint p;
    p.setFrequencyHz = f;
    p.measuredFrequencyHz = f;
    p.gainDb = gainDb;
    p.uncertaintyDb = uncertaintyDb;
    p.flags = kUncalibrated;
    return p;
}

Calibration calibration(std::vector<ResponsePoint> points)
{
    std::string error;
    const std::optional<Calibration> c = Calibration::fromPoints(points, &error);
    if (!c)
        qFatal("calibration refused: %s", error.c_str());
    return *c;
}

} // namespace

class TestGain : public QObject {
    Q_OBJECT

private slots:
    void idealSquareWave();
    void uncalibrated();
    void calibrated_data();
    void calibrated();
    void upperBound();
    void pointFlags();
    void calibrationRefused();
    void flagWordsRoundTrip();
    void unknownFlagWord();
};

// Levels 5 and 122 of 255 (0.196 V, 4.784 V): a swing of 4.588 V, a
// fundamental of 4/π × 2.294 V.
void TestGain::idealSquareWave()
{
    QVERIFY(std::abs(idealFundamentalVolts() - 2.92096) < 1e-5);
}

// Half the ideal fundamental is -6.02 dB; a 1 % standard error is
// 2 × 0.0864 dB expanded.
void TestGain::uncalibrated()
{
    const ResponsePoint p = gainPoint(1000, measured(idealFundamentalVolts() / 2, 0.01 * idealFundamentalVolts() / 2, 1001.5),
                                      false, std::nullopt);
    QCOMPARE(p.setFrequencyHz, 1000);
    QCOMPARE(*p.measuredFrequencyHz, 1001.5);
    QVERIFY(std::abs(*p.gainDb + 6.0206) < 1e-4);
    QVERIFY(std::abs(*p.uncertaintyDb - 2 * 20 / std::numbers::ln10 * 0.01) < 1e-9);
    QCOMPARE(p.flags, unsigned(kUncalibrated));
}

// Through at 100 Hz read -1 dB (0.1 dB), at 1 kHz -3 dB (0.3 dB): halfway
// in log f (316.2 Hz) the calibration is -2 dB (0.2 dB).
void TestGain::calibrated_data()
{
    QTest::addColumn<int>("frequency");
    QTest::addColumn<double>("calibrationDb");
    QTest::addColumn<double>("calibrationUncertaintyDb");
    QTest::addColumn<bool>("within");
    QTest::newRow("on a calibration point") << 100 << -1.0 << 0.1 << true;
    QTest::newRow("halfway in log f") << 316 << -1.0 - 2 * std::log10(316 / 100.0) << 0.1 + 0.2 * std::log10(3.16) << true;
    QTest::newRow("the top end") << 1000 << -3.0 << 0.3 << true;
    QTest::newRow("below the calibration") << 99 << 0.0 << 0.0 << false;
    QTest::newRow("above the calibration") << 1001 << 0.0 << 0.0 << false;
}

void TestGain::calibrated()
{
    QFETCH(int, frequency);
    QFETCH(double, calibrationDb);
    QFETCH(double, calibrationUncertaintyDb);
    QFETCH(bool, within);
    const Calibration c = calibration({throughPoint(100, -1, 0.1), throughPoint(1000, -3, 0.3)});
    const double volts = idealFundamentalVolts() / 10; // -20 dB against the ideal wave
    const PointMeasurement m = measured(volts, 0.001 * volts, frequency);
    const ResponsePoint p = gainPoint(frequency, m, false, c);
    const double measurementU = 2 * 20 / std::numbers::ln10 * 0.001;
    if (!within) {
        QVERIFY(p.has(kUncalibrated));
        QVERIFY(std::abs(*p.gainDb + 20) < 1e-9);
        return;
    }
    QVERIFY(!p.has(kUncalibrated));
    QVERIFY2(std::abs(*p.gainDb - (-20 - calibrationDb)) < 1e-3, qPrintable(QString::number(*p.gainDb)));
    QVERIFY(std::abs(*p.uncertaintyDb - std::hypot(measurementU, calibrationUncertaintyDb)) < 1e-3);
}

// An upper bound carries no uncertainty, and stays a bound after the
// calibration: the calibration's own doubt is added to it.
void TestGain::upperBound()
{
    PointMeasurement m = measured(idealFundamentalVolts() / 100, 0, 1000);
    m.upperBound = true;
    m.frequencyMeasured = false;
    const ResponsePoint bare = gainPoint(1000, m, false, std::nullopt);
    QVERIFY(bare.has(kUpperBound));
    QVERIFY(!bare.uncertaintyDb);
    QVERIFY(!bare.measuredFrequencyHz);
    QVERIFY(std::abs(*bare.gainDb + 40) < 1e-9);
    const ResponsePoint calibrated =
        gainPoint(1000, m, false, calibration({throughPoint(100, -1, 0.5), throughPoint(1000, -1, 0.5)}));
    QVERIFY(std::abs(*calibrated.gainDb - (-40 + 1 + 0.5)) < 1e-9);
}

void TestGain::pointFlags()
{
    PointMeasurement m = measured(1, 0.01, 20000);
    m.clipped = true;
    m.aliasOnFundamental = true;
    m.frequencyAtEdge = true;
    const ResponsePoint p = gainPoint(20000, m, true, std::nullopt);
    QCOMPARE(p.flags, unsigned(kUncalibrated | kFewSamples | kClipped | kHarmonicAlias | kOffFrequency));
    const ResponsePoint missing = missingPoint(20000, true);
    QVERIFY(!missing.gainDb);
    QCOMPARE(missing.flags, unsigned(kNoSweep | kFewSamples));
    // Sweeps that came but gave no fit, or a gain that is no number, say so:
    // not "no-sweep".
    PointMeasurement invalid;
    const ResponsePoint unfitted = gainPoint(1000, invalid, false, std::nullopt);
    QCOMPARE(unfitted.flags, unsigned(kNoFit));
    QVERIFY(!unfitted.gainDb);
    const ResponsePoint infinite =
        gainPoint(1000, measured(std::numeric_limits<double>::infinity(), 0.01, 1000), false, std::nullopt);
    QCOMPARE(infinite.flags, unsigned(kNoFit));
}

// A calibration is a response measured against the ideal square wave; one
// measured against another calibration, or one with nothing measured in it,
// cannot serve. Upper bounds and points not measured are left out of it.
void TestGain::calibrationRefused()
{
    std::string error;
    ResponsePoint calibrated = throughPoint(100, -1, 0.1);
    calibrated.flags = 0;
    QVERIFY(!Calibration::fromPoints({throughPoint(50, -1, 0.1), calibrated}, &error));
    QVERIFY(error.find("100 Hz") != std::string::npos);
    QVERIFY(!Calibration::fromPoints({}, &error));
    QVERIFY(!Calibration::fromPoints({missingPoint(100, false)}, &error));

    ResponsePoint bound = throughPoint(500, -30, 0);
    bound.uncertaintyDb.reset();
    bound.flags |= kUpperBound;
    // A clipped through point is no 0 dB: the wave was cut by the input.
    ResponsePoint clipped = throughPoint(700, 3, 0.1);
    clipped.flags |= kClipped;
    const Calibration c =
        calibration({throughPoint(100, -1, 0.1), bound, clipped, throughPoint(1000, -1, 0.1)});
    QCOMPARE(c.points().size(), std::size_t(2));
    QVERIFY(std::abs(c.at(500)->gainDb + 1) < 1e-9);
    QVERIFY(std::abs(c.at(700)->gainDb + 1) < 1e-9);
    QVERIFY(!Calibration::fromPoints({clipped}, &error));
}

void TestGain::flagWordsRoundTrip()
{
    QCOMPARE(flagWords(0), std::string());
    QCOMPARE(flagWords(kUpperBound | kFewSamples), std::string("upper-bound few-samples"));
    for (unsigned flags = 0; flags <= kAllFlags; ++flags)
        QCOMPARE(flagsFromWords(flagWords(flags)), std::optional<unsigned>(flags));
    QCOMPARE(flagsFromWords("  uncalibrated   no-sweep "), std::optional<unsigned>(kUncalibrated | kNoSweep));
}

void TestGain::unknownFlagWord()
{
    QVERIFY(!flagsFromWords("uncalibrated bogus"));
    QVERIFY(!flagsFromWords("Uncalibrated"));
    QVERIFY(!flagsFromWords("upper-bound,clipped"));
}

QTEST_APPLESS_MAIN(TestGain)
#include "tst_gain.moc"
