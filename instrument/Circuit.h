#pragma once
// What stands between the instrument's generator and its input: a plain wire,
// an RC low-pass, an RC high-pass, or a series-RLC band-pass (output across
// the resistor, unity gain at the centre frequency):
//
//   low-pass    H(s) = 1 / (1 + s/wc)
//   high-pass   H(s) = (s/wc) / (1 + s/wc)
//   band-pass   H(s) = (w0/Q) s / (s^2 + (w0/Q) s + w0^2)
//
// Each has at most two states. While the generator holds its output constant
// the states follow the exact solution of the circuit's equations (the
// state-transition matrix), so a square wave drives it without any step-size
// error, however long the stretch.
//
// Voltages are in input sample units (255 stand for 10 V). The high-pass and
// the band-pass block DC: their resistor returns to mid-scale (5 V) instead of
// ground, so their output swings around the middle of the input's range.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class CircuitKind { Through, LowPass, HighPass, BandPass };

struct CircuitDesign {
    CircuitKind kind = CircuitKind::Through;
    // Corner frequency (low- and high-pass) or centre frequency (band-pass), Hz.
    double frequencyHz = 0.0;
    // Quality factor of the band-pass.
    double q = 0.0;
};

// Where the high-pass and band-pass outputs rest: 5 V.
inline constexpr double kCircuitBiasSample = 255.0 / 2.0;

// Accepted ranges of the circuit's parameters.
inline constexpr double kCircuitMinHz = 1.0;
inline constexpr double kCircuitMaxHz = 1e6;
inline constexpr double kCircuitMinQ = 0.1;
inline constexpr double kCircuitMaxQ = 100.0;

// Parses "through", "lowpass:FC", "highpass:FC" or "bandpass:F0:Q" (FC, F0 in
// Hz and Q decimal numbers within the ranges above). On anything else returns
// nullopt and sets error to one line saying what is wrong.
std::optional<CircuitDesign> parseCircuit(std::string_view text, std::string &error);

// A circuit's state: the low- and high-pass use x1 (the capacitor's voltage)
// and keep x2 at 0; the band-pass holds the capacitor's voltage in x1 and the
// resistor's (the current times R) in x2.
struct CircuitState {
    double x1 = 0.0;
    double x2 = 0.0;
};

// The affine map x -> A x + b that carries a state across a stretch of time.
struct StateMap {
    std::array<double, 4> a{1.0, 0.0, 0.0, 1.0}; // row by row
    std::array<double, 2> b{0.0, 0.0};

    CircuitState apply(const CircuitState &state) const;
    // This map, then next.
    StateMap then(const StateMap &next) const;
    // This map applied count times in a row (the identity for 0), in
    // about log2(count) compositions.
    StateMap repeated(std::uint64_t count) const;
    // The state the map leaves unchanged; nullopt when there is none or no
    // single one.
    std::optional<CircuitState> fixedPoint() const;
};

class Circuit {
public:
    // design must not be Through (a wire has no state) and its parameters must
    // lie in the ranges above.
    explicit Circuit(const CircuitDesign &design);

    // Carries a state across seconds (>= 0) while the generator holds input.
    StateMap hold(double input, double seconds) const;
    // The state after the generator has held input for ever.
    CircuitState rest(double input) const;
    // What the oscilloscope's input sees in state while the generator's
    // output is input.
    double output(const CircuitState &state, double input) const;

private:
    CircuitDesign m_design;
    double m_omega = 0.0; // 2 pi times the corner or centre frequency
};
