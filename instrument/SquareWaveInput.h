#pragma once
// The instrument's input: its own square-wave generator looped back, through
// a circuit when one is wired (a plain wire by default). The generator's low
// is about 0.2 V, its high about 4.8 V; each sample has up to two LSB of
// noise. The generator runs freely: its phase follows real time, so sweeps
// taken at different moments show the wave at different places.
//
// A circuit is driven all the time, as one wired to the board would be: its
// state runs on between sweeps and across changes of the wave, exactly, edge
// by edge of the square wave. It starts in the steady state of the default
// wave (1000 Hz, 50 %), as if the generator had been running for ever.

#include "Circuit.h"

#include <cstdint>
#include <optional>
#include <random>
#include <span>

// Sample values (0..255 stand for 0..10 V) of the two levels without noise.
inline constexpr int kWaveLowSample = 5;
inline constexpr int kWaveHighSample = 122;
inline constexpr int kWaveNoiseLsb = 2;

class SquareWaveInput {
public:
    // random supplies the noise and must outlive this object. circuit is
    // what stands between the generator and the input; its parameters must
    // be in range (as parseCircuit() returns them).
    explicit SquareWaveInput(std::mt19937 &random, const CircuitDesign &circuit = {});

    // Changes the wave at time now without a jump in phase. A frequency of 0
    // holds the current level; a duty above 100 % acts as 100 %.
    void setWave(std::uint32_t frequencyHz, std::uint8_t dutyPercent, double now);

    // Fills out with samples spaced spacingSeconds apart, the first taken at
    // time start. Times are seconds on any one monotonic clock. Through a
    // circuit, a sample is the circuit's output at its moment plus noise,
    // rounded, and clipped to the input's range (0..255); the circuit's state
    // only moves forward, so a sample taken at a time already passed (sweeps
    // that overlap, as --flood makes them at slow time bases) sees the
    // latest state with the level of its own moment.
    void sample(std::span<std::uint8_t> out, double start, double spacingSeconds);

private:
    // Fraction of the period (0 <= phase < 1) at time t; the wave is high
    // while the phase is below the duty cycle.
    double phaseAt(double t) const;
    // Periods of the current wave from its anchor to time t, and the phase
    // at the anchor.
    double cyclesAt(double t) const;
    double levelAt(double phase) const;
    // The circuit's state carried across one whole period of the current
    // wave, from phase 0.
    StateMap periodMap() const;
    // Carries the circuit's state on to time t under the current wave.
    void advanceTo(double t);
    // Carries the circuit's state from phase from to phase to of one period
    // (0 <= from <= to <= 1).
    void crossPeriod(double from, double to);

    std::mt19937 &m_random;
    double m_anchorTime = 0.0;
    double m_anchorPhase = 0.0;
    std::uint32_t m_frequencyHz = 1000;
    std::uint8_t m_dutyPercent = 50;

    std::optional<Circuit> m_circuit; // none for a wire
    CircuitState m_state;
    double m_stateTime = 0.0;
    StateMap m_period;
};
