#include "Circuit.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <system_error>
#include <vector>

namespace {
const char *const kUsage = "--circuit takes through, lowpass:FC, highpass:FC or bandpass:F0:Q";

std::vector<std::string_view> splitAtColons(std::string_view text)
{
    std::vector<std::string_view> parts;
    while (true) {
        const auto colon = text.find(':');
        parts.push_back(text.substr(0, colon));
        if (colon == std::string_view::npos)
            return parts;
        text.remove_prefix(colon + 1);
    }
}

bool parseDecimal(std::string_view text, double minimum, double maximum, double &value)
{
    const char *end = text.data() + text.size();
    const auto [rest, status] = std::from_chars(text.data(), end, value);
    return status == std::errc() && rest == end && !text.empty() && std::isfinite(value)
        && value >= minimum && value <= maximum;
}

std::string rangeText(double minimum, double maximum)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.7g to %.7g", minimum, maximum);
    return text;
}
} // namespace

std::optional<CircuitDesign> parseCircuit(std::string_view text, std::string &error)
{
    const std::vector<std::string_view> parts = splitAtColons(text);
    const std::string_view name = parts.front();
    CircuitDesign design;
    std::size_t parameters = 0;
    if (name == "through") {
        design.kind = CircuitKind::Through;
    } else if (name == "lowpass" || name == "highpass") {
        design.kind = name == "lowpass" ? CircuitKind::LowPass : CircuitKind::HighPass;
        parameters = 1;
    } else if (name == "bandpass") {
        design.kind = CircuitKind::BandPass;
        parameters = 2;
    } else {
        error = std::string(kUsage) + ", not " + std::string(text);
        return std::nullopt;
    }
    if (parts.size() != parameters + 1) {
        error = std::string(kUsage) + ", not " + std::string(text);
        return std::nullopt;
    }
    if (parameters >= 1
        && !parseDecimal(parts[1], kCircuitMinHz, kCircuitMaxHz, design.frequencyHz)) {
        error = "--circuit " + std::string(name) + ": the frequency is in Hz, "
            + rangeText(kCircuitMinHz, kCircuitMaxHz) + ", not " + std::string(parts[1]);
        return std::nullopt;
    }
    if (parameters == 2 && !parseDecimal(parts[2], kCircuitMinQ, kCircuitMaxQ, design.q)) {
        error = "--circuit bandpass: Q is " + rangeText(kCircuitMinQ, kCircuitMaxQ) + ", not "
            + std::string(parts[2]);
        return std::nullopt;
    }
    return design;
}

CircuitState StateMap::apply(const CircuitState &state) const
{
    return {a[0] * state.x1 + a[1] * state.x2 + b[0], a[2] * state.x1 + a[3] * state.x2 + b[1]};
}

StateMap StateMap::then(const StateMap &next) const
{
    const auto &n = next.a;
    StateMap result;
    result.a = {n[0] * a[0] + n[1] * a[2], n[0] * a[1] + n[1] * a[3], n[2] * a[0] + n[3] * a[2],
                n[2] * a[1] + n[3] * a[3]};
    result.b = {n[0] * b[0] + n[1] * b[1] + next.b[0], n[2] * b[0] + n[3] * b[1] + next.b[1]};
    return result;
}

StateMap StateMap::repeated(std::uint64_t count) const
{
    // Every power of one map commutes with every other, so the order in
    // which the squares are gathered does not matter.
    StateMap result;
    StateMap square = *this;
    while (count != 0) {
        if ((count & 1U) != 0)
            result = result.then(square);
        count >>= 1U;
        if (count != 0)
            square = square.then(square);
    }
    return result;
}

std::optional<CircuitState> StateMap::fixedPoint() const
{
    const double det = (1.0 - a[0]) * (1.0 - a[3]) - a[1] * a[2];
    if (det == 0.0 || !std::isfinite(det))
        return std::nullopt;
    return CircuitState{((1.0 - a[3]) * b[0] + a[1] * b[1]) / det,
                        (a[2] * b[0] + (1.0 - a[0]) * b[1]) / det};
}

Circuit::Circuit(const CircuitDesign &design)
    : m_design(design)
    , m_omega(2.0 * std::numbers::pi * design.frequencyHz)
{
}

StateMap Circuit::hold(double input, double seconds) const
{
    StateMap map;
    if (m_design.kind != CircuitKind::BandPass) {
        // v' = (input - v) wc: the capacitor's voltage relaxes towards input.
        const double decay = std::exp(-m_omega * seconds);
        map.a = {decay, 0.0, 0.0, 0.0};
        map.b = {(1.0 - decay) * input, 0.0};
        return map;
    }

    // With d = x - (input, 0): d' = M d, M = [[0, Q w0], [-w0/Q, -w0/Q]].
    // M = m I + N with m = -w0/(2Q) and N^2 = k I, k = w0^2 (1/(4Q^2) - 1),
    // so exp(M t) = exp(m t) (C I + S N) with C = cosh(sqrt(k) t) and
    // S = sinh(sqrt(k) t) / sqrt(k) (cos and sin over sqrt(-k) when k < 0).
    const double q = m_design.q;
    const double m = -m_omega / (2.0 * q);
    const double k = m_omega * m_omega * (1.0 / (4.0 * q * q) - 1.0);
    const double z = k * seconds * seconds;
    double c = 0.0; // exp(m t) C
    double s = 0.0; // exp(m t) S
    if (std::abs(z) < 1e-6) {
        // Near critical damping: the series, exact to double precision here.
        const double e = std::exp(m * seconds);
        c = e * (1.0 + z / 2.0 + z * z / 24.0);
        s = e * seconds * (1.0 + z / 6.0 + z * z / 120.0);
    } else if (k < 0.0) {
        const double w = std::sqrt(-k);
        const double e = std::exp(m * seconds);
        c = e * std::cos(w * seconds);
        s = e * std::sin(w * seconds) / w;
    } else {
        // Overdamped: each exponential on its own, so that a long stretch
        // gives 0, never infinity times 0.
        const double r = std::sqrt(k);
        const double slow = std::exp((m + r) * seconds);
        const double fast = std::exp((m - r) * seconds);
        c = (slow + fast) / 2.0;
        s = (slow - fast) / (2.0 * r);
    }
    map.a = {c - m * s, q * m_omega * s, -m_omega / q * s, c + m * s};
    map.b = {(1.0 - map.a[0]) * input, -map.a[2] * input};
    return map;
}

CircuitState Circuit::rest(double input) const { return {input, 0.0}; }

double Circuit::output(const CircuitState &state, double input) const
{
    switch (m_design.kind) {
    case CircuitKind::LowPass:
        return state.x1;
    case CircuitKind::HighPass:
        return kCircuitBiasSample + input - state.x1;
    case CircuitKind::BandPass:
        return kCircuitBiasSample + state.x2;
    case CircuitKind::Through:
        break;
    }
    return input;
}
