#pragma once
// What the emulated board's ADC0 sees: its own generator pin (OC1A, 0 or
// 5 V) looped back to the oscilloscope's input through a circuit (the
// virtual instrument's circuits, shared code), then the input's 2:1 divider
// onto the 5 V reference, which makes the ADC's 0..5 V of the input's
// 0..10 V.
//
// The loop-back is wired as the firmware's README says: the pin through
// 1 kΩ, 9 kΩ from there to 5 V, so the generator reaches the circuit as
// 0.5 V low and 5 V high: its low level lies off the input's 0 V rail, where
// the front panel would take the sweep for clipped and draw it on the time
// axis.
//
// Each conversion also sees the ADC's own noise: uniform within about one
// step of its 10 bits (±kNoiseMillivolts), so sweeps of the same wave are
// alike to a step of 8 bits, not copies.
//
// Time is the MCU's cycle count. The circuit's state is carried exactly
// across each stretch of constant pin level (its state-transition map), so
// the generator's edges need no step size.

#include "instrument/Circuit.h"

#include <cstdint>
#include <optional>
#include <random>

class AnalogFront {
public:
    static constexpr double kNoiseMillivolts = 5.0;

    AnalogFront(const CircuitDesign &circuit, double cpuHz, std::uint32_t seed);

    // The MCU reset at cycle now with its pin low; the circuit rests there.
    void reset(std::uint64_t now);
    // The generator pin changed to high (or low) at cycle now.
    void pinChanged(std::uint64_t now, bool high);
    // The voltage on ADC0 at cycle now, in millivolts (0..5000).
    std::uint32_t adcMillivolts(std::uint64_t now);

private:
    // The circuit's map across cycles at input (cached: a square wave
    // repeats the same two stretches).
    const StateMap &holdFor(double input, std::uint64_t cycles);
    void advanceTo(std::uint64_t now);

    std::optional<Circuit> m_circuit; // none for a wire
    std::mt19937 m_random;
    std::uniform_real_distribution<double> m_noise{-kNoiseMillivolts, kNoiseMillivolts};
    double m_cpuHz;
    double m_input = 0.0;
    std::uint64_t m_since = 0;
    CircuitState m_state;

    struct CachedHold {
        double input = -1.0;
        std::uint64_t cycles = 0;
        StateMap map;
    };
    CachedHold m_cache[4];
    unsigned m_nextCache = 0;
};
