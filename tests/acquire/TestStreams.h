#pragma once
// Frames and streams for the decoder tests, and the points the decoders must
// draw for them.

#include "RecorderHost.h"
#include "acquire/FrameFormat.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <vector>

namespace teststreams {

using Bytes = std::vector<std::uint8_t>;
using Samples = std::array<std::uint8_t, acquire::kSampleCount>;

inline constexpr std::uint16_t kNoTrigger = 1000;

// Samples that hold no 0xFF (no marker can start in them) and no 0xA0; the
// seed makes frames tell apart.
inline Samples samples(int seed = 0)
{
    Samples s{};
    for (int i = 0; i < acquire::kSampleCount; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * 37 + 11 + seed * 53) % 150);
    return s;
}

inline Bytes bytesOf(const Samples &s) { return Bytes(s.begin(), s.end()); }

inline Bytes frame(const Samples &s, std::uint16_t trigger = kNoTrigger)
{
    const acquire::FrameBytes f =
        acquire::encodeFrame(s, trigger, {0x01, 0x02, 0x03, 0x04, 0x05}, {0x11, 0x22});
    return Bytes(f.begin(), f.end());
}

inline Bytes frame(int seed = 0, std::uint16_t trigger = kNoTrigger)
{
    return frame(samples(seed), trigger);
}

inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes slice(const Bytes &b, std::size_t from, std::size_t to)
{
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
                 b.begin() + static_cast<std::ptrdiff_t>(to));
}

inline Bytes fromQt(const QByteArray &a) { return Bytes(a.begin(), a.end()); }

inline double volts(std::uint8_t v) { return static_cast<double>(v * 10) / 255.0; }

inline double at(int i, int timeScale) { return static_cast<double>(i * timeScale) / 500.0; }

// Samples from..to drawn as a window (x from 0) or, with from 0, as a sweep.
inline std::vector<RecorderHost::Point> points(const Samples &s, int from, int to, int timeScale)
{
    std::vector<RecorderHost::Point> out;
    for (int i = from; i <= to; ++i)
        out.push_back({at(i - from, timeScale), volts(s[static_cast<std::size_t>(i)])});
    return out;
}

// The scope state as the window has it once acquisition runs: 1 ms/div,
// 10 V range, trigger level above it.
inline ScopeState runningState()
{
    ScopeState s;
    s.Ready = true;
    s.SampleIndex = 499;
    s.TimeScale = 20;
    s.TriggerLevel = 110;
    s.TriggerEdge = 'R';
    s.VoltRange = 10;
    s.AcqMode = '%';
    s.DeviceModel = 2;
    return s;
}

} // namespace teststreams
