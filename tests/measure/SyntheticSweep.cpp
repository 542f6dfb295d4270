/*
 * Makes repeatable sweeps out of mathematical signals. A Signal gives a byte level for a time in
 * seconds; sampleFrame samples it over a whole frame at the spacing of a setting, and plotWindow
 * turns one window of that frame into points in the setting's unit and volts. The time helpers
 * work from the same spacing, so expected values can be computed for the stretch on show.
 */
#include "SyntheticSweep.h"

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

namespace {
constexpr sweeps::TimeUnit kUs = sweeps::TimeUnit::Microseconds;
constexpr sweeps::TimeUnit kMs = sweeps::TimeUnit::Milliseconds;
} // namespace

// The second value is the time of the whole frame in the row's unit, the last the number of
// windows it is cut into: 20000 us in 10 windows shows 2000 us.
const std::array<ScopeSetting, 10> kScopeSettings{{
    {"100us/div model 3", 10000, kUs, 5},
    {"100us/div model 0", 20000, kUs, 10},
    {"200us/div model 3", 10000, kUs, 2},
    {"200us/div model 0", 20000, kUs, 5},
    {"500us/div model 3", 10000, kUs, 1},
    {"500us/div model 0", 20000, kUs, 2},
    {"1ms/div", 20, kMs, 1},
    {"2ms/div", 40, kMs, 1},
    {"5ms/div", 100, kMs, 1},
    {"10ms/div", 200, kMs, 1},
}};

const ScopeSetting &scopeSetting(const char *name)
{
    for (const ScopeSetting &s : kScopeSettings) {
        if (qstrcmp(s.name, name) == 0)
            return s;
    }
    // qFatal does not return, so no value is needed after it.
    qFatal("no scope setting %s", name);
}

double sampleSpacing(const ScopeSetting &s) { return s.timeScale / double(kFrameSamples); }

double unitSeconds(const ScopeSetting &s) { return sweeps::secondsPerUnit(s.unit); }

double windowStartSeconds(const ScopeSetting &s, int window)
{
    return window * (kFrameSamples / s.windows) * sampleSpacing(s) * unitSeconds(s);
}

double shownSpan(const ScopeSetting &s)
{
    // A window of n points has n - 1 gaps.
    return (kFrameSamples / s.windows - 1) * sampleSpacing(s);
}

double volts(int byte) { return byte * 10 / 255.0; }

Signal squareWave(double frequencyHz, double dutyPercent, int lowByte, int highByte, double phase)
{
    return [=](double t) {
        const double cycles = t * frequencyHz + phase;
        // floor keeps this in [0, 1) for negative times too.
        const double within = cycles - std::floor(cycles);
        return within < dutyPercent / 100.0 ? double(highByte) : double(lowByte);
    };
}

Signal sineWave(double frequencyHz, double centreByte, double amplitudeBytes)
{
    return [=](double t) {
        return centreByte + amplitudeBytes * std::sin(2.0 * std::numbers::pi * frequencyHz * t);
    };
}

Signal flatLine(int byte)
{
    return [=](double) { return double(byte); };
}

double signalMean(const Signal &signal, double fromSeconds, double toSeconds)
{
    constexpr int kSteps = 200000;
    const double step = (toSeconds - fromSeconds) / kSteps;
    double sum = 0.0;
    // Samples the middle of each step.
    for (int k = 0; k < kSteps; ++k)
        sum += signal(fromSeconds + (k + 0.5) * step);
    return sum / kSteps;
}

std::vector<int> sampleFrame(const Signal &signal, const ScopeSetting &s, int noiseLsb)
{
    // The engine's raw output is fixed by the standard; the distributions are not.
    std::mt19937 noise(20240229u);
    const double spacingSeconds = sampleSpacing(s) * unitSeconds(s);
    std::vector<int> frame(kFrameSamples);
    for (int k = 0; k < kFrameSamples; ++k) {
        int byte = int(std::lround(signal(k * spacingSeconds)));
        // Noise of 2 gives 0 to 4, less 2: -2 to 2. The cast comes before the subtraction, which
        // would wrap if unsigned.
        if (noiseLsb > 0)
            byte += int(noise() % std::uint32_t(2 * noiseLsb + 1)) - noiseLsb;
        frame[std::size_t(k)] = std::clamp(byte, 0, 255);
    }
    return frame;
}

QList<QPointF> plotWindow(const std::vector<int> &frame, const ScopeSetting &s, int window)
{
    const int width = kFrameSamples / s.windows;
    const int first = window * width;
    QList<QPointF> points;
    for (int i = first; i < first + width; ++i) {
        const std::int32_t product = (i - first) * s.timeScale;
        // Time restarts at 0 in each window. The 500 must equal kFrameSamples to agree with
        // sampleSpacing.
        points.append(QPointF(double(product) / 500.0, volts(frame[std::size_t(i)])));
    }
    return points;
}
