#include "response/ToneFit.h"

#include "response/ResponsePlan.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <numeric>

namespace response {

namespace {

// The terms fitted at one frequency: DC, the fundamental, and the odd
// harmonics listed (each a cosine and a sine column).
struct Model {
    std::vector<int> harmonics;
    bool aliasOnFundamental = false;
    int columns() const { return 3 + 2 * static_cast<int>(harmonics.size()); }
};

Model modelAt(double frequencyHz, double rateHz, int samples)
{
    Model model;
    const double guard = kTermGuardBins * rateHz / samples;
    std::vector<double> taken{frequencyHz};
    for (int k = 3; k <= kMaxHarmonic; k += 2) {
        const double alias = foldedFrequency(k * frequencyHz, rateHz);
        if (std::abs(alias - frequencyHz) < guard) {
            model.aliasOnFundamental = true;
            continue;
        }
        if (alias < guard || rateHz / 2 - alias < guard)
            continue;
        const bool clash = std::any_of(taken.begin(), taken.end(),
                                       [&](double t) { return std::abs(alias - t) < guard; });
        if (clash)
            continue;
        taken.push_back(alias);
        model.harmonics.push_back(k);
    }
    return model;
}

// The design matrix column by column (n values each), with times centred on
// the sweep's middle so that the DC and low-frequency columns stay well
// apart numerically.
std::vector<double> designColumns(const Model &model, double frequencyHz, double period, int n)
{
    const int p = model.columns();
    std::vector<double> x(static_cast<std::size_t>(p) * n);
    std::fill_n(x.begin(), n, 1.0);
    std::vector<int> multiples{1};
    multiples.insert(multiples.end(), model.harmonics.begin(), model.harmonics.end());
    const double centre = (n - 1) / 2.0;
    for (std::size_t term = 0; term < multiples.size(); ++term) {
        const double omega = 2 * std::numbers::pi * multiples[term] * frequencyHz * period;
        double *c = &x[(1 + 2 * term) * n];
        double *s = c + n;
        const std::complex<double> turn = std::polar(1.0, omega);
        std::complex<double> z;
        for (int i = 0; i < n; ++i) {
            // The rotation is re-seeded now and then so rounding never builds up.
            z = i % 32 == 0 ? std::polar(1.0, omega * (i - centre)) : z * turn;
            c[i] = z.real();
            s[i] = z.imag();
        }
    }
    return x;
}

// The normal equations' matrix, factored (Cholesky, lower, row-major).
struct Factored {
    int p = 0;
    std::vector<double> l;
    bool ok = false;

    std::vector<double> solve(std::vector<double> b) const
    {
        for (int i = 0; i < p; ++i) {
            for (int k = 0; k < i; ++k)
                b[i] -= l[i * p + k] * b[k];
            b[i] /= l[i * p + i];
        }
        for (int i = p - 1; i >= 0; --i) {
            for (int k = i + 1; k < p; ++k)
                b[i] -= l[k * p + i] * b[k];
            b[i] /= l[i * p + i];
        }
        return b;
    }
};

Factored factorNormal(const std::vector<double> &x, int p, int n)
{
    std::vector<double> m(static_cast<std::size_t>(p) * p);
    for (int a = 0; a < p; ++a) {
        for (int b = 0; b <= a; ++b) {
            const double dot = std::inner_product(&x[a * n], &x[a * n] + n, &x[b * n], 0.0);
            m[a * p + b] = dot;
        }
    }
    // A whisper of ridge keeps the equations well-posed where two columns
    // come near each other (a term just outside the guard, or next to half
    // the sample rate); it is far below any column's own weight.
    for (int a = 0; a < p; ++a)
        m[a * p + a] += 1e-9 * n;
    Factored f;
    f.p = p;
    f.l.assign(m.size(), 0.0);
    for (int i = 0; i < p; ++i) {
        for (int j = 0; j <= i; ++j) {
            double sum = m[i * p + j];
            for (int k = 0; k < j; ++k)
                sum -= f.l[i * p + k] * f.l[j * p + k];
            if (i == j) {
                if (!(sum > 0))
                    return f;
                f.l[i * p + i] = std::sqrt(sum);
            } else {
                f.l[i * p + j] = sum / f.l[j * p + j];
            }
        }
    }
    f.ok = true;
    return f;
}

struct SweepSolution {
    std::vector<double> beta;
    double rss = 0;
};

// Every sweep fitted at one frequency.
struct FitAt {
    bool ok = false;
    Model model;
    Factored normal;
    std::vector<SweepSolution> sweeps;
    double rss = 0;
    double fundamentalPower = 0; // the fundamental's a² + b², summed over the sweeps
};

FitAt fitAt(std::span<const std::vector<double>> centred, double frequencyHz, double period)
{
    const int n = sweeps::kSamples;
    FitAt fit;
    fit.model = modelAt(frequencyHz, 1.0 / period, n);
    const int p = fit.model.columns();
    const std::vector<double> x = designColumns(fit.model, frequencyHz, period, n);
    fit.normal = factorNormal(x, p, n);
    if (!fit.normal.ok)
        return fit;
    for (const std::vector<double> &y : centred) {
        std::vector<double> v(p);
        for (int a = 0; a < p; ++a)
            v[a] = std::inner_product(y.begin(), y.end(), &x[a * n], 0.0);
        SweepSolution s;
        s.beta = fit.normal.solve(v);
        double rss = 0;
        for (int i = 0; i < n; ++i) {
            double model = 0;
            for (int a = 0; a < p; ++a)
                model += s.beta[a] * x[a * n + i];
            rss += (y[i] - model) * (y[i] - model);
        }
        s.rss = rss;
        fit.rss += rss;
        fit.fundamentalPower += s.beta[1] * s.beta[1] + s.beta[2] * s.beta[2];
        fit.sweeps.push_back(std::move(s));
    }
    fit.ok = true;
    return fit;
}

// The wave's frequency within the search. The residual over the grid has
// its deepest dips where the strong terms fit, but near a quarter of the
// sample rate a frequency whose third harmonic folds onto the wave's own
// fundamental fits about as well, with the roles of the terms swapped: of
// the grid's dips that come within kRivalResidual of the deepest, the one
// with the strongest fundamental is taken (the false one holds only a
// harmonic there), then the least residual is sought around it. (The
// strongest fundamental alone is no guide either: a harmonic stronger than
// the fundamental, slightly misfitted, lends it power.)
double refineFrequency(std::span<const std::vector<double>> centred, double setHz, double period,
                       bool &atEdge)
{
    constexpr double kRivalResidual = 2.0;
    const double range = kSearchFraction * setHz;
    const double bin = 1.0 / (period * sweeps::kSamples);
    const int count = std::max(4, static_cast<int>(std::ceil(range / (0.25 * bin))));
    const double step = range / count;
    const double infinite = std::numeric_limits<double>::infinity();
    std::vector<double> rss;
    std::vector<double> power;
    for (int j = -count; j <= count; ++j) {
        const FitAt fit = fitAt(centred, setHz + j * step, period);
        rss.push_back(fit.ok ? fit.rss : infinite);
        power.push_back(fit.ok ? fit.fundamentalPower : 0.0);
    }
    const double deepest = *std::min_element(rss.begin(), rss.end());
    std::size_t chosen = static_cast<std::size_t>(std::min_element(rss.begin(), rss.end()) - rss.begin());
    for (std::size_t i = 0; i < rss.size(); ++i) {
        const bool dip = (i == 0 || rss[i] <= rss[i - 1]) && (i + 1 == rss.size() || rss[i] <= rss[i + 1]);
        if (dip && rss[i] <= kRivalResidual * deepest && power[i] > power[chosen])
            chosen = i;
    }
    const int best = static_cast<int>(chosen) - count;
    const auto costAt = [&](double f) {
        const FitAt fit = fitAt(centred, f, period);
        return fit.ok ? fit.rss : infinite;
    };
    double lo = setHz + std::max(best - 1, -count) * step;
    double hi = setHz + std::min(best + 1, count) * step;
    const double golden = (std::sqrt(5.0) - 1) / 2;
    double a = hi - golden * (hi - lo);
    double b = lo + golden * (hi - lo);
    double ca = costAt(a);
    double cb = costAt(b);
    for (int i = 0; i < 40 && hi - lo > 1e-9 * setHz; ++i) {
        if (ca < cb) {
            hi = b;
            b = a;
            cb = ca;
            a = hi - golden * (hi - lo);
            ca = costAt(a);
        } else {
            lo = a;
            a = b;
            ca = cb;
            b = lo + golden * (hi - lo);
            cb = costAt(b);
        }
    }
    const double f = (lo + hi) / 2;
    atEdge = std::abs(f - setHz) > range - step / 2;
    return f;
}

// Each sweep's fundamental and its standard error at one frequency.
std::vector<ToneFit> tones(const FitAt &fit, std::span<const std::vector<double>> centred,
                           std::span<const double> means)
{
    const int n = sweeps::kSamples;
    const int p = fit.model.columns();
    std::vector<double> e1(p, 0.0);
    std::vector<double> e2(p, 0.0);
    e1[1] = 1;
    e2[2] = 1;
    const std::vector<double> c1 = fit.normal.solve(e1);
    const std::vector<double> c2 = fit.normal.solve(e2);
    const double quantisation = kSampleStepVolts * kSampleStepVolts / 12;
    std::vector<ToneFit> out;
    for (std::size_t s = 0; s < centred.size(); ++s) {
        const SweepSolution &sol = fit.sweeps[s];
        const double variance = std::max(sol.rss / (n - p), quantisation);
        const double a = sol.beta[1];
        const double b = sol.beta[2];
        const double va = variance * c1[1];
        const double vb = variance * c2[2];
        const double cab = variance * c1[2];
        ToneFit t;
        t.amplitudeVolts = std::hypot(a, b);
        const double a2 = t.amplitudeVolts * t.amplitudeVolts;
        t.amplitudeStdErrorVolts = a2 > 0 ? std::sqrt(std::max(0.0, (a * a * va + b * b * vb + 2 * a * b * cab) / a2))
                                          : std::sqrt((va + vb) / 2);
        t.offsetVolts = means[s] + sol.beta[0];
        t.residualRmsVolts = std::sqrt(sol.rss / n);
        t.quantisationLimited = t.residualRmsVolts < kSampleStepVolts / 2;
        out.push_back(t);
    }
    return out;
}

void combine(PointMeasurement &m)
{
    const auto n = static_cast<double>(m.sweeps.size());
    double sum = 0;
    double propagated = 0;
    bool quantised = true;
    for (const ToneFit &t : m.sweeps) {
        sum += t.amplitudeVolts;
        propagated += t.amplitudeStdErrorVolts * t.amplitudeStdErrorVolts;
        quantised = quantised && t.quantisationLimited;
    }
    const double mean = sum / n;
    double error = std::sqrt(propagated) / n;
    if (m.sweeps.size() >= 2) {
        double scatter = 0;
        for (const ToneFit &t : m.sweeps)
            scatter += (t.amplitudeVolts - mean) * (t.amplitudeVolts - mean);
        error = std::max(error, std::sqrt(scatter / (n - 1) / n));
    }
    // Without noise to dither the samples, every reading is a step's
    // rounding away from the wave: that much doubt stays whatever the fit.
    if (quantised)
        error = std::hypot(error, kSampleStepVolts / std::sqrt(12.0));
    m.amplitudeVolts = mean;
    m.amplitudeStdErrorVolts = error;
    const double floor = quantised ? kSampleStepVolts / 2 : 0.0;
    m.upperBound = mean < kDetectionFactor * error || mean < floor;
    if (m.upperBound)
        m.amplitudeVolts = std::max(mean + kDetectionFactor * error, floor);
}

// The mean over the sweeps of each fitted harmonic's k × amplitude: the
// highest harmonic's (the nearest to those that fold back), and whether it
// is also the largest.
void harmonicLevel(const FitAt &fit, PointMeasurement &m)
{
    const auto &harmonics = fit.model.harmonics;
    double largest = 0;
    double highest = 0;
    for (std::size_t j = 0; j < harmonics.size(); ++j) {
        double sum = 0;
        for (const SweepSolution &s : fit.sweeps)
            sum += std::hypot(s.beta[3 + 2 * j], s.beta[4 + 2 * j]);
        highest = harmonics[j] * sum / static_cast<double>(fit.sweeps.size());
        largest = std::max(largest, highest);
    }
    m.harmonicLevelVolts = highest;
    m.harmonicsRising = !harmonics.empty() && highest >= largest;
}

// The magnitude of the fit's window response (500 samples) at a distance
// from the frequency fitted, 1 at none.
double windowResponse(double distanceHz, double rateHz)
{
    const double x = std::numbers::pi * distanceHz / rateHz;
    const double below = sweeps::kSamples * std::sin(x);
    return std::abs(below) < 1e-12 ? 1.0 : std::abs(std::sin(sweeps::kSamples * x) / below);
}

} // namespace

double harmonicLeakage(double frequencyHz, double samplePeriodSeconds)
{
    if (!(frequencyHz > 0) || !(samplePeriodSeconds > 0))
        return 0;
    const double rate = 1.0 / samplePeriodSeconds;
    const double guard = kTermGuardBins * rate / sweeps::kSamples;
    // Harmonics fold near the fundamental about every rate / f of them, each
    // time weaker; eight such turns, and never fewer than 200 harmonics.
    const int last = std::min(20001, std::max(200, static_cast<int>(8 * rate / frequencyHz) + 1));
    double sum = 0;
    for (int k = 3; k <= last; k += 2) {
        const double alias = foldedFrequency(k * frequencyHz, rate);
        if (k <= kMaxHarmonic && std::abs(alias - frequencyHz) >= guard)
            continue; // fitted, or left out far from the fundamental
        const double share = windowResponse(alias - frequencyHz, rate) / k;
        sum += share * share;
    }
    // Their phases against the fundamental's follow the generator's phase
    // at the sweep's first sample: they add as uncorrelated terms.
    return std::sqrt(sum);
}

PointMeasurement measureSamples(std::span<const std::vector<double>> sweepVolts,
                                double samplePeriodSeconds, double setFrequencyHz)
{
    PointMeasurement m;
    m.frequencyHz = setFrequencyHz;
    const bool shapes = !sweepVolts.empty()
        && std::all_of(sweepVolts.begin(), sweepVolts.end(), [](const std::vector<double> &v) {
               return v.size() == static_cast<std::size_t>(sweeps::kSamples)
                   && std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
           });
    if (!shapes || !(samplePeriodSeconds > 0) || !(setFrequencyHz > 0)
        || setFrequencyHz * (1 + kSearchFraction) >= 0.5 / samplePeriodSeconds)
        return m;

    std::vector<std::vector<double>> centred;
    std::vector<double> means;
    for (const std::vector<double> &v : sweepVolts) {
        const double mean = std::accumulate(v.begin(), v.end(), 0.0) / v.size();
        std::vector<double> c(v.size());
        std::transform(v.begin(), v.end(), c.begin(), [&](double x) { return x - mean; });
        centred.push_back(std::move(c));
        means.push_back(mean);
    }

    bool atEdge = false;
    const double refined = refineFrequency(centred, setFrequencyHz, samplePeriodSeconds, atEdge);
    FitAt fit = fitAt(centred, refined, samplePeriodSeconds);
    if (!fit.ok)
        return m;
    m.sweeps = tones(fit, centred, means);
    m.frequencyHz = refined;
    m.frequencyMeasured = true;
    m.frequencyAtEdge = atEdge;
    combine(m);
    if (m.upperBound) {
        // No wave to refine on: the search would only pick the strongest
        // noise near the set frequency. The bound is taken at the set one.
        fit = fitAt(centred, setFrequencyHz, samplePeriodSeconds);
        if (!fit.ok)
            return m;
        m.sweeps = tones(fit, centred, means);
        m.frequencyHz = setFrequencyHz;
        m.frequencyMeasured = false;
        m.frequencyAtEdge = false;
        combine(m);
    }
    m.aliasOnFundamental = fit.model.aliasOnFundamental;
    m.harmonicTerms = static_cast<int>(fit.model.harmonics.size());
    m.aliasLeakage = harmonicLeakage(m.frequencyHz, samplePeriodSeconds);
    harmonicLevel(fit, m);
    m.valid = true;
    return m;
}

PointMeasurement measureSweeps(std::span<const sweeps::Sweep> sweeps, double setFrequencyHz)
{
    if (sweeps.empty())
        return {};
    std::vector<std::vector<double>> volts;
    bool clipped = false;
    for (const sweeps::Sweep &s : sweeps) {
        std::vector<double> v(sweeps::kSamples);
        for (int i = 0; i < sweeps::kSamples; ++i)
            v[i] = s.volts(i);
        clipped = clipped
            || std::any_of(s.samples.begin(), s.samples.end(),
                           [](std::uint8_t b) { return b == 0 || b == 255; });
        volts.push_back(std::move(v));
    }
    PointMeasurement m =
        measureSamples(volts, sweeps.front().settings.samplePeriodSeconds(), setFrequencyHz);
    m.clipped = clipped;
    return m;
}

} // namespace response
