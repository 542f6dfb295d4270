// The circuit between the virtual instrument's generator and its input: the
// names it is given by, its exact response to a held input (against the
// textbook step responses and against a fine numerical integration), and the
// input it gives: the generator's square wave filtered as theory says, in
// steady state however long the instrument idled, carried across sweeps and
// changes of the wave. Without a circuit the input is byte for byte what it
// was before circuits existed.

#include "Circuit.h"
#include "SquareWaveInput.h"

#include <QTest>

#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

// Compares the circuit's closed-form state maps and the sampled input with results computed
// independently in this file. The helpers above the test class supply those: gain, step response,
// a Runge-Kutta integration, a sine fit and a digest. The first tests check names, then a single
// hold, then a whole period repeated many times; the later ones go through SquareWaveInput, which
// applies the circuit to the generated wave and adds noise. SquareWaveInput carries state forward,
// so waves are set and sweeps taken in order of time. Seeds are fixed, and the digests depend on
// theirs.
Q_DECLARE_METATYPE(CircuitDesign)

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kHalfSwing = (kWaveHighSample - kWaveLowSample) / 2.0;
// The square wave's fundamental (50 % duty): 4/pi times half its swing.
const double kFundamental = 4.0 / kPi * kHalfSwing;
constexpr std::size_t kSweep = 500;
// Time a frame takes on the line, between two sweeps.
constexpr double kFrameSeconds = 529.0 / 23040.0;

// The unused q is 0 for both first-order kinds, and namesAreParsed compares it, so parseCircuit
// has to leave 0 there as well.
CircuitDesign lowPass(double fc) { return {CircuitKind::LowPass, fc, 0.0}; }
CircuitDesign highPass(double fc) { return {CircuitKind::HighPass, fc, 0.0}; }
CircuitDesign bandPass(double f0, double q) { return {CircuitKind::BandPass, f0, q}; }

// |H(j 2 pi f)|, from the transfer functions.
double gain(const CircuitDesign &design, double f)
{
    // With x as the frequency relative to the corner, both first-order gains are 0.707 at x = 1
    // and the band-pass gain is 1 there. For 1300 Hz through a 2 kHz band-pass with Q 5, x is
    // 0.65, x - 1/x is -0.888 and the gain is 0.22. The band-pass formula divides by x, so f must
    // not be 0.
    const double x = f / design.frequencyHz;
    switch (design.kind) {
    case CircuitKind::LowPass:
        return 1.0 / std::sqrt(1.0 + x * x);
    case CircuitKind::HighPass:
        return x / std::sqrt(1.0 + x * x);
    case CircuitKind::BandPass:
        return 1.0 / std::sqrt(1.0 + design.q * design.q * (x - 1.0 / x) * (x - 1.0 / x));
    case CircuitKind::Through:
        break;
    }
    return 1.0;
}

// The output (without the bias) t seconds after a unit step at the input of
// the circuit at rest: the textbook step responses.
double stepResponse(const CircuitDesign &design, double t)
{
    const double w0 = 2.0 * kPi * design.frequencyHz;
    switch (design.kind) {
    case CircuitKind::LowPass:
        return 1.0 - std::exp(-w0 * t);
    case CircuitKind::HighPass:
        return std::exp(-w0 * t);
    case CircuitKind::BandPass: {
        const double alpha = w0 / (2.0 * design.q);
        // The sign tells the three cases apart: positive for Q above 0.5, where the response rings
        // at the angular frequency sqrt(beat), negative below 0.5, and zero at 0.5, where alpha
        // equals w0.
        const double beat = w0 * w0 - alpha * alpha;
        const double rate = w0 / design.q;
        if (beat > 0.0)
            return rate * std::exp(-alpha * t) * std::sin(std::sqrt(beat) * t) / std::sqrt(beat);
        if (beat < 0.0) {
            const double r = std::sqrt(-beat);
            // Both exponents are negative because r is smaller than alpha, so long times simply
            // decay. Written as exp(-alpha t) times sinh(r t) it would break down: for 500 Hz, Q
            // 0.1 and 0.05 s, r t is about 770 and its exponential overflows a double, while (r -
            // alpha) t is only about -15.9.
            return rate * (std::exp((r - alpha) * t) - std::exp((-r - alpha) * t)) / (2.0 * r);
        }
        return rate * t * std::exp(-alpha * t);
    }
    case CircuitKind::Through:
        break;
    }
    return 1.0;
}

double bias(const CircuitDesign &design)
{
    // High-pass and band-pass outputs swing around zero, as they block a constant input. Half of
    // 255 puts them in the middle of the sample range.
    return design.kind == CircuitKind::HighPass || design.kind == CircuitKind::BandPass ? 127.5
                                                                                        : 0.0;
}

// The circuit's equations, x' = f(x, u), for the integration below; states as
// Circuit documents them.
CircuitState derivative(const CircuitDesign &design, const CircuitState &x, double u)
{
    const double w0 = 2.0 * kPi * design.frequencyHz;
    // Low-pass and high-pass share one equation, x1 following the input at the rate w0. The
    // high-pass step response exp(-w0 t) is just the input minus that of the low-pass. x2 has no
    // part in either and keeps its value.
    if (design.kind != CircuitKind::BandPass)
        return {w0 * (u - x.x1), 0.0};
    // Series RLC: C v' = i, L i' = u - v - R i, with x2 = R i.
    return {design.q * w0 * x.x2, w0 / design.q * (u - x.x1 - x.x2)};
}

CircuitState integrate(const CircuitDesign &design, CircuitState x, double u, double seconds,
                       int steps)
{
    // Classical fourth-order Runge-Kutta. The input u is constant over the whole span, so the four
    // slopes differ only in the state they are taken at. The error falls with the fourth power of
    // h, and steps must be at least 1.
    const double h = seconds / steps;
    const auto plus = [](const CircuitState &a, const CircuitState &d, double k) {
        return CircuitState{a.x1 + k * d.x1, a.x2 + k * d.x2};
    };
    for (int i = 0; i < steps; ++i) {
        const CircuitState k1 = derivative(design, x, u);
        const CircuitState k2 = derivative(design, plus(x, k1, h / 2), u);
        const CircuitState k3 = derivative(design, plus(x, k2, h / 2), u);
        const CircuitState k4 = derivative(design, plus(x, k3, h), u);
        x.x1 += h / 6 * (k1.x1 + 2 * k2.x1 + 2 * k3.x1 + k4.x1);
        x.x2 += h / 6 * (k1.x2 + 2 * k2.x2 + 2 * k3.x2 + k4.x2);
    }
    return x;
}

// Amplitude of the least-squares fit c + a cos(w t) + b sin(w t) at the
// frequency f to samples spaced spacing apart.
double fittedAmplitude(std::span<const std::uint8_t> samples, double f, double spacing)
{
    // Normal equations for the basis (1, cos, sin).
    std::array<std::array<double, 4>, 3> m{};
    // Sums the normal equations into a 3 by 4 array whose last column is the right-hand side. Over
    // a whole number of periods the three basis functions are orthogonal, so with 500 samples the
    // left part is close to a diagonal of 500, 250, 250.
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double phase = 2.0 * kPi * f * spacing * static_cast<double>(i);
        const std::array<double, 3> basis{1.0, std::cos(phase), std::sin(phase)};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m[r][c] += basis[r] * basis[c];
            m[r][3] += basis[r] * samples[i];
        }
    }
    // Elimination without exchanging rows. The matrix is symmetric and positive definite as long
    // as the basis functions are independent, so the pivots stay above zero. At a whole or half
    // number of periods per sample the sine column would vanish and the last pivot with it.
    for (int p = 0; p < 3; ++p) {
        for (int r = p + 1; r < 3; ++r) {
            // Taken before the inner loop, whose first pass already brings m[r][p] to zero.
            const double factor = m[r][p] / m[p][p];
            for (int c = p; c < 4; ++c)
                m[r][c] -= factor * m[p][c];
        }
    }
    std::array<double, 3> x{};
    // Solves from the last row upwards, since each row needs the unknowns to its right.
    for (int r = 2; r >= 0; --r) {
        double sum = m[r][3];
        for (int c = r + 1; c < 3; ++c)
            sum -= m[r][c] * x[c];
        x[r] = sum / m[r][r];
    }
    // Combining the cosine and sine parts removes the phase, so a sweep may start anywhere in the
    // wave. The constant x[0] takes up the mean and is left out.
    return std::hypot(x[1], x[2]);
}

// The expected values in wireIsUnchanged_data depend on this start value and on the order of xor
// and multiplication; a change to either would need all of them computed again. The product wraps
// modulo 2^64, as unsigned arithmetic does.
quint64 digest(std::span<const std::uint8_t> bytes)
{
    quint64 hash = 1469598103934665603ULL; // FNV-1a
    for (std::uint8_t b : bytes) {
        hash ^= b;
        hash *= 1099511628211ULL;
    }
    return hash;
}
} // namespace

class InstrumentCircuitTest : public QObject {
    Q_OBJECT

private slots:
    void namesAreParsed_data();
    void namesAreParsed();
    void badNamesAreRefused_data();
    void badNamesAreRefused();
    void holdFollowsTheStepResponse_data();
    void holdFollowsTheStepResponse();
    void holdAgreesWithIntegration_data();
    void holdAgreesWithIntegration();
    void repeatedMapIsThePower();
    void wireIsUnchanged_data();
    void wireIsUnchanged();
    void fundamentalFollowsTheGain_data();
    void fundamentalFollowsTheGain();
    void stateRunsOnAcrossSweepsAndWaves_data();
    void stateRunsOnAcrossSweepsAndWaves();
};

void InstrumentCircuitTest::namesAreParsed_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<CircuitDesign>("expected");

    // A default-constructed design is expected to mean the same as the name "through"; the wire
    // tests rely on this too.
    QTest::newRow("through") << "through" << CircuitDesign{};
    QTest::newRow("low-pass") << "lowpass:1000" << lowPass(1000);
    QTest::newRow("high-pass, decimal") << "highpass:159.15" << highPass(159.15);
    QTest::newRow("band-pass") << "bandpass:2000:5" << bandPass(2000, 5);
    // This row and the next sit exactly on the limits, so 1 Hz, 1e6 Hz, Q 0.1 and Q 100 must all
    // be accepted. The refused rows below lie beyond them.
    QTest::newRow("lowest corner, highest Q") << "bandpass:1:100" << bandPass(1, 100);
    QTest::newRow("highest corner, lowest Q") << "bandpass:1e6:0.1" << bandPass(1e6, 0.1);
}

void InstrumentCircuitTest::namesAreParsed()
{
    QFETCH(QString, text);
    QFETCH(CircuitDesign, expected);

    std::string error;
    const auto design = parseCircuit(text.toStdString(), error);
    QVERIFY2(design, error.c_str());
    QCOMPARE(int(design->kind), int(expected.kind));
    // QCOMPARE takes doubles as equal within a relative difference of about 1e-12, so the last bit
    // of a parsed decimal such as 159.15 does not matter.
    QCOMPARE(design->frequencyHz, expected.frequencyHz);
    QCOMPARE(design->q, expected.q);
}

void InstrumentCircuitTest::badNamesAreRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mentions");

    QTest::newRow("empty") << ""
                           << "lowpass:FC";
    QTest::newRow("unknown kind") << "notch:1000"
                                  << "notch:1000";
    QTest::newRow("kind in capitals") << "LOWPASS:1000"
                                      << "LOWPASS:1000";
    QTest::newRow("corner missing") << "lowpass"
                                    << "lowpass:FC";
    QTest::newRow("corner empty") << "highpass:"
                                  << "Hz";
    QTest::newRow("Q missing") << "bandpass:2000"
                               << "bandpass:F0:Q";
    QTest::newRow("a value too many") << "lowpass:1000:5"
                                      << "lowpass:1000:5";
    QTest::newRow("through with a value") << "through:1"
                                          << "through:1";
    QTest::newRow("corner 0") << "lowpass:0"
                              << "Hz";
    QTest::newRow("corner negative") << "lowpass:-1000"
                                     << "Hz";
    QTest::newRow("corner too high") << "highpass:2e6"
                                     << "Hz";
    // A conversion that stops at the first character it can't use would read this as 1 Hz, which
    // is in range. The whole text has to be a number.
    QTest::newRow("corner not a number") << "lowpass:1kHz"
                                         << "1kHz";
    QTest::newRow("corner infinite") << "lowpass:inf"
                                     << "Hz";
    QTest::newRow("Q 0") << "bandpass:2000:0"
                         << "Q";
    // Every ordered comparison with nan is false, so a test for "too low or too high" alone would
    // let it pass.
    QTest::newRow("Q not a number") << "bandpass:2000:nan"
                                    << "Q";
    QTest::newRow("Q too high") << "bandpass:2000:1000"
                                << "Q";
}

void InstrumentCircuitTest::badNamesAreRefused()
{
    QFETCH(QString, text);
    QFETCH(QString, mentions);

    std::string error;
    QVERIFY(!parseCircuit(text.toStdString(), error));
    const QString message = QString::fromStdString(error);
    // The message has to name the option and stay on one line, besides holding the row's text: the
    // offending input, the expected form, or the quantity that is out of range.
    QVERIFY2(message.startsWith("--circuit"), qPrintable(message));
    QVERIFY2(message.contains(mentions), qPrintable(message));
    QVERIFY2(!message.contains('\n'), qPrintable(message));
}

void InstrumentCircuitTest::holdFollowsTheStepResponse_data()
{
    QTest::addColumn<CircuitDesign>("design");
    QTest::addColumn<double>("seconds");

    // One time constant of the 1 kHz circuits, about 159 microseconds.
    const double rc = 1.0 / (2.0 * kPi * 1000.0);
    QTest::newRow("low-pass at t = RC") << lowPass(1000) << rc;
    QTest::newRow("low-pass at 5 RC") << lowPass(1000) << 5 * rc;
    QTest::newRow("low-pass at 0") << lowPass(1000) << 0.0;
    QTest::newRow("high-pass at t = RC") << highPass(1000) << rc;
    QTest::newRow("high-pass at 0.1 RC") << highPass(1000) << 0.1 * rc;
    // A quarter of the 2 kHz period, where the sine is close to 1; the response there is about
    // 0.17.
    QTest::newRow("band-pass Q 5, first peak") << bandPass(2000, 5) << 1.0 / 8000;
    QTest::newRow("band-pass Q 5, ten cycles") << bandPass(2000, 5) << 10.3 / 2000;
    // The response is only about 2.5e-6 here, the slope w0/Q times the time. The row catches a
    // closed form that loses its digits when its terms nearly cancel.
    QTest::newRow("band-pass Q 5, a nanosecond") << bandPass(2000, 5) << 1e-9;
    QTest::newRow("band-pass Q 100, long ringing") << bandPass(31, 100) << 1.37;
    QTest::newRow("band-pass critically damped") << bandPass(500, 0.5) << 0.4e-3;
    QTest::newRow("band-pass overdamped") << bandPass(500, 0.2) << 0.4e-3;
    // The slow exponential is still about 1.3e-7, well above the tolerance of 1e-9, so an answer
    // of plain zero would fail.
    QTest::newRow("band-pass overdamped, long") << bandPass(500, 0.1) << 0.05;
}

void InstrumentCircuitTest::holdFollowsTheStepResponse()
{
    QFETCH(CircuitDesign, design);
    QFETCH(double, seconds);

    const Circuit circuit(design);
    const CircuitState state = circuit.hold(1.0, seconds).apply(circuit.rest(0.0));
    // The input is still 1 at the moment of reading. The high-pass output contains the present
    // input and not just the state, so output needs both.
    const double output = circuit.output(state, 1.0) - bias(design);
    const double expected = stepResponse(design, seconds);
    QVERIFY2(
        std::abs(output - expected) < 1e-9,
        qPrintable(QString("%1, expected %2").arg(output, 0, 'g', 12).arg(expected, 0, 'g', 12)));
    // The time range picks out the row at t = RC, leaving out the rows at 0 and at 5 RC. There the
    // output must be 1 - 1/e, about 0.632, to a tighter limit that does not lean on stepResponse.
    if (design.kind == CircuitKind::LowPass && seconds > 0.0 && seconds < 2e-4)
        QVERIFY(std::abs(output - (1.0 - 1.0 / std::numbers::e)) < 1e-12);
}

void InstrumentCircuitTest::holdAgreesWithIntegration_data()
{
    QTest::addColumn<CircuitDesign>("design");
    QTest::addColumn<double>("seconds");

    QTest::newRow("low-pass") << lowPass(1000) << 0.4e-3;
    QTest::newRow("high-pass") << highPass(300) << 2e-3;
    QTest::newRow("band-pass Q 5") << bandPass(2000, 5) << 1.3e-3;
    QTest::newRow("band-pass Q 50") << bandPass(20000, 50) << 0.2e-3;
    QTest::newRow("band-pass critically damped") << bandPass(500, 0.5) << 1e-3;
    QTest::newRow("band-pass overdamped") << bandPass(500, 0.15) << 1e-3;
}

// From a state away from rest, so that every term of the transition counts.
void InstrumentCircuitTest::holdAgreesWithIntegration()
{
    QFETCH(CircuitDesign, design);
    QFETCH(double, seconds);

    const Circuit circuit(design);
    // Only the band-pass has a second state variable, so the others start with 0 in it. A negative
    // x2 means a current that is discharging the capacitor at the start.
    const CircuitState start =
        design.kind == CircuitKind::BandPass ? CircuitState{30.0, -45.0} : CircuitState{30.0, 0.0};
    const CircuitState exact = circuit.hold(kWaveHighSample, seconds).apply(start);
    // 20000 steps make the integration far finer than the tolerance needs: for the 20 kHz row a
    // step is 10 ns, about 0.0013 radian of the resonance.
    const CircuitState integrated = integrate(design, start, kWaveHighSample, seconds, 20000);
    QVERIFY2(std::abs(exact.x1 - integrated.x1) < 1e-6 && std::abs(exact.x2 - integrated.x2) < 1e-6,
             qPrintable(QString("exact (%1, %2), integrated (%3, %4)")
                            .arg(exact.x1)
                            .arg(exact.x2)
                            .arg(integrated.x1)
                            .arg(integrated.x2)));
}

void InstrumentCircuitTest::repeatedMapIsThePower()
{
    const Circuit circuit(bandPass(2000, 5));
    // One period of a wave, 0.3 ms high and 0.4 ms low, folded into a single map. Repeating that
    // map is what stands in for stepping through periods one at a time.
    const StateMap period =
        circuit.hold(kWaveHighSample, 0.3e-3).then(circuit.hold(kWaveLowSample, 0.4e-3));
    const CircuitState start{40.0, 12.0};
    CircuitState stepped = start;
    // Count 0 must give the start state back unchanged. Going on to 70 passes each power of two up
    // to 64, where a method that works by repeated squaring takes on another bit.
    for (std::uint64_t count = 0; count <= 70; ++count) {
        const CircuitState jumped = period.repeated(count).apply(start);
        QVERIFY2(std::abs(jumped.x1 - stepped.x1) < 1e-9 && std::abs(jumped.x2 - stepped.x2) < 1e-9,
                 qPrintable(QString("after %1 periods").arg(count)));
        // Advanced after the comparison, so that stepped has seen exactly count periods when it is
        // compared.
        stepped = period.apply(stepped);
    }
    // The steady state is the state that one period maps onto itself. The map must have one here,
    // since the circuit's losses make it shrink any difference between two states.
    const auto steady = period.fixedPoint();
    QVERIFY(steady);
    const CircuitState again = period.apply(*steady);
    QVERIFY(std::abs(again.x1 - steady->x1) < 1e-9 && std::abs(again.x2 - steady->x2) < 1e-9);
    // 2^40 periods of 0.7 ms are some 24 years, out of reach for a loop. By then the start state
    // has died away and only the steady state may be left.
    const CircuitState late = period.repeated(std::uint64_t{1} << 40).apply(start);
    QVERIFY(std::abs(late.x1 - steady->x1) < 1e-9 && std::abs(late.x2 - steady->x2) < 1e-9);
}

void InstrumentCircuitTest::wireIsUnchanged_data()
{
    QTest::addColumn<int>("frequency");
    QTest::addColumn<int>("duty");
    QTest::addColumn<double>("setAt");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<quint64>("expected");

    // Digests of the samples the looped-back generator gave, seed 7, before
    // circuits existed.
    QTest::newRow("default wave") << 1000 << 50 << 0.0 << 0.0 << 40e-6 << 0x0f437239ea81f5a1ULL;
    QTest::newRow("1300 Hz 30 %") << 1300 << 30 << 12.5 << 12.5007 << 20e-6
                                  << 0x69f965da1a655833ULL;
    QTest::newRow("31 Hz") << 31 << 50 << 3.0 << 4.25 << 400e-6 << 0x4f0ffda9317659efULL;
    QTest::newRow("200 kHz 70 %") << 200000 << 70 << 7.0 << 7.00001 << 20e-6
                                  << 0x1e4f349fac259289ULL;
    // Frequency 0 stands for a generator held low, so the duty has no effect on this row's level.
    QTest::newRow("held low") << 0 << 50 << 2.0007 << 9.0 << 200e-6 << 0xa533136403f9a80bULL;
    QTest::newRow("duty 100 %") << 5000 << 100 << 1.0 << 1.5 << 80e-6 << 0xf9b74f6707b48c63ULL;
}

void InstrumentCircuitTest::wireIsUnchanged()
{
    QFETCH(int, frequency);
    QFETCH(int, duty);
    QFETCH(double, setAt);
    QFETCH(double, start);
    QFETCH(double, spacing);
    QFETCH(quint64, expected);

    for (const char *name : {"default", "through"}) {
        std::string error;
        // If "through" failed to parse, the low-pass would take its place and spoil the digest, so
        // the failure shows up instead of passing as a wire.
        const CircuitDesign design = std::string(name) == "default"
            ? CircuitDesign{}
            : parseCircuit(name, error).value_or(lowPass(1000));
        // Built anew for each name: the noise is drawn from this generator, and a second pass that
        // continued the sequence would give other samples.
        std::mt19937 random(7);
        SquareWaveInput input(random, design);
        input.setWave(std::uint32_t(frequency), std::uint8_t(duty), setAt);
        std::array<std::uint8_t, kSweep> samples{};
        input.sample(samples, start, spacing);
        QVERIFY2(digest(samples) == expected, name);
    }
}

void InstrumentCircuitTest::fundamentalFollowsTheGain_data()
{
    QTest::addColumn<CircuitDesign>("design");
    QTest::addColumn<int>("frequency");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<double>("idle");

    // Each sweep holds a whole number of periods, prime to its 500 samples,
    // so that the square wave's harmonics and their aliases stay off the
    // fundamental (but for harmonics 499 and 501).
    const double fast = 20e-6;
    // At 20 microseconds a sweep lasts 10 ms, so 700 Hz makes 7 periods, and 7 shares no factor
    // with 500. A new row needs the same check.
    QTest::newRow("wire") << CircuitDesign{} << 700 << fast << 1.0;
    QTest::newRow("low-pass 1 kHz at 300 Hz") << lowPass(1000) << 300 << fast << 1.0;
    QTest::newRow("low-pass 1 kHz at 700 Hz") << lowPass(1000) << 700 << fast << 1.0;
    QTest::newRow("low-pass 1 kHz at 1300 Hz") << lowPass(1000) << 1300 << fast << 1.0;
    QTest::newRow("low-pass 1 kHz at 3100 Hz") << lowPass(1000) << 3100 << fast << 1.0;
    QTest::newRow("low-pass 1 kHz at 9700 Hz") << lowPass(1000) << 9700 << fast << 1.0;
    // 201 periods in 500 samples, about 2.5 samples per period and still below half the sampling
    // rate. The gain is down to 0.05 here.
    QTest::newRow("low-pass 1 kHz at 20.1 kHz") << lowPass(1000) << 20100 << fast << 1.0;
    // A day at 1300 Hz is about 112 million periods between setting the wave and the first sweep.
    QTest::newRow("low-pass 1 kHz after a day idle") << lowPass(1000) << 1300 << fast << 86400.0;
    // The slower spacing makes the sweep 0.2 s long, which gives 35 Hz its 7 whole periods.
    QTest::newRow("low-pass 50 Hz at 35 Hz") << lowPass(50) << 35 << 400e-6 << 1.0;
    QTest::newRow("high-pass 1 kHz at 300 Hz") << highPass(1000) << 300 << fast << 1.0;
    QTest::newRow("high-pass 1 kHz at 1300 Hz") << highPass(1000) << 1300 << fast << 1.0;
    QTest::newRow("high-pass 1 kHz at 9700 Hz") << highPass(1000) << 9700 << fast << 1.0;
    QTest::newRow("band-pass 2 kHz Q 5 at 1300 Hz") << bandPass(2000, 5) << 1300 << fast << 1.0;
    QTest::newRow("band-pass 2 kHz Q 5 at 1900 Hz") << bandPass(2000, 5) << 1900 << fast << 1.0;
    QTest::newRow("band-pass 2 kHz Q 5 at 2100 Hz") << bandPass(2000, 5) << 2100 << fast << 1.0;
    QTest::newRow("band-pass 2 kHz Q 5 at 3700 Hz") << bandPass(2000, 5) << 3700 << fast << 1.0;
    QTest::newRow("band-pass 2 kHz Q 5 at 20.1 kHz") << bandPass(2000, 5) << 20100 << fast << 1.0;
    QTest::newRow("band-pass 2 kHz Q 5 after a day idle")
        << bandPass(2000, 5) << 2100 << fast << 86400.0;
    QTest::newRow("band-pass 500 Hz Q 0.7 at 150 Hz") << bandPass(500, 0.7) << 150 << 40e-6 << 1.0;
    QTest::newRow("band-pass 500 Hz Q 0.3 at 350 Hz") << bandPass(500, 0.3) << 350 << 40e-6 << 1.0;
}

// The generator's square wave through the circuit, sampled a while after
// the wave was set: the fundamental is the square wave's times the gain.
void InstrumentCircuitTest::fundamentalFollowsTheGain()
{
    QFETCH(CircuitDesign, design);
    QFETCH(int, frequency);
    QFETCH(double, spacing);
    QFETCH(double, idle);

    std::mt19937 random(11);
    SquareWaveInput input(random, design);
    const double setAt = 1000.0;
    input.setWave(std::uint32_t(frequency), 50, setAt);
    const int sweeps = 4;
    double sum = 0.0;
    double start = setAt + idle;
    for (int s = 0; s < sweeps; ++s) {
        std::array<std::uint8_t, kSweep> samples{};
        input.sample(samples, start, spacing);
        sum += fittedAmplitude(samples, frequency, spacing);
        // The next sweep begins after this one and the time its frame takes on the line. Start
        // times must keep growing, since the input carries the circuit's state forward.
        start += kSweep * spacing + kFrameSeconds;
    }
    const double measured = sum / sweeps;
    const double expected = gain(design, frequency) * kFundamental;
    // The 1 % part covers the strong signals. The fixed 0.15 LSB covers what noise and rounding
    // leave in the fit, which counts where little passes, as with the band-pass at 20.1 kHz and
    // its gain of 0.02.
    QVERIFY2(std::abs(measured - expected) <= 0.01 * expected + 0.15,
             qPrintable(QString("fundamental %1 LSB, expected %2").arg(measured).arg(expected)));
}

void InstrumentCircuitTest::stateRunsOnAcrossSweepsAndWaves_data()
{
    QTest::addColumn<CircuitDesign>("design");

    // The time constants are about 8 ms here and 3.2 ms for the decay in the other two rows. All
    // are long against the 0.5 ms before the first sample, so the sweeps catch the output while it
    // is still moving.
    QTest::newRow("low-pass 20 Hz") << lowPass(20);
    QTest::newRow("high-pass 50 Hz") << highPass(50);
    QTest::newRow("band-pass 1 kHz Q 10") << bandPass(1000, 10);
}

// The generator held low long enough to settle, then high: the sweeps that
// follow show the step response, each carrying on where the last one ended
// across the gaps between them.
void InstrumentCircuitTest::stateRunsOnAcrossSweepsAndWaves()
{
    QFETCH(CircuitDesign, design);

    const double spacing = 40e-6;
    const double stepAt = 50.0;
    // Each entry is the pause after a sweep of 20 ms. The first sweep starts at 50.0005 s, the
    // second directly after it at 50.0205 s, and the third, one frame time later, at about 50.0635
    // s.
    const double gaps[] = {0.0, kFrameSeconds, 0.0, 3.7e-3};
    std::vector<double> times;
    double start = stepAt + 0.5e-3;
    for (double gap : gaps) {
        for (std::size_t i = 0; i < kSweep; ++i)
            times.push_back(start + static_cast<double>(i) * spacing);
        start += kSweep * spacing + gap;
    }

    std::vector<std::uint8_t> bySweep;
    std::mt19937 random(3);
    SquareWaveInput input(random, design);
    // Duty 0 holds the output low and duty 100 holds it high, so the frequency plays no part. The
    // 40 s between the two calls are thousands of time constants, enough for the circuit to settle
    // at the low level.
    input.setWave(1000, 0, 10.0);
    input.setWave(1000, 100, stepAt);
    for (std::size_t s = 0; s < std::size(gaps); ++s) {
        std::array<std::uint8_t, kSweep> samples{};
        // Starts from the same table of times that the expected values use below, so both sides
        // speak of the same instants.
        input.sample(samples, times[s * kSweep], spacing);
        bySweep.insert(bySweep.end(), samples.begin(), samples.end());
    }

    const double swing = kWaveHighSample - kWaveLowSample;
    // What the constant low level leaves at the output before the step: a low-pass passes it on,
    // the other two block it.
    const double settled = design.kind == CircuitKind::LowPass ? kWaveLowSample : 0.0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        // The circuit is linear, so the settled output and the response to the step simply add,
        // the unit step response being scaled by the height of the step. A state lost or restarted
        // between sweeps would show as a jump away from this curve.
        const double expected =
            bias(design) + settled + swing * stepResponse(design, times[i] - stepAt);
        // Noise of up to 2.5 LSB before the rounding, then the rounding.
        QVERIFY2(
            std::abs(bySweep[i] - expected) <= kWaveNoiseLsb + 1.0,
            qPrintable(QString("sample %1: %2, expected %3").arg(i).arg(bySweep[i]).arg(expected)));
    }
}

// Runs with a core application object and no display.
QTEST_GUILESS_MAIN(InstrumentCircuitTest)
#include "tst_instrument_circuit.moc"
