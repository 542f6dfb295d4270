#include "SquareWaveInput.h"

#include <algorithm>
#include <cmath>

SquareWaveInput::SquareWaveInput(std::mt19937 &random)
    : m_random(random)
{
}

void SquareWaveInput::setWave(std::uint32_t frequencyHz, std::uint8_t dutyPercent, double now)
{
    m_anchorPhase = phaseAt(now);
    m_anchorTime = now;
    m_frequencyHz = frequencyHz;
    m_dutyPercent = std::min<std::uint8_t>(dutyPercent, 100);
}

void SquareWaveInput::sample(std::span<std::uint8_t> out, double start, double spacingSeconds)
{
    std::uniform_int_distribution<int> noise(-kWaveNoiseLsb, kWaveNoiseLsb);
    const double duty = m_dutyPercent / 100.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const bool high = phaseAt(start + static_cast<double>(i) * spacingSeconds) < duty;
        const int value = (high ? kWaveHighSample : kWaveLowSample) + noise(m_random);
        out[i] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
    }
}

double SquareWaveInput::phaseAt(double t) const
{
    const double cycles = m_anchorPhase + static_cast<double>(m_frequencyHz) * (t - m_anchorTime);
    return cycles - std::floor(cycles);
}
