#include "analysis/FrequencyDomain.h"

#include "analysis/MeasurementSet.h"
#include "analysis/NumberText.h"

#include <kiss_fft.h>
#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace analysis {

namespace {

constexpr int kMinSamples = 4;
constexpr double kFloorVolts = 1e-10;   // kSpectrumFloorDbv as RMS volts
constexpr double kFftResolution = 1e-6; // single precision: 120 dB under the strongest bin

// Five-term flat top: its main lobe is flat to within 0.02 dB over a bin.
constexpr std::array<double, 5> kFlatTopTerms{0.21557895, 0.41663158, 0.277263158, 0.083578947,
                                              0.006947368};

// The periodic window of n points (the n-point period of the function, whose
// DFT is exactly its few cosine terms).
std::vector<double> windowCoefficients(WindowFunction w, int n)
{
    std::vector<double> c(std::size_t(n), 1.0);
    const double step = 2.0 * std::numbers::pi / n;
    for (int i = 0; i < n; ++i) {
        switch (w) {
        case WindowFunction::Rectangular:
            break;
        case WindowFunction::Hann:
            c[std::size_t(i)] = 0.5 - 0.5 * std::cos(step * i);
            break;
        case WindowFunction::FlatTop: {
            double v = 0.0;
            for (std::size_t t = 0; t < kFlatTopTerms.size(); ++t) {
                const double sign = t % 2 == 0 ? 1.0 : -1.0;
                v += sign * kFlatTopTerms[t] * std::cos(step * double(t) * i);
            }
            c[std::size_t(i)] = v;
            break;
        }
        }
    }
    return c;
}

// A KissFFT plan for one sample count: the real transform for an even count,
// the complex one (with a zero imaginary part) for an odd count.
class FftPlan {
public:
    FftPlan() = default;
    FftPlan(const FftPlan &) = delete;
    FftPlan &operator=(const FftPlan &) = delete;
    ~FftPlan() { release(); }

    // Bins 0..n/2 of the DFT of in (n values). False when no plan could be made.
    bool transform(const std::vector<kiss_fft_scalar> &in, std::vector<kiss_fft_cpx> &out)
    {
        const int n = int(in.size());
        if (n != m_n && !prepare(n))
            return false;
        out.resize(std::size_t(n / 2 + 1));
        if (m_real) {
            kiss_fftr(m_real, in.data(), out.data());
            return true;
        }
        for (int i = 0; i < n; ++i)
            m_complexIn[std::size_t(i)] = {in[std::size_t(i)], 0};
        kiss_fft(m_complex, m_complexIn.data(), m_complexOut.data());
        std::copy_n(m_complexOut.begin(), out.size(), out.begin());
        return true;
    }

private:
    bool prepare(int n)
    {
        release();
        if (n % 2 == 0) {
            m_real = kiss_fftr_alloc(n, 0, nullptr, nullptr);
        } else {
            m_complex = kiss_fft_alloc(n, 0, nullptr, nullptr);
            m_complexIn.resize(std::size_t(n));
            m_complexOut.resize(std::size_t(n));
        }
        if (!m_real && !m_complex)
            return false;
        m_n = n;
        return true;
    }

    void release()
    {
        kiss_fftr_free(m_real);
        kiss_fft_free(m_complex);
        m_real = nullptr;
        m_complex = nullptr;
        m_n = 0;
    }

    int m_n = 0;
    kiss_fftr_cfg m_real = nullptr;
    kiss_fft_cfg m_complex = nullptr;
    std::vector<kiss_fft_cpx> m_complexIn, m_complexOut;
};

double toDbv(double rmsVolts, double floorVolts)
{
    return rmsVolts > floorVolts ? 20.0 * std::log10(rmsVolts) : kSpectrumFloorDbv;
}

// What one thread keeps between calls: a sweep's sample count rarely changes.
struct Workspace {
    FftPlan plan;
    WindowFunction window = WindowFunction::Rectangular;
    std::vector<double> coefficients;
    double coefficientSum = 0.0;
    std::vector<kiss_fft_scalar> in;
    std::vector<kiss_fft_cpx> out;

    // The windowed transform of volts - level (the window in use), as dBV per
    // bin 0..n/2 into dbv. False when no plan could be made.
    bool levels(std::span<const double> volts, double level, std::vector<double> &dbv)
    {
        const std::size_t n = volts.size();
        in.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            in[i] = kiss_fft_scalar((volts[i] - level) * coefficients[i]);
        if (!plan.transform(in, out))
            return false;
        // A sine of amplitude A at bin k gives |X[k]| = A * sum(w) / 2; DC and
        // the alternating bin of an even N are not split between two mirror bins.
        const std::size_t bins = out.size();
        std::vector<double> rms(bins);
        double strongest = 0.0;
        for (std::size_t k = 0; k < bins; ++k) {
            const double magnitude = std::hypot(double(out[k].r), double(out[k].i));
            const bool unsplit = k == 0 || (n % 2 == 0 && k == bins - 1);
            rms[k] = (unsplit ? 1.0 : std::numbers::sqrt2) * magnitude / coefficientSum;
            if (std::isfinite(rms[k]))
                strongest = std::max(strongest, rms[k]);
        }
        const double floorVolts = std::max(kFloorVolts, kFftResolution * strongest);
        dbv.resize(bins);
        for (std::size_t k = 0; k < bins; ++k)
            dbv[k] = std::isfinite(rms[k]) ? toDbv(rms[k], floorVolts) : kSpectrumFloorDbv;
        return true;
    }

    void useWindow(WindowFunction w, int n)
    {
        if (w == window && int(coefficients.size()) == n)
            return;
        window = w;
        coefficients = windowCoefficients(w, n);
        coefficientSum = 0.0;
        for (double c : coefficients)
            coefficientSum += c;
    }
};

} // namespace

QString windowFunctionName(WindowFunction w)
{
    switch (w) {
    case WindowFunction::Rectangular:
        return QStringLiteral("Rectangular");
    case WindowFunction::Hann:
        return QStringLiteral("Hann");
    case WindowFunction::FlatTop:
        return QStringLiteral("Flat top");
    }
    return {};
}

double Spectrum::nyquistHz() const { return dbv.empty() ? 0.0 : binHz * double(dbv.size() - 1); }

Spectrum computeSpectrum(std::span<const double> volts, double spacingSeconds, WindowFunction w)
{
    const int n = int(volts.size());
    if (n < kMinSamples || !std::isfinite(spacingSeconds) || !(spacingSeconds > 0.0))
        return {};
    if (!std::all_of(volts.begin(), volts.end(), [](double v) { return std::isfinite(v); }))
        return {};

    thread_local Workspace work;
    work.useWindow(w, n);
    // The window-weighted mean: the level bin 0 reads, and what is taken out
    // before the transform.
    double weighted = 0.0;
    for (int i = 0; i < n; ++i)
        weighted += volts[std::size_t(i)] * work.coefficients[std::size_t(i)];
    const double dc = weighted / work.coefficientSum;

    Spectrum s;
    s.window = w;
    s.binHz = 1.0 / (n * spacingSeconds);
    if (!std::isfinite(s.binHz))
        return {};
    if (!work.levels(volts, dc, s.dbv))
        return {};
    // The DC level itself, against the same floor as the other bins.
    const double strongest = std::pow(10.0, *std::max_element(s.dbv.begin(), s.dbv.end()) / 20.0);
    s.dbv.front() = toDbv(std::abs(dc), std::max(kFloorVolts, kFftResolution * strongest));
    return s;
}

Spectrum computeSpectrum(const QList<QPointF> &points, double spacingSeconds, WindowFunction w)
{
    std::vector<double> volts;
    volts.reserve(std::size_t(points.size()));
    for (const QPointF &p : points) {
        if (std::isfinite(p.y()))
            volts.push_back(p.y());
    }
    return computeSpectrum(volts, spacingSeconds, w);
}

std::optional<SpectrumPeak> strongestPeak(const Spectrum &s)
{
    const std::vector<double> &d = s.dbv;
    if (d.size() < 2)
        return std::nullopt;
    const std::size_t first = 1;
    if (first >= d.size())
        return std::nullopt;
    const std::size_t best =
        std::size_t(std::max_element(d.begin() + std::ptrdiff_t(first), d.end()) - d.begin());
    if (!(d[best] > kSpectrumFloorDbv))
        return std::nullopt;

    double offset = 0.0;
    if (best + 1 < d.size()) {
        const double before = d[best - 1];
        const double after = d[best + 1];
        const double curvature = before - 2.0 * d[best] + after;
        if (curvature < 0.0)
            offset = std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5);
    }
    return SpectrumPeak{(double(best) + offset) * s.binHz, d[best]};
}

QString aliasNote(std::optional<double> sampleRateHz, std::optional<double> generatorHz)
{
    if (!sampleRateHz || !(*sampleRateHz > 0.0) || !std::isfinite(*sampleRateHz))
        return {};
    const double half = *sampleRateHz / 2.0;
    if (generatorHz && *generatorHz > half)
        return QStringLiteral("generator above fs/2: every line may be an alias (no anti-alias "
                              "filter)");
    return QStringLiteral("no anti-alias filter: lines above fs/2 = %1 fold back as aliases")
        .arg(formatQuantity(Quantity::Frequency, half));
}

QByteArray spectrumCsv(const Spectrum &s)
{
    QByteArray out("frequency_hz,dbv\n");
    out.reserve(out.size() + qsizetype(s.dbv.size()) * 24);
    for (std::size_t k = 0; k < s.dbv.size(); ++k) {
        appendPlainNumber(out, double(k) * s.binHz);
        out.append(',');
        appendPlainNumber(out, s.dbv[k]);
        out.append('\n');
    }
    return out;
}

} // namespace analysis
