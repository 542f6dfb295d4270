/*
 * Produces noisy samples of a free-running square wave, either directly or as the output of a
 * circuit the wave drives. The wave is described by an anchor (a time and the phase at it) plus
 * frequency and duty, from which the phase at any time follows. With a circuit, m_state is its
 * state at m_stateTime, and advanceTo() carries it forward before each sample and before each
 * change of the wave. m_period caches the effect of one whole period and has to match the current
 * wave.
 */
#include "SquareWaveInput.h"

#include <algorithm>
#include <cmath>

SquareWaveInput::SquareWaveInput(std::mt19937 &random, const CircuitDesign &circuit)
    : m_random(random)
{
    // For a plain wire m_circuit stays empty, which setWave() and sample() test before touching
    // any circuit state.
    if (circuit.kind == CircuitKind::Through)
        return;
    m_circuit.emplace(circuit);
    m_period = periodMap();
    // The anchor's phase is 0: the state at the start of a period.
    m_state = m_period.fixedPoint().value_or(m_circuit->rest(kWaveLowSample));
}

void SquareWaveInput::setWave(std::uint32_t frequencyHz, std::uint8_t dutyPercent, double now)
{
    // The time up to now still belongs to the old wave, so the state is carried over it before the
    // wave's fields change.
    if (m_circuit)
        advanceTo(now);
    // Computed while the old anchor and frequency still stand. At 1000 Hz from anchor 0, now =
    // 0.0123 is 12.3 cycles, so the new wave starts at phase 0.3.
    m_anchorPhase = phaseAt(now);
    m_anchorTime = now;
    m_frequencyHz = frequencyHz;
    m_dutyPercent = std::min<std::uint8_t>(dutyPercent, 100);
    if (m_circuit)
        m_period = periodMap();
}

void SquareWaveInput::sample(std::span<std::uint8_t> out, double start, double spacingSeconds)
{
    if (!m_circuit) {
        std::uniform_int_distribution<int> noise(-kWaveNoiseLsb, kWaveNoiseLsb);
        const double duty = m_dutyPercent / 100.0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const bool high = phaseAt(start + static_cast<double>(i) * spacingSeconds) < duty;
            const int value = (high ? kWaveHighSample : kWaveLowSample) + noise(m_random);
            out[i] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
        }
        return;
    }
    // Noise before the rounding, as the converter sees it: on a steady
    // whole-LSB level this gives the wire's noise, an equally likely step of
    // -2..+2 LSB.
    std::uniform_real_distribution<double> noise(-kWaveNoiseLsb - 0.5, kWaveNoiseLsb + 0.5);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = start + static_cast<double>(i) * spacingSeconds;
        advanceTo(t);
        const double volts = m_circuit->output(m_state, levelAt(phaseAt(t)));
        const double value = std::floor(volts + noise(m_random) + 0.5);
        // Clamped while still a double, because converting an out-of-range value to an 8-bit
        // integer is undefined.
        out[i] = static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
    }
}

double SquareWaveInput::phaseAt(double t) const
{
    const double cycles = cyclesAt(t);
    return cycles - std::floor(cycles);
}

double SquareWaveInput::cyclesAt(double t) const
{
    return m_anchorPhase + static_cast<double>(m_frequencyHz) * (t - m_anchorTime);
}

double SquareWaveInput::levelAt(double phase) const
{
    return phase < m_dutyPercent / 100.0 ? kWaveHighSample : kWaveLowSample;
}

StateMap SquareWaveInput::periodMap() const
{
    // Avoids the division by zero; advanceTo() does not use the map at this frequency.
    if (m_frequencyHz == 0)
        return {};
    const double period = 1.0 / m_frequencyHz;
    const double duty = m_dutyPercent / 100.0;
    return m_circuit->hold(kWaveHighSample, duty * period)
        .then(m_circuit->hold(kWaveLowSample, (1.0 - duty) * period));
}

void SquareWaveInput::advanceTo(double t)
{
    if (!(t > m_stateTime))
        return;
    // At frequency 0 the phase stays at its anchor, so one hold at that level covers the whole
    // stretch.
    if (m_frequencyHz == 0) {
        m_state = m_circuit->hold(levelAt(m_anchorPhase), t - m_stateTime).apply(m_state);
    } else {
        // The stretch as whole periods between two partial ones, so that a
        // long gap costs a few dozen steps whatever the frequency.
        const double from = cyclesAt(m_stateTime);
        const double to = cyclesAt(t);
        const double firstPeriod = std::floor(from);
        const double lastPeriod = std::floor(to);
        if (firstPeriod == lastPeriod) {
            crossPeriod(from - firstPeriod, to - lastPeriod);
        } else {
            crossPeriod(from - firstPeriod, 1.0);
            // From 2.3 to 5.6 cycles, the first partial period runs 0.3 to 1, then 5 - 2 - 1 = 2
            // whole periods follow, then 0 to 0.6. Between neighbouring periods the count is 0.
            m_state = m_period.repeated(static_cast<std::uint64_t>(lastPeriod - firstPeriod - 1.0))
                          .apply(m_state);
            crossPeriod(0.0, to - lastPeriod);
        }
    }
    m_stateTime = t;
}

void SquareWaveInput::crossPeriod(double from, double to)
{
    const double period = 1.0 / m_frequencyHz;
    const double duty = m_dutyPercent / 100.0;
    // Splits the stretch at the falling edge. With a duty of 0.25, going from 0.1 to 0.6 holds
    // high for 0.15 of the period and low for 0.35. A duty of 0 skips the high part, a duty of 1
    // the low part.
    if (from < duty)
        m_state =
            m_circuit->hold(kWaveHighSample, (std::min(to, duty) - from) * period).apply(m_state);
    if (to > duty)
        m_state =
            m_circuit->hold(kWaveLowSample, (to - std::max(from, duty)) * period).apply(m_state);
}
