#pragma once
// The test bench of the frequency-response tests: the board's square wave
// (duty 50 %, between the generator's levels) through a circuit, in its
// periodic steady state, computed exactly (exponentials of the circuit's
// state over each half period, no integration step), then sampled,
// quantised to 8 bits with the board's ±2 LSB of noise from a fixed seed.
//
// Circuits: a through connection, a first-order RC low-pass and high-pass,
// and a second-order band-pass (the high-pass's and the band-pass's output
// ride on a bias, as a real one wired to a 0–10 V input must).

#include "sweep/Sweep.h"

#include <cstdint>
#include <random>
#include <vector>

namespace bench {

struct Circuit {
    enum Kind { Through, LowPass, BandPass, HighPass };
    Kind kind = Through;
    double cornerHz = 1000;   // the low-pass's and high-pass's corner, the band-pass's centre
    double q = 5;             // the band-pass's quality factor
    double biasVolts = 5;     // added to the band-pass's and the high-pass's output

    // |H(f)|, the circuit's gain at f.
    double gain(double frequencyHz) const;
};

class SquareThroughCircuit {
public:
    // The wave at frequencyHz between lowVolts and highVolts (the board's
    // levels by default), high from phase 0 to one half.
    SquareThroughCircuit(Circuit circuit, double frequencyHz, double lowVolts, double highVolts);
    SquareThroughCircuit(Circuit circuit, double frequencyHz);

    // The circuit's output at time t (seconds; the wave turns high at t = 0).
    double volts(double t) const;
    // The exact amplitude of the output's fundamental.
    double fundamentalVolts() const;

private:
    Circuit m_circuit;
    double m_frequency;
    double m_low;
    double m_high;
    double m_x0[2]{}; // the band-pass's state as the wave turns high
    double m_x1[2]{}; // ... and as it turns low
};

// 500 samples spaced `period` apart, the first at `start`, each quantised
// to a code (v × 255 / 10, rounded) plus noise of -noiseLsb..noiseLsb, held
// within 0..255.
std::vector<std::uint8_t> sampleCodes(const SquareThroughCircuit &wave, double period, double start,
                                      std::mt19937 &random, int noiseLsb = 2);

// The same as volts (code × 10 / 255).
std::vector<double> sampleVolts(const SquareThroughCircuit &wave, double period, double start,
                                std::mt19937 &random, int noiseLsb = 2);

// A captured sweep of those codes with the given settings.
sweeps::Sweep sweepOf(const std::vector<std::uint8_t> &codes, const sweeps::CaptureSettings &settings,
                      std::uint64_t number);

// The board's generator levels in volts (codes 5 and 122).
double boardLowVolts();
double boardHighVolts();

} // namespace bench
