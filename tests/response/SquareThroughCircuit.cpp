/*
 * Works out in closed form what a square wave looks like once a filter circuit has settled, then
 * turns it into 8-bit samples. The constructor solves the band-pass's repeating state once;
 * volts() starts from it for any time, while the other circuits need only the levels and the
 * frequency. sampleCodes() reads volts() at even steps, sampleVolts() turns those codes back into
 * volts, and sweepOf() packs codes into a sweep. No start-up transient appears at any time,
 * negative times included.
 */
#include "SquareThroughCircuit.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace bench {

namespace {

struct Mat2 {
    double a, b, c, d; // [[a, b], [c, d]]

    Mat2 operator*(const Mat2 &o) const
    {
        return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d};
    }
    // Both inputs are read before out is written, so x and out may be the same array.
    void apply(const double x[2], double out[2]) const
    {
        const double x0 = x[0];
        const double x1 = x[1];
        out[0] = a * x0 + b * x1;
        out[1] = c * x0 + d * x1;
    }
};

// The band-pass H(s) = (w/Q) s / (s² + (w/Q) s + w²) as x' = A x + B u,
// y = (w/Q) x₂, with A = [[0, 1], [-w², -w/Q]] and B = [0, 1].
Mat2 bandPassA(double w, double q) { return {0, 1, -w * w, -w / q}; }

// e^{A t} of a 2×2 matrix in closed form (Cayley–Hamilton).
Mat2 expm(const Mat2 &m, double t)
{
    const double tau = (m.a + m.d) / 2;
    const double det = m.a * m.d - m.b * m.c;
    // Complex because tau² - det is negative for a band-pass with q above 0.5: delta is then
    // imaginary, and cosh and sinh turn into the cosine and sine of a ringing circuit. The results
    // are real either way, so real() below drops nothing but rounding.
    const std::complex<double> delta = std::sqrt(std::complex<double>(tau * tau - det));
    const std::complex<double> ch = std::cosh(delta * t);
    // As delta goes to 0 (q = 0.5), sinh(delta t) / delta tends to t; dividing there would give 0
    // / 0.
    const std::complex<double> shOverDelta =
        std::abs(delta) < 1e-12 ? std::complex<double>(t) : std::sinh(delta * t) / delta;
    const double e = std::exp(tau * t);
    const double p = e * (ch - tau * shOverDelta).real();
    const double s = e * shOverDelta.real();
    return {p + s * m.a, s * m.b, s * m.c, p + s * m.d};
}

} // namespace

double Circuit::gain(double f) const
{
    switch (kind) {
    case Through:
        return 1;
    case LowPass:
        return 1 / std::sqrt(1 + (f / cornerHz) * (f / cornerHz));
    case HighPass:
        return 1 / std::sqrt(1 + (cornerHz / f) * (cornerHz / f));
    case BandPass: {
        const double w = 2 * std::numbers::pi * cornerHz;
        const double x = 2 * std::numbers::pi * f;
        return (w / q) * x / std::sqrt((w * w - x * x) * (w * w - x * x) + (w * x / q) * (w * x / q));
    }
    }
    return 1;
}

SquareThroughCircuit::SquareThroughCircuit(Circuit circuit, double frequencyHz)
    : SquareThroughCircuit(circuit, frequencyHz, boardLowVolts(), boardHighVolts())
{
}

SquareThroughCircuit::SquareThroughCircuit(Circuit circuit, double frequencyHz, double lowVolts,
                                           double highVolts)
    : m_circuit(circuit)
    , m_frequency(frequencyHz)
    , m_low(lowVolts)
    , m_high(highVolts)
{
    // Only the band-pass branch of volts() reads m_x0 and m_x1.
    if (circuit.kind != Circuit::BandPass)
        return;
    const double w = 2 * std::numbers::pi * circuit.cornerHz;
    const Mat2 a = bandPassA(w, circuit.q);
    const Mat2 e = expm(a, 0.5 / frequencyHz);
    const Mat2 e2 = e * e;
    // The state the circuit would rest in if the input stayed at that level: x₁ = u / w², x₂ = 0.
    const double xHigh[2] = {highVolts / (w * w), 0};
    const double xLow[2] = {lowVolts / (w * w), 0};
    // The periodic state: (I - E²) x0 = x_lo + E (x_hi - x_lo) - E² x_hi.
    double eDiff[2];
    const double diff[2] = {xHigh[0] - xLow[0], xHigh[1] - xLow[1]};
    e.apply(diff, eDiff);
    double e2High[2];
    e2.apply(xHigh, e2High);
    const double rhs[2] = {xLow[0] + eDiff[0] - e2High[0], xLow[1] + eDiff[1] - e2High[1]};
    // With w and q positive every free motion decays, so I - E² can be inverted.
    const Mat2 m{1 - e2.a, -e2.b, -e2.c, 1 - e2.d};
    const double det = m.a * m.d - m.b * m.c;
    m_x0[0] = (m.d * rhs[0] - m.b * rhs[1]) / det;
    m_x0[1] = (-m.c * rhs[0] + m.a * rhs[1]) / det;
    // m_x0 is the state as the high half starts; half a period of decay towards xHigh gives m_x1,
    // where the low half starts.
    const double rel[2] = {m_x0[0] - xHigh[0], m_x0[1] - xHigh[1]};
    double moved[2];
    e.apply(rel, moved);
    m_x1[0] = xHigh[0] + moved[0];
    m_x1[1] = xHigh[1] + moved[1];
}

double SquareThroughCircuit::volts(double t) const
{
    const double period = 1 / m_frequency;
    const double half = period / 2;
    // floor() rounds down, so a negative t wraps too: -0.25 period becomes 0.75, in the low half.
    const double u = t - std::floor(t / period) * period;
    const bool high = u < half;
    const double since = high ? u : u - half;
    switch (m_circuit.kind) {
    case Circuit::Through:
        return high ? m_high : m_low;
    case Circuit::LowPass:
    case Circuit::HighPass: {
        const double tau = 1 / (2 * std::numbers::pi * m_circuit.cornerHz);
        const double mid = (m_high + m_low) / 2;
        const double a = (m_high - m_low) / 2;
        // b is how far from mid the low-pass output gets by the end of each half. The high half
        // runs from mid - b to mid + b and the low half back, so the halves join without a step.
        const double b = a * std::tanh(period / (4 * tau));
        const double decay = (a + b) * std::exp(-since / tau);
        // The high-pass is what the low-pass takes out: the input less it.
        if (m_circuit.kind == Circuit::HighPass)
            return m_circuit.biasVolts + (high ? decay : -decay);
        return high ? mid + a - decay : mid - a + decay;
    }
    case Circuit::BandPass: {
        const double w = 2 * std::numbers::pi * m_circuit.cornerHz;
        const double level = (high ? m_high : m_low) / (w * w);
        const double *from = high ? m_x0 : m_x1;
        const double rel[2] = {from[0] - level, from[1]};
        double x[2];
        expm(bandPassA(w, m_circuit.q), since).apply(rel, x);
        return m_circuit.biasVolts + (w / m_circuit.q) * x[1];
    }
    }
    return 0;
}

// Peak amplitude, not peak to peak, with bias and mean left out: 2.92 V for the board's levels
// through a gain of 1.
double SquareThroughCircuit::fundamentalVolts() const
{
    return 4 / std::numbers::pi * (m_high - m_low) / 2 * m_circuit.gain(m_frequency);
}

std::vector<std::uint8_t> sampleCodes(const SquareThroughCircuit &wave, double period, double start,
                                      std::mt19937 &random, int noiseLsb)
{
    std::uniform_int_distribution<int> noise(-noiseLsb, noiseLsb);
    std::vector<std::uint8_t> codes(sweeps::kSamples);
    for (int i = 0; i < sweeps::kSamples; ++i) {
        const double v = wave.volts(start + i * period);
        // 10 V spans 255 codes, so 2.5 V gives 63.75, rounded to 64. Noise is added before the
        // clamp, so voltages below 0 read as code 0. With noiseLsb at 0 nothing is drawn from
        // random, whose state stays as it was.
        const int code = static_cast<int>(std::lround(v * 255 / 10)) + (noiseLsb > 0 ? noise(random) : 0);
        codes[i] = static_cast<std::uint8_t>(std::clamp(code, 0, 255));
    }
    return codes;
}

std::vector<double> sampleVolts(const SquareThroughCircuit &wave, double period, double start,
                                std::mt19937 &random, int noiseLsb)
{
    std::vector<double> volts;
    for (const std::uint8_t code : sampleCodes(wave, period, start, random, noiseLsb))
        volts.push_back(code * 10 / 255.0);
    return volts;
}

sweeps::Sweep sweepOf(const std::vector<std::uint8_t> &codes, const sweeps::CaptureSettings &settings,
                      std::uint64_t number)
{
    sweeps::Sweep s;
    // Codes beyond kSamples are dropped; fewer codes fill only the front of the samples.
    std::copy_n(codes.begin(), std::min<std::size_t>(codes.size(), sweeps::kSamples), s.samples.begin());
    s.settings = settings;
    s.number = number;
    return s;
}

// Both levels sit exactly on a code, 5 (0.196 V) and 122 (4.784 V), so an unfiltered wave without
// noise samples to just these two.
double boardLowVolts() { return 5 * 10 / 255.0; }
double boardHighVolts() { return 122 * 10 / 255.0; }

} // namespace bench
