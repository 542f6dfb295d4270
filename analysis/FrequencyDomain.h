#pragma once
// The spectrum of a sweep: window function, FFT, levels in dBV, the strongest
// peak and the spectrum as CSV text.
//
// Free functions of their arguments, callable from any thread (each thread
// keeps its own FFT plan and window for the last sample count it saw).

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace analysis {

enum class WindowFunction { Rectangular, Hann, FlatTop };

// Every window function, in the order a chooser lists them.
inline constexpr std::array<WindowFunction, 3> kWindowFunctions{
    WindowFunction::Rectangular, WindowFunction::Hann, WindowFunction::FlatTop};

// "Rectangular", "Hann", "Flat top".
QString windowFunctionName(WindowFunction w);

// The level every bin reads at least, in dBV: silence, and bins below the
// arithmetic resolution of the FFT (120 dB under the strongest bin).
inline constexpr double kSpectrumFloorDbv = -200.0;

struct Spectrum {
    double binHz = 0;        // spacing of the bins
    std::vector<double> dbv; // bins 0..N/2 (N = sample count): magnitude in dBV (re 1 V RMS),
                             // amplitude-corrected for the window (a sine of amplitude A
                             // reads 20*log10(A/sqrt(2)) at its bin with flat top, within
                             // the window's scalloping for the others); floor at -200 dBV,
                             // never NaN/inf
    WindowFunction window = WindowFunction::Rectangular; // the window it was computed with
    double nyquistHz() const;                            // binHz * (dbv.size() - 1), 0 when empty
};

// volts: the samples, evenly spaced by spacingSeconds (> 0). Fewer than 4
// samples, a spacing that is not > 0 or finite, or a sample that is not
// finite gives an empty Spectrum.
//
// The window is the periodic form of its function. Bin 0 reads the DC level
// (the window-weighted mean), bin N/2 of an even N the level of the
// alternating component; every other bin the RMS of the sine at its
// frequency. The other bins are taken with the DC level removed before the
// window, so DC leaks into none of them: a slow wave inside the window's
// main lobe around DC (a few periods on show) still shows as its own line. Scalloping, the loss of
// a sine half way between two bins: up to 3.9 dB rectangular, 1.4 dB Hann, under 0.02 dB flat top.
//
// The FFT is KissFFT's single-precision real transform (complex for an odd N);
// any N works, 500 = 2^2 * 5^3 directly.
Spectrum computeSpectrum(std::span<const double> volts, double spacingSeconds, WindowFunction w);

// The spectrum of a trace as plotted: its y values, taken as samples spaced
// by spacingSeconds (the sample period of the sweep's own settings); points
// whose y is not finite (the slots an aligned average does not cover) are
// left out. Empty as above.
Spectrum computeSpectrum(const QList<QPointF> &points, double spacingSeconds, WindowFunction w);

struct SpectrumPeak {
    double hz;
    double dbv;
};

// Strongest bin above DC (bins 1..N/2), with its frequency refined by
// parabolic interpolation of the dB levels over the three bins around it
// (by at most half a bin); dbv is the level of that bin. nullopt for an
// empty spectrum or one with no bin above the floor.
std::optional<SpectrumPeak> strongestPeak(const Spectrum &s);

// What the spectrum of a sweep with this sample rate and generator frequency
// must say about aliases (the instrument has no anti-alias filter, so every
// component above fs/2 folds back below it): "generator above fs/2: every
// line may be an alias (no anti-alias filter)" when the generator lies above
// half the rate, else "no anti-alias filter: lines above fs/2 = 25.00 kHz
// fold back as aliases"; empty while the rate is unknown.
QString aliasNote(std::optional<double> sampleRateHz, std::optional<double> generatorHz);

// "frequency_hz,dbv" header then one row per bin; '.' decimal point; plain
// notation; every line ends with '\n'.
QByteArray spectrumCsv(const Spectrum &s);

} // namespace analysis
