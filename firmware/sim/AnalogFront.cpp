/*
 * Computes the ADC's input only when something happens: a pin change or a conversion. Both first
 * carry the circuit's state forward to the current cycle under the input that held until then.
 * reset() sets the starting cycle and the resting state that later calls build on.
 */
#include "AnalogFront.h"

#include <algorithm>

namespace {
// Sample units: 255 stand for 10 V at the input.
constexpr double kFullScaleSample = 255.0;
constexpr double kSamplesPerVolt = kFullScaleSample / 10.0;
// The loop-back's levels: the pin's 0 V and 5 V through 1 kΩ, lifted by
// 9 kΩ to 5 V.
constexpr double kLoopLowSample = 0.5 * kSamplesPerVolt;
// The levels are 12.75 and 127.5 in sample units, which adcMillivolts() turns into 250 and 2500 mV
// before noise.
constexpr double kLoopHighSample = 5.0 * kSamplesPerVolt;
// The ADC's side of the 2:1 divider at full scale.
constexpr double kAdcFullScaleMillivolts = 5000.0;
} // namespace

AnalogFront::AnalogFront(const CircuitDesign &circuit, double cpuHz, std::uint32_t seed)
    : m_random(seed)
    , m_cpuHz(cpuHz)
{
    if (circuit.kind != CircuitKind::Through)
        m_circuit.emplace(circuit);
}

void AnalogFront::reset(std::uint64_t now)
{
    m_input = kLoopLowSample;
    m_since = now;
    if (m_circuit)
        m_state = m_circuit->rest(m_input);
}

void AnalogFront::pinChanged(std::uint64_t now, bool high)
{
    // The stretch just ended ran at the old level, so the state must advance before m_input is
    // replaced.
    advanceTo(now);
    m_input = high ? kLoopHighSample : kLoopLowSample;
}

std::uint32_t AnalogFront::adcMillivolts(std::uint64_t now)
{
    advanceTo(now);
    const double sample = m_circuit ? m_circuit->output(m_state, m_input) : m_input;
    const double millivolts = sample / kFullScaleSample * kAdcFullScaleMillivolts + m_noise(m_random);
    // Noise can push a value past either end; clamping first keeps the cast to unsigned in range,
    // and 0.5 rounds to the nearest millivolt.
    return static_cast<std::uint32_t>(std::clamp(millivolts, 0.0, kAdcFullScaleMillivolts) + 0.5);
}

const StateMap &AnalogFront::holdFor(double input, std::uint64_t cycles)
{
    for (const CachedHold &c : m_cache)
        if (c.input == input && c.cycles == cycles)
            return c.map;
    // Slots are reused in turn, so the returned reference holds only until its slot is refilled;
    // advanceTo() applies it at once.
    CachedHold &slot = m_cache[m_nextCache];
    m_nextCache = (m_nextCache + 1) % std::size(m_cache);
    slot.input = input;
    slot.cycles = cycles;
    slot.map = m_circuit->hold(input, static_cast<double>(cycles) / m_cpuHz);
    return slot.map;
}

void AnalogFront::advanceTo(std::uint64_t now)
{
    if (now <= m_since)
        return;
    if (m_circuit)
        m_state = holdFor(m_input, now - m_since).apply(m_state);
    m_since = now;
}
