#pragma once
// The sweep as captured: all 500 samples of one frame the instrument sent,
// whole and its own (its closing bytes checked), with the trigger sample it
// names and the settings it was captured with. A plain value below every
// view: the chart, the exports, the analysis window and the tools read it;
// none of them reads points back out of another view.
//
// Pure values and functions; no Qt, callable from any thread.

#include <array>
#include <cstdint>
#include <optional>

namespace sweeps {

inline constexpr int kSamples = 500;

// The unit of a time axis. "Seconds per unit" is written here and nowhere else.
enum class TimeUnit { Microseconds, Milliseconds };

constexpr double secondsPerUnit(TimeUnit unit)
{
    return unit == TimeUnit::Microseconds ? 1e-6 : 1e-3;
}

// The settings of the last settings command sent before a sweep was captured
// (the instrument passes over the frame in flight when a command arrives, so
// every sweep published after a command was captured with it).
struct CaptureSettings {
    int timeBase = 3;              // row of the time-base table: 0 = 100 µs/div .. 6 = 10 ms/div
    char timeBaseCode = '0';       // the code sent
    int deviceModel = 0;           // 2 or 3; 0 for an unknown model
    std::int32_t timeScale = 0;    // the time 500 samples span, in `unit`
    TimeUnit unit = TimeUnit::Milliseconds;
    double axisMax = 0;            // the time axis's maximum at this time base, in `unit`
    int voltRange = 10;            // full scale of the voltage axis, volts (10 or 5)
    std::int32_t genFrequency = 0; // the generator's frequency, Hz
    int genDuty = 0;               // its duty, percent
    std::int32_t triggerLevel = 110; // tenths of a volt; at or above the range: no trigger
    char triggerEdge = 'R';        // 'R' rising, 'F' falling

    bool operator==(const CaptureSettings &) const = default;

    // Seconds between two samples; 0 while the time scale is unknown.
    constexpr double samplePeriodSeconds() const
    {
        return timeScale > 0 ? timeScale * secondsPerUnit(unit) / kSamples : 0.0;
    }
    // Samples a second; nullopt while the time scale is unknown.
    constexpr std::optional<double> sampleRateHz() const
    {
        const double period = samplePeriodSeconds();
        return period > 0 ? std::optional<double>(1.0 / period) : std::nullopt;
    }
};

struct Sweep {
    std::array<std::uint8_t, kSamples> samples{};
    // The sample at which the instrument triggered; nullopt for a sweep that
    // did not trigger (index 500 or more in the frame).
    std::optional<int> trigger;
    CaptureSettings settings;
    // Counts the sweeps captured since the program started, from 1.
    std::uint64_t number = 0;
    // When it was captured: the arrival of its last byte (to within the pace
    // the line is read at), in milliseconds since 1970-01-01 UTC; nullopt
    // when not known.
    std::optional<std::int64_t> capturedAtMs;

    // Volts of sample i (0..499), whatever range was selected: i * 10 / 255.
    constexpr double volts(int i) const
    {
        return static_cast<double>(samples[static_cast<std::size_t>(i)] * 10) / 255.0;
    }
    // Time of sample i from the sweep's first sample, in the settings' unit:
    // the integer i * timeScale divided by 500, as the chart plots it.
    constexpr double time(int i) const
    {
        return static_cast<double>(static_cast<std::int64_t>(i) * settings.timeScale)
            / static_cast<double>(kSamples);
    }
    // Time of sample i from the sweep's first sample, in seconds.
    constexpr double seconds(int i) const { return i * settings.samplePeriodSeconds(); }

    // Drawn aligned on its trigger, the time (in the settings' unit) added to
    // every sample's time so that the trigger sample lands at `pretrigger`
    // (0 to 1) of the time axis. 0 for a sweep that did not trigger.
    constexpr double alignmentOffset(double pretrigger) const
    {
        return trigger ? pretrigger * settings.axisMax - time(*trigger) : 0.0;
    }
};

} // namespace sweeps
