// The fundamental of a point's sweeps: the board's square wave through a
// through connection, a first-order low-pass and a band-pass, computed
// exactly, sampled at the plan's time base, quantised to 8 bits with the
// board's noise from fixed seeds.

#include "SquareThroughCircuit.h"
#include "response/Gain.h"
#include "response/ResponsePlan.h"
#include "response/ToneFit.h"

#include <QTest>

#include <cmath>
#include <numbers>

using namespace response;
using bench::Circuit;
using bench::SquareThroughCircuit;

Q_DECLARE_METATYPE(Circuit)

namespace {

constexpr int kModel = 3;

Circuit through() { return {}; }
Circuit lowPass(double fc) { return {Circuit::LowPass, fc, 0, 0}; }
Circuit bandPass(double f0, double q) { return {Circuit::BandPass, f0, q, 5}; }

double dbError(double measured, double truth) { return 20 * std::log10(measured / truth); }
double expandedDb(const PointMeasurement &m)
{
    return 2 * 20 / std::numbers::ln10 * m.amplitudeStdErrorVolts / m.amplitudeVolts;
}

// `count` sweeps of the wave, taken at unrelated moments (the generator runs
// freely), at the spacing the plan gives the set frequency.
std::vector<std::vector<double>> sweepsOf(const SquareThroughCircuit &wave, double period, int count,
                                          unsigned seed, int noiseLsb = 2)
{
    std::mt19937 random(seed);
    std::vector<std::vector<double>> out;
    for (int s = 0; s < count; ++s)
        out.push_back(bench::sampleVolts(wave, period, 0.0123 + 0.0371 * s + seed * 1e-4, random, noiseLsb));
    return out;
}

} // namespace

class TestToneFit : public QObject {
    Q_OBJECT

private slots:
    void benchIsExact_data();
    void benchIsExact();
    void fundamental_data();
    void fundamental();
    void frequencyOffset_data();
    void frequencyOffset();
    void strongHarmonicsDoNotLeak_data();
    void strongHarmonicsDoNotLeak();
    void uncertaintyCoversTheError();
    void sweepsThatDisagree();
    void harmonicOnTheFundamentalIsMarked();
    void farHarmonicsInTheUncertainty_data();
    void farHarmonicsInTheUncertainty();
    void belowTheNoiseFloor_data();
    void belowTheNoiseFloor();
    void clippedSweep();
    void unusableInput();
};

// The bench itself: its steady state repeats every period and its
// fundamental (a fine numerical Fourier coefficient) is the exact one.
void TestToneFit::benchIsExact_data()
{
    QTest::addColumn<Circuit>("circuit");
    QTest::addColumn<double>("frequency");
    QTest::newRow("through") << through() << 1000.0;
    QTest::newRow("low-pass below its corner") << lowPass(1000) << 300.0;
    QTest::newRow("low-pass above its corner") << lowPass(1000) << 5000.0;
    QTest::newRow("band-pass at its centre") << bandPass(2000, 5) << 2000.0;
    QTest::newRow("band-pass below") << bandPass(2000, 5) << 700.0;
}

void TestToneFit::benchIsExact()
{
    QFETCH(Circuit, circuit);
    QFETCH(double, frequency);
    const SquareThroughCircuit wave(circuit, frequency);
    const double period = 1 / frequency;
    QVERIFY(std::abs(wave.volts(0.3 * period) - wave.volts(7.3 * period)) < 1e-9);
    const int n = 200000;
    double re = 0, im = 0;
    for (int i = 0; i < n; ++i) {
        const double t = (i + 0.5) * period / n;
        re += wave.volts(t) * std::cos(2 * std::numbers::pi * frequency * t);
        im += wave.volts(t) * std::sin(2 * std::numbers::pi * frequency * t);
    }
    const double amplitude = 2 * std::hypot(re, im) / n;
    QVERIFY2(std::abs(amplitude / wave.fundamentalVolts() - 1) < 1e-4,
             qPrintable(QStringLiteral("%1 against %2").arg(amplitude).arg(wave.fundamentalVolts())));
}

// Well sampled (eight samples a period or more, the wave well above the
// noise), two sweeps give the fundamental within ±0.1 dB; with fewer
// samples a period, within its expanded uncertainty.
void TestToneFit::fundamental_data()
{
    QTest::addColumn<Circuit>("circuit");
    QTest::addColumn<int>("frequency");
    QTest::addColumn<double>("toleranceDb"); // 0: its own expanded uncertainty

    for (const int f : {31, 97, 310, 1000, 3100, 6185}) {
        QTest::addRow("through %d Hz", f) << through() << f << 0.1;
        QTest::addRow("low-pass 1 kHz at %d Hz", f) << lowPass(1000) << f << 0.1;
    }
    for (const int f : {1000, 1600, 1956, 2462, 3100}) // -14 dB to 0 dB
        QTest::addRow("band-pass 2 kHz Q 5 at %d Hz", f) << bandPass(2000, 5) << f << 0.1;
    for (const int f : {9803, 15537, 19560}) {
        QTest::addRow("through %d Hz (few samples)", f) << through() << f << 0.0;
        QTest::addRow("low-pass at %d Hz (few samples)", f) << lowPass(1000) << f << 0.0;
        QTest::addRow("band-pass at %d Hz (few samples)", f) << bandPass(2000, 5) << f << 0.0;
    }
}

void TestToneFit::fundamental()
{
    QFETCH(Circuit, circuit);
    QFETCH(int, frequency);
    QFETCH(double, toleranceDb);
    const double period = chooseTimeBase(frequency, kModel).samplePeriodSeconds;
    const SquareThroughCircuit wave(circuit, frequency);
    const PointMeasurement m = measureSamples(sweepsOf(wave, period, 2, frequency), period, frequency);
    QVERIFY(m.valid);
    QVERIFY(!m.upperBound);
    QVERIFY(!m.aliasOnFundamental);
    const double error = dbError(m.amplitudeVolts, wave.fundamentalVolts());
    const double tolerance = toleranceDb > 0 ? toleranceDb : expandedDb(m);
    QVERIFY2(std::abs(error) <= tolerance,
             qPrintable(QStringLiteral("off by %1 dB (tolerance %2 dB)").arg(error).arg(tolerance)));
    QVERIFY(std::abs(m.frequencyHz / frequency - 1) < 2e-3);
}

// A board whose timer misses the set value: the frequency is found from the
// data and the amplitude stays right. Over a hundred periods a 0.3 % error
// turns the wave a third of a period by the sweep's end, so a fit held at
// the set frequency would lose much of the fundamental.
void TestToneFit::frequencyOffset_data()
{
    QTest::addColumn<Circuit>("circuit");
    QTest::addColumn<int>("setFrequency");
    QTest::addColumn<double>("offset");
    QTest::newRow("+0.3 % at 980 Hz") << through() << 980 << 0.003;
    QTest::newRow("-0.3 % at 3100 Hz") << through() << 3100 << -0.003;
    QTest::newRow("+0.3 % at 6185 Hz, low-pass") << lowPass(1000) << 6185 << 0.003;
    QTest::newRow("-0.3 % at 1956 Hz, band-pass") << bandPass(2000, 5) << 1956 << -0.003;
    QTest::newRow("+1 % at 491 Hz") << through() << 491 << 0.01;
    QTest::newRow("+0.3 % at 155 Hz, few periods") << lowPass(1000) << 155 << 0.003;
}

void TestToneFit::frequencyOffset()
{
    QFETCH(Circuit, circuit);
    QFETCH(int, setFrequency);
    QFETCH(double, offset);
    const double period = chooseTimeBase(setFrequency, kModel).samplePeriodSeconds;
    const double actual = setFrequency * (1 + offset);
    const SquareThroughCircuit wave(circuit, actual);
    const PointMeasurement m = measureSamples(sweepsOf(wave, period, 2, 7), period, setFrequency);
    QVERIFY(m.frequencyMeasured);
    QVERIFY(!m.frequencyAtEdge);
    // Within a quarter of the offset.
    QVERIFY2(std::abs(m.frequencyHz - actual) < 0.25 * std::abs(offset) * setFrequency,
             qPrintable(QStringLiteral("measured %1 Hz, actual %2 Hz").arg(m.frequencyHz).arg(actual)));
    QVERIFY(std::abs(dbError(m.amplitudeVolts, wave.fundamentalVolts())) <= 0.1);
}

// A band-pass passes a harmonic of a lower frequency far better than the
// fundamental: at 667 Hz the third harmonic sits on the 2 kHz peak, at
// 400 Hz the fifth, each over four times the fundamental. Fitted as terms of their own, the harmonics neither
// pull the fundamental nor count as noise in its uncertainty.
void TestToneFit::strongHarmonicsDoNotLeak_data()
{
    QTest::addColumn<int>("frequency");
    QTest::addColumn<int>("harmonic");
    QTest::addColumn<double>("widestDb");
    QTest::newRow("third on the peak") << 667 << 3 << 0.3;
    QTest::newRow("fifth on the peak") << 400 << 5 << 1.6;
}

void TestToneFit::strongHarmonicsDoNotLeak()
{
    QFETCH(int, frequency);
    QFETCH(int, harmonic);
    QFETCH(double, widestDb);
    const Circuit circuit = bandPass(2000, 5);
    const double period = chooseTimeBase(frequency, kModel).samplePeriodSeconds;
    const SquareThroughCircuit wave(circuit, frequency);
    QVERIFY(circuit.gain(harmonic * frequency) / harmonic > 4 * circuit.gain(frequency));
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const PointMeasurement m = measureSamples(sweepsOf(wave, period, 2, seed), period, frequency);
        QVERIFY(!m.upperBound);
        QVERIFY(std::abs(m.frequencyHz / frequency - 1) < 1e-3);
        const double u = expandedDb(m);
        const double error = dbError(m.amplitudeVolts, wave.fundamentalVolts());
        QVERIFY2(u < widestDb && std::abs(error) <= u,
                 qPrintable(QStringLiteral("seed %1: off by %2 dB, uncertainty %3 dB").arg(seed).arg(error).arg(u)));
    }
}

// The uncertainty means what it says: over many points and seeds, the
// expanded uncertainty covers the error at least nine times in ten, and is
// not so wide as to say nothing.
void TestToneFit::uncertaintyCoversTheError()
{
    int covered = 0;
    int total = 0;
    double widest = 0;
    for (const int f : {62, 246, 779, 1956, 4913, 12341}) {
        for (const Circuit circuit : {lowPass(1000), bandPass(2000, 5)}) {
            for (unsigned seed = 1; seed <= 6; ++seed) {
                const double period = chooseTimeBase(f, kModel).samplePeriodSeconds;
                const SquareThroughCircuit wave(circuit, f);
                const PointMeasurement m = measureSamples(sweepsOf(wave, period, 2, seed), period, f);
                if (m.upperBound)
                    continue;
                const double u = expandedDb(m);
                ++total;
                covered += std::abs(dbError(m.amplitudeVolts, wave.fundamentalVolts())) <= u;
                if (wave.fundamentalVolts() > 0.3)
                    widest = std::max(widest, u);
            }
        }
    }
    QVERIFY(total >= 50);
    QVERIFY2(covered >= 0.9 * total, qPrintable(QStringLiteral("%1 of %2 covered").arg(covered).arg(total)));
    // Above -20 dB the two sweeps pin the gain to better than half a dB.
    QVERIFY2(widest < 0.5, qPrintable(QStringLiteral("widest %1 dB").arg(widest)));
}

// Two sweeps of one point that disagree by more than their own noise (the
// circuit drifted between them): the point's doubt spans their difference.
void TestToneFit::sweepsThatDisagree()
{
    const double f = 1000;
    const double period = chooseTimeBase(f, kModel).samplePeriodSeconds;
    std::mt19937 random(9);
    const SquareThroughCircuit weaker(through(), f, 2.0, 4.0);
    const SquareThroughCircuit stronger(through(), f, 1.8, 4.2);
    const std::vector<std::vector<double>> sweeps{bench::sampleVolts(weaker, period, 0.01, random),
                                                  bench::sampleVolts(stronger, period, 0.05, random)};
    const PointMeasurement m = measureSamples(sweeps, period, f);
    const double difference = stronger.fundamentalVolts() - weaker.fundamentalVolts();
    QVERIFY(std::abs(m.amplitudeVolts - (weaker.fundamentalVolts() + stronger.fundamentalVolts()) / 2) < 0.01);
    QVERIFY2(m.amplitudeStdErrorVolts >= 0.45 * difference,
             qPrintable(QStringLiteral("%1 V for sweeps %2 V apart").arg(m.amplitudeStdErrorVolts).arg(difference)));
}

// At exactly eight samples a period the seventh harmonic folds onto the
// fundamental: no fit can part them, and the point says so.
void TestToneFit::harmonicOnTheFundamentalIsMarked()
{
    const double period = 20e-6;
    const double f = 1 / (8 * period);
    const SquareThroughCircuit wave(through(), f);
    const PointMeasurement m = measureSamples(sweepsOf(wave, period, 2, 3), period, f);
    QVERIFY(m.valid);
    QVERIFY(m.aliasOnFundamental);
}

// An unfiltered square wave has harmonics without end; those above the
// fitted ones fold back, and where they land near the fundamental the fit
// takes them for it. A high-pass passes them while it takes the fundamental
// down: at 49 Hz on 200 μs samples the 101st and 103rd harmonics fold to
// 2 Hz from it and a reading strayed by several dB from run to run. The
// point's gain (its uncertainty, or its bound) covers the circuit's gain
// whatever the generator's phase, at least nine times in ten, and 49 Hz is
// no frequency of a plan: the plan moves it to one whose far harmonics leak
// a few times less. A harmonic that the fit leaves out for lying on the
// fundamental (the seventh at eight samples a period) is in the doubt too.
void TestToneFit::farHarmonicsInTheUncertainty_data()
{
    QTest::addColumn<Circuit>("circuit");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("period");
    QTest::newRow("high-pass, 49 Hz") << Circuit{Circuit::HighPass, 1000, 0, 5} << 49.0 << 200e-6;
    QTest::newRow("high-pass, 48 Hz") << Circuit{Circuit::HighPass, 1000, 0, 5} << 48.0 << 200e-6;
    QTest::newRow("high-pass, 31 Hz") << Circuit{Circuit::HighPass, 1000, 0, 5} << 31.0 << 200e-6;
    QTest::newRow("high-pass, 123 Hz") << Circuit{Circuit::HighPass, 1000, 0, 5} << 123.0 << 80e-6;
    QTest::newRow("seventh on the fundamental") << through() << 1 / (8 * 20e-6) << 20e-6;
}

void TestToneFit::farHarmonicsInTheUncertainty()
{
    QFETCH(Circuit, circuit);
    QFETCH(double, frequency);
    QFETCH(double, period);
    const SquareThroughCircuit wave(circuit, frequency);
    const double truth = 20 * std::log10(circuit.gain(frequency));
    int covered = 0;
    const int runs = 24;
    for (int run = 0; run < runs; ++run) {
        std::mt19937 random(run + 1);
        std::vector<std::vector<double>> sweeps;
        for (int s = 0; s < 2; ++s)
            sweeps.push_back(bench::sampleVolts(wave, period, 0.000137 * run + 0.0517 * s, random));
        const PointMeasurement m = measureSamples(sweeps, period, frequency);
        QVERIFY(m.valid);
        const ResponsePoint p = gainPoint(int(std::lround(frequency)), m, false, std::nullopt);
        QVERIFY(p.gainDb);
        covered += p.has(kUpperBound) ? truth <= *p.gainDb : std::abs(*p.gainDb - truth) <= *p.uncertaintyDb;
    }
    QVERIFY2(covered * 10 >= runs * 9, qPrintable(QStringLiteral("%1 of %2 covered").arg(covered).arg(runs)));
    if (frequency == 49.0) {
        QVERIFY(harmonicLeakage(49, period) > 3 * harmonicLeakage(48, period));
        for (const PlannedPoint &p : makePlan({31, 20000, 10, 2, kModel}).points)
            QVERIFY(p.frequencyHz != 49);
    }
}

// A fundamental lost in the noise, or too small for the 8-bit steps without
// noise to dither it, is an upper bound that lies above the truth.
void TestToneFit::belowTheNoiseFloor_data()
{
    QTest::addColumn<double>("amplitudeVolts");
    QTest::addColumn<int>("noiseLsb");
    QTest::newRow("no wave, board noise") << 0.0 << 2;
    QTest::newRow("a fifth of a step, board noise") << 0.2 * kSampleStepVolts << 2;
    QTest::newRow("a third of a step, no noise") << kSampleStepVolts / 3 << 0;
}

void TestToneFit::belowTheNoiseFloor()
{
    QFETCH(double, amplitudeVolts);
    QFETCH(int, noiseLsb);
    const double f = 1000;
    const double period = chooseTimeBase(f, kModel).samplePeriodSeconds;
    // A square wave of that fundamental, centred inside one sample step.
    const double half = amplitudeVolts * std::numbers::pi / 4;
    const double centre = 100.3 * kSampleStepVolts;
    const SquareThroughCircuit wave(through(), f, centre - half, centre + half);
    const PointMeasurement m = measureSamples(sweepsOf(wave, period, 2, 11, noiseLsb), period, f);
    QVERIFY(m.valid);
    QVERIFY(m.upperBound);
    QVERIFY(!m.frequencyMeasured);
    QVERIFY(m.amplitudeVolts >= amplitudeVolts);
    QVERIFY(m.amplitudeVolts < 4 * kSampleStepVolts);
}

void TestToneFit::clippedSweep()
{
    const double f = 1000;
    const double period = chooseTimeBase(f, kModel).samplePeriodSeconds;
    sweeps::CaptureSettings settings;
    settings.unit = sweeps::TimeUnit::Microseconds;
    settings.timeScale = static_cast<std::int32_t>(std::lround(period * sweeps::kSamples * 1e6));
    std::mt19937 random(5);
    const SquareThroughCircuit inRange(through(), f);
    const SquareThroughCircuit cut(through(), f, -1.0, 4.0);
    const std::vector<sweeps::Sweep> clean{bench::sweepOf(bench::sampleCodes(inRange, period, 0, random), settings, 1)};
    const std::vector<sweeps::Sweep> clipped{bench::sweepOf(bench::sampleCodes(cut, period, 0, random), settings, 2)};
    QVERIFY(!measureSweeps(clean, f).clipped);
    QVERIFY(measureSweeps(clipped, f).clipped);
    QVERIFY(std::abs(dbError(measureSweeps(clean, f).amplitudeVolts, inRange.fundamentalVolts())) < 0.1);
}

void TestToneFit::unusableInput()
{
    const std::vector<double> flat(sweeps::kSamples, 1.0);
    QVERIFY(!measureSamples({}, 20e-6, 1000).valid);
    QVERIFY(!measureSamples(std::vector<std::vector<double>>{std::vector<double>(10, 1.0)}, 20e-6, 1000).valid);
    std::vector<double> withNan = flat;
    withNan[7] = std::nan("");
    QVERIFY(!measureSamples(std::vector<std::vector<double>>{withNan}, 20e-6, 1000).valid);
    QVERIFY(!measureSamples(std::vector<std::vector<double>>{flat}, 0, 1000).valid);
    QVERIFY(!measureSamples(std::vector<std::vector<double>>{flat}, 20e-6, 0).valid);
    // At or above half the sample rate only an alias could be measured.
    QVERIFY(!measureSamples(std::vector<std::vector<double>>{flat}, 20e-6, 25000).valid);
    QVERIFY(!measureSweeps({}, 1000).valid);
}

QTEST_APPLESS_MAIN(TestToneFit)
#include "tst_tonefit.moc"
