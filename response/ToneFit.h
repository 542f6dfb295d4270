#pragma once
// The fundamental of the generator's square wave in the sweeps of one point:
// a least-squares fit over each whole sweep (500 samples at their true
// times) of
//
//   DC + the fundamental + the odd harmonics 3, 5, .. kMaxHarmonic
//
// each a cosine and a sine term, so that the harmonics of the square wave
// (and, above half the sample rate, their aliases) do not leak into the
// fundamental. A harmonic whose alias lies within kTermGuardBins of DC, of
// half the sample rate, of the fundamental or of a harmonic already fitted
// is left out (the fit could not tell them apart); one left out for lying
// on the fundamental marks the result (`aliasOnFundamental`).
//
// The frequency is refined from the data: the one frequency within
// kSearchFraction of the set one that leaves the least residual over all
// the point's sweeps together (a grid a quarter bin fine, then a golden-
// section search), since a board's timer may not hit the set value. Each
// sweep has its own DC, amplitudes and phases (the generator runs freely).
//
// Uncertainty: each sweep's amplitude has the standard error of the fit
// (the residual's variance, never below the 8-bit step's quantisation
// noise, through the fit's covariance). The point's amplitude is the mean
// over its sweeps; its standard error the larger of the propagated one and
// the scatter of the sweeps' amplitudes about their mean, and, where no
// noise dithers the samples (the residual under half a step), a step's
// rounding (step / √12) on top.
//
// A fundamental below kDetectionFactor times its standard error, or below
// half a sample step while the residual is under half a step (no noise
// dithers the samples, so a smaller wave may vanish in the quantisation),
// is not measured: the point carries an upper bound instead.
//
// What the fit cannot take out: harmonics above kMaxHarmonic, and those it
// leaves out for lying on the fundamental, fold back near it (an unfiltered
// square wave has harmonics without end, and the input has no anti-alias
// filter). Each leaks into the fundamental's terms by the fit's window
// response at its distance from it; harmonicLeakage adds that up, as
// terms of unrelated phase (root of the sum of squares), over the odd
// harmonics, each at the ideal square wave's 1/k of the fundamental. The
// point carries the leakage at its frequency and the level of its highest
// fitted harmonic (k times its amplitude: the fundamental an ideal square
// wave of that level would have), so its gain can widen its uncertainty by
// the aliases' share. A high-pass passes the far harmonics while it
// attenuates the fundamental: at 49 Hz on 200 μs samples the 101st and 103rd
// fold to 2 Hz from it and the gain read ±5 dB from run to run.
//
// Pure functions; no state; any thread. Sweeps that are empty, of another
// length, or a spacing or frequency that is not positive give a result
// with `valid` false.

#include "sweep/Sweep.h"

#include <span>
#include <vector>

namespace response {

inline constexpr double kSampleStepVolts = 10.0 / 255.0;
inline constexpr double kSearchFraction = 0.02;
inline constexpr double kTermGuardBins = 1.0;
inline constexpr double kDetectionFactor = 3.0;

// One sweep's terms at the point's frequency.
struct ToneFit {
    double amplitudeVolts = 0;         // the fundamental's amplitude (peak)
    double amplitudeStdErrorVolts = 0; // its standard error
    double offsetVolts = 0;            // the DC term
    double residualRmsVolts = 0;       // of what the fit leaves
    bool quantisationLimited = false;  // residual below half a sample step
};

struct PointMeasurement {
    bool valid = false;
    double amplitudeVolts = 0; // mean over the sweeps; an upper bound when upperBound
    double amplitudeStdErrorVolts = 0;
    double frequencyHz = 0;    // refined; the set frequency when not frequencyMeasured
    bool frequencyMeasured = false;
    bool upperBound = false;
    bool aliasOnFundamental = false;
    // The best frequency lay at the edge of the search: the generator runs
    // further off its set value than searched, or there is no wave at all.
    bool frequencyAtEdge = false;
    bool clipped = false;      // a sample at 0 or 255: the wave was cut by the input's range
    int harmonicTerms = 0;     // odd harmonics fitted beside the fundamental
    // harmonicLeakage at the frequency fitted.
    double aliasLeakage = 0;
    // The highest fitted harmonic's k × amplitude (mean over the sweeps),
    // and whether it is the largest of them (the circuit passes more the
    // higher the frequency, as far as the fit saw).
    double harmonicLevelVolts = 0;
    bool harmonicsRising = false;
    std::vector<ToneFit> sweeps;
};

// The fundamental's share, by the fit's window over 500 samples, of the odd
// harmonics it does not fit, each at 1/k: a fraction of the level of the
// wave's harmonics that may add to (or take from) the fundamental read, as
// a standard error.
double harmonicLeakage(double frequencyHz, double samplePeriodSeconds);

// The point measured from sweeps of volts (500 samples each) sampled every
// samplePeriodSeconds, for a generator set to setFrequencyHz.
PointMeasurement measureSamples(std::span<const std::vector<double>> sweepVolts,
                                double samplePeriodSeconds, double setFrequencyHz);

// The same from captured sweeps (their volts, their settings' spacing, all
// the first sweep's). A sample at code 0 or 255 marks it clipped.
PointMeasurement measureSweeps(std::span<const sweeps::Sweep> sweeps, double setFrequencyHz);

} // namespace response
