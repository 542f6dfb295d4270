// Decoder throughput: a stream of back-to-back frames handed to a decoder in
// reads of varying size, as the acquisition tick would, through a host that
// does nothing costly. Counters: "MB" per second decoded, "line_seconds" per
// second, that is how many times the serial line's 23,040 bytes/s (230400
// baud, 8N1) the decoder keeps up with, and "markers" per call. With
// triggers, a call ends at its first triggered frame and the rest of its read
// is dropped, as in the program.

#include "acquire/FrameDecoder.h"
#include "acquire/FrameFormat.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr double kLineBytesPerSecond = 23040.0;
constexpr int kFrames = 240;

// The panel reduced to counters; the toggle's handler as the window runs it.
class NullHost : public DecoderHost {
public:
    explicit NullHost(ScopeState &state, const std::vector<std::vector<std::uint8_t>> &reads)
        : m_state(state)
        , m_reads(reads)
    {
    }

    std::vector<std::uint8_t> readReceived() override
    {
        const auto &read = m_reads[m_next];
        m_next = (m_next + 1) % m_reads.size();
        bytes += read.size();
        return read;
    }
    void waveClear() override { m_points = 0; }
    void waveAppend(double x, double y) override
    {
        benchmark::DoNotOptimize(x + y);
        ++m_points;
    }
    int waveCount() const override { return m_points; }
    void markerAppend(double, double) override { ++markers; }
    void suspendDrawing() override {}
    void resumeDrawing() override {}
    void processEvents() override {}
    void setToggleChecked(bool checked) override
    {
        if (checked == m_checked)
            return;
        m_checked = checked;
        if (checked) {
            m_state.AcqMode = 'X';
        } else {
            m_state.AcqMode = '%';
            m_state.SettingsDirty = true;
            timerEnabled = true;
        }
    }
    void setTimerEnabled(bool enabled) override { timerEnabled = enabled; }

    // A stopped acquisition started again, and the settings resend that
    // follows it: what the window does between two decoding ticks.
    void restart()
    {
        setToggleChecked(false);
        m_state.SettingsDirty = false;
        m_state.SampleIndex = 499;
        m_points = 0;
    }

    std::size_t bytes = 0;
    std::size_t markers = 0;
    bool timerEnabled = true;

private:
    ScopeState &m_state;
    const std::vector<std::vector<std::uint8_t>> &m_reads;
    std::size_t m_next = 0;
    int m_points = 0;
    bool m_checked = false;
};

// kFrames frames of a noisy square wave; with triggers, one frame in four
// triggers (half of those carry the re-arm bytes). Cut into reads of 1 to
// 8000 bytes: a 300 ms tick at the line rate brings 6912.
std::vector<std::vector<std::uint8_t>> makeReads(bool triggers)
{
    std::mt19937 random(20240601);
    std::vector<std::uint8_t> stream;
    for (int f = 0; f < kFrames; ++f) {
        std::array<std::uint8_t, acquire::kSampleCount> samples{};
        for (int i = 0; i < acquire::kSampleCount; ++i)
            samples[static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(((i + f * 37) / 60 % 2 ? 0x30 : 0xC0) + random() % 6);
        std::uint16_t trigger = 1000;
        if (triggers && f % 4 == 0) {
            trigger = static_cast<std::uint16_t>(random() % 500);
            if (f % 8 == 0)
                std::fill_n(samples.begin() + 20, 8, acquire::kPadByte);
        }
        const acquire::FrameBytes frame = acquire::encodeFrame(samples, trigger);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    std::vector<std::vector<std::uint8_t>> reads;
    std::uniform_int_distribution<std::size_t> size(1, 8000);
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t n = std::min(size(random), stream.size() - at);
        reads.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                           stream.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    }
    return reads;
}

// Args: window count (1 for the single-sweep decoder), triggers (0 or 1).
void decode(benchmark::State &bench)
{
    const int n = static_cast<int>(bench.range(0));
    const auto reads = makeReads(bench.range(1) != 0);
    ScopeState state;
    state.Ready = true;
    state.SampleIndex = 499;
    state.TimeScale = n == 1 ? 20 : 10000;
    state.TriggerLevel = 110;
    state.VoltRange = 10;
    state.AcqMode = '%';
    NullHost host(state, reads);
    FrameDecoder decoder;

    for (auto _ : bench) {
        if (!host.timerEnabled || state.SettingsDirty)
            host.restart();
        if (n == 1)
            decoder.singleSweep(state, host);
        else
            decoder.multiSweep(state, host, n);
    }
    const auto bytes = static_cast<double>(host.bytes);
    bench.SetBytesProcessed(static_cast<std::int64_t>(host.bytes));
    bench.counters["MB"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
    bench.counters["line_seconds"] =
        benchmark::Counter(bytes / kLineBytesPerSecond, benchmark::Counter::kIsRate);
    bench.counters["markers"] =
        benchmark::Counter(static_cast<double>(host.markers), benchmark::Counter::kAvgIterations);
}

BENCHMARK(decode)
    ->ArgNames({"n", "triggers"})
    ->ArgsProduct({{1, 2, 5, 10}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
