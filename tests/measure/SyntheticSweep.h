#pragma once
// Synthetic sweeps for the measurement tests: a signal sampled into a frame of
// 500 bytes with the sample spacing of a time base and model, then placed on
// the time axis exactly as the decoders plot it.

#include "sweep/Sweep.h"

#include <QList>
#include <QPointF>

#include <array>
#include <functional>
#include <vector>

inline constexpr int kFrameSamples = 500;

// A time base on a model, as far as the placement of samples goes.
struct ScopeSetting {
    const char *name;
    int timeScale;         // time 500 samples span, in the axis unit
    sweeps::TimeUnit unit; // the axis unit
    int windows;           // the sweep is shown in windows of 500 / windows samples
};

// The time bases as the decoders place samples: 500 samples over TimeScale,
// shown in n windows at the fastest time bases; a model below 2 and one of 2
// or more where they differ.
extern const std::array<ScopeSetting, 10> kScopeSettings;

// The setting of that name in kScopeSettings, such as "1ms/div".
const ScopeSetting &scopeSetting(const char *name);

// Time between two samples, in the axis unit, and that unit in seconds.
double sampleSpacing(const ScopeSetting &s);
double unitSeconds(const ScopeSetting &s);

// Real time at which the first sample of a window (0-based) was taken, in
// seconds from the first sample of the frame; window = windows gives the end.
double windowStartSeconds(const ScopeSetting &s, int window);

// Time covered from the first to the last point of one window, in the axis unit.
double shownSpan(const ScopeSetting &s);

// The voltage the decoders give a sample byte.
double volts(int byte);

// A signal as a byte level (fractional allowed) at a time in seconds.
using Signal = std::function<double(double)>;

// High for the first dutyPercent of each period; the period starts at
// phase periods before time 0, so no edge falls on a sample by chance.
Signal squareWave(double frequencyHz, double dutyPercent, int lowByte, int highByte,
                  double phase = 0.37);
Signal sineWave(double frequencyHz, double centreByte, double amplitudeBytes);
Signal flatLine(int byte);

// The signal's mean level over [fromSeconds, toSeconds), finely integrated.
double signalMean(const Signal &signal, double fromSeconds, double toSeconds);

// Sample k of the frame is the signal at k spacings, rounded, plus uniform
// integer noise of at most noiseLsb either way from a fixed seed, clamped to
// 0..255. The same arguments give the same frame on every platform.
std::vector<int> sampleFrame(const Signal &signal, const ScopeSetting &s, int noiseLsb = 0);

// The points of one window (0-based) of the frame as the decoders plot them:
// sample i of window j at x = (i - first sample of j) × TimeScale / 500, the
// integer product divided by 500.0, y = volts(byte). With one window this is
// the whole sweep from x = 0.
QList<QPointF> plotWindow(const std::vector<int> &frame, const ScopeSetting &s, int window);
