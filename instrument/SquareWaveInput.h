#pragma once
// The instrument's input: its own square-wave generator looped back. Low is
// about 0.2 V, high about 4.8 V, each sample with up to two LSB of noise. The
// generator runs freely: its phase follows real time, so sweeps taken at
// different moments show the wave at different places.

#include <cstdint>
#include <random>
#include <span>

// Sample values (0..255 stand for 0..10 V) of the two levels without noise.
inline constexpr int kWaveLowSample = 5;
inline constexpr int kWaveHighSample = 122;
inline constexpr int kWaveNoiseLsb = 2;

class SquareWaveInput {
public:
    // random supplies the noise and must outlive this object.
    explicit SquareWaveInput(std::mt19937 &random);

    // Changes the wave at time now without a jump in phase. A frequency of 0
    // holds the current level; a duty above 100 % acts as 100 %.
    void setWave(std::uint32_t frequencyHz, std::uint8_t dutyPercent, double now);

    // Fills out with samples spaced spacingSeconds apart, the first taken at
    // time start. Times are seconds on any one monotonic clock.
    void sample(std::span<std::uint8_t> out, double start, double spacingSeconds);

private:
    // Fraction of the period (0 <= phase < 1) at time t; the wave is high
    // while the phase is below the duty cycle.
    double phaseAt(double t) const;

    std::mt19937 &m_random;
    double m_anchorTime = 0.0;
    double m_anchorPhase = 0.0;
    std::uint32_t m_frequencyHz = 1000;
    std::uint8_t m_dutyPercent = 50;
};
