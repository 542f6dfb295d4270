// Per-sweep cost of the analysis window's numbers on a sweep of 500 points
// (a 1 kHz square wave with a little noise at 1 ms/div): the spectrum under
// each window, with its strongest peak; the ten measurements; an average
// over 16 sweeps; a persistence buffer of 16; the statistics of the ten. At
// the full line rate the panel shows up to 46 sweeps a second (500-byte
// frames at 23,040 bytes/s), so 1 ms a sweep would be under 5 % of a core.

#include "analysis/FrequencyDomain.h"
#include "analysis/MeasurementSet.h"
#include "analysis/PersistenceBuffer.h"
#include "analysis/RunningStats.h"
#include "analysis/SweepAverager.h"

#include <QList>
#include <QPointF>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace {

constexpr int kPoints = 500;
constexpr double kSpacingMs = 20.0 / kPoints;

// The sweep as the decoders plot it: x in ms, volts in steps of 10 / 255.
QList<QPointF> squareSweep(std::uint32_t seed)
{
    std::mt19937 noise(seed);
    QList<QPointF> points;
    points.reserve(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        const double cycles = i * kSpacingMs + 0.37;
        const int level = cycles - std::floor(cycles) < 0.5 ? 200 : 20;
        const int byte = level + int(noise() % 5) - 2;
        points.append(QPointF(i * kSpacingMs, byte * 10 / 255.0));
    }
    return points;
}

// Arg: the window function (0 rectangular, 1 Hann, 2 flat top).
void spectrum(benchmark::State &bench)
{
    const auto window = static_cast<analysis::WindowFunction>(bench.range(0));
    const QList<QPointF> sweep = squareSweep(1);
    for (auto _ : bench) {
        const analysis::Spectrum s = analysis::computeSpectrum(sweep, kSpacingMs * 1e-3, window);
        benchmark::DoNotOptimize(s.dbv.data());
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(spectrum)->ArgName("window")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void spectrumAndPeak(benchmark::State &bench)
{
    const QList<QPointF> sweep = squareSweep(1);
    for (auto _ : bench) {
        const auto peak = analysis::strongestPeak(
            analysis::computeSpectrum(sweep, kSpacingMs * 1e-3, analysis::WindowFunction::Hann));
        benchmark::DoNotOptimize(peak);
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(spectrumAndPeak)->Unit(benchmark::kMicrosecond);

void measureAll(benchmark::State &bench)
{
    const QList<QPointF> sweep = squareSweep(2);
    for (auto _ : bench) {
        const analysis::MeasurementValues v =
            analysis::measureAll(sweep, sweeps::TimeUnit::Milliseconds);
        benchmark::DoNotOptimize(v);
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(measureAll)->Unit(benchmark::kMicrosecond);

// Arg: depth. Sweeps of different noise in turn; add alone, and add with
// the average the window draws after it.
void averagerAdd(benchmark::State &bench)
{
    const QList<QPointF> sweeps[2] = {squareSweep(3), squareSweep(4)};
    analysis::SweepAverager averager;
    averager.setDepth(static_cast<int>(bench.range(0)));
    std::size_t next = 0;
    for (auto _ : bench) {
        averager.add(sweeps[next]);
        next ^= 1;
    }
    benchmark::DoNotOptimize(averager.count());
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(averagerAdd)->ArgName("depth")->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

void averagerAddAndAverage(benchmark::State &bench)
{
    const QList<QPointF> sweeps[2] = {squareSweep(3), squareSweep(4)};
    analysis::SweepAverager averager;
    averager.setDepth(static_cast<int>(bench.range(0)));
    std::size_t next = 0;
    for (auto _ : bench) {
        averager.add(sweeps[next]);
        const QList<QPointF> average = averager.average();
        benchmark::DoNotOptimize(average.constData());
        next ^= 1;
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(averagerAddAndAverage)->ArgName("depth")->Arg(16)->Unit(benchmark::kMicrosecond);

// Arg: depth. The caller then changes its own list, as the chart does with
// its series for the next sweep: the copy that sharing put off is made then,
// and counted here.
void persistenceAdd(benchmark::State &bench)
{
    QList<QPointF> sweep = squareSweep(5);
    analysis::PersistenceBuffer buffer;
    buffer.setDepth(static_cast<int>(bench.range(0)));
    for (auto _ : bench) {
        buffer.add(sweep);
        sweep[0].ry() += 0.0;
    }
    benchmark::DoNotOptimize(buffer.sweeps().size());
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(persistenceAdd)->ArgName("depth")->Arg(16)->Unit(benchmark::kMicrosecond);

void statsAdd(benchmark::State &bench)
{
    const analysis::MeasurementValues values =
        analysis::measureAll(squareSweep(6), sweeps::TimeUnit::Milliseconds);
    analysis::MeasurementStats stats;
    for (auto _ : bench) {
        stats.add(values);
        benchmark::DoNotOptimize(stats.sweeps());
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(statsAdd)->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
