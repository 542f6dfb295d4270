#include "response/ResponseCurve.h"

#include <algorithm>
#include <cmath>

namespace response {

namespace {

struct Usable {
    double logF;
    double gainDb;
    double uncertaintyDb;
};

std::vector<Usable> usable(const std::vector<ResponsePoint> &points)
{
    std::vector<Usable> out;
    for (const ResponsePoint &p : points) {
        if (!p.gainDb || !p.uncertaintyDb || p.has(kUpperBound) || p.has(kNoSweep) || p.has(kClipped)
            || p.setFrequencyHz <= 0)
            continue;
        out.push_back({std::log10(static_cast<double>(p.setFrequencyHz)), *p.gainDb, *p.uncertaintyDb});
    }
    std::sort(out.begin(), out.end(), [](const Usable &a, const Usable &b) { return a.logF < b.logF; });
    return out;
}

std::optional<Slope> fitSlope(const std::vector<Usable> &u, double fromLog, double toLog)
{
    double sw = 0, sx = 0, sy = 0;
    int n = 0;
    double first = 0, last = 0;
    for (const Usable &p : u) {
        if (p.logF < fromLog || p.logF > toLog)
            continue;
        const double w = 1 / std::pow(std::max(p.uncertaintyDb, 0.01), 2);
        sw += w;
        sx += w * p.logF;
        sy += w * p.gainDb;
        first = n == 0 ? p.logF : first;
        last = p.logF;
        ++n;
    }
    if (n < kSlopeMinPoints || last - first < kSlopeMinDecades)
        return std::nullopt;
    const double mx = sx / sw;
    const double my = sy / sw;
    double sxx = 0, sxy = 0;
    for (const Usable &p : u) {
        if (p.logF < fromLog || p.logF > toLog)
            continue;
        const double w = 1 / std::pow(std::max(p.uncertaintyDb, 0.01), 2);
        sxx += w * (p.logF - mx) * (p.logF - mx);
        sxy += w * (p.logF - mx) * (p.gainDb - my);
    }
    const double slope = sxy / sxx;
    double chi = 0;
    for (const Usable &p : u) {
        if (p.logF < fromLog || p.logF > toLog)
            continue;
        const double w = 1 / std::pow(std::max(p.uncertaintyDb, 0.01), 2);
        const double r = p.gainDb - (my + slope * (p.logF - mx));
        chi += w * r * r;
    }
    return Slope{std::pow(10.0, first), std::pow(10.0, last), slope, std::sqrt(chi / (n - 2) / sxx), n};
}

} // namespace

std::optional<double> passbandMaxDb(const std::vector<ResponsePoint> &points)
{
    const std::vector<Usable> u = usable(points);
    if (u.empty())
        return std::nullopt;
    return std::max_element(u.begin(), u.end(), [](const Usable &a, const Usable &b) {
               return a.gainDb < b.gainDb;
           })->gainDb;
}

std::vector<Corner> corners(const std::vector<ResponsePoint> &points)
{
    std::vector<Corner> out;
    const std::optional<double> top = passbandMaxDb(points);
    if (!top)
        return out;
    const double level = *top - kCornerDropDb;
    const std::vector<Usable> u = usable(points);
    for (std::size_t i = 0; i + 1 < u.size(); ++i) {
        const double a = u[i].gainDb - level;
        const double b = u[i + 1].gainDb - level;
        // A point exactly on the level belongs to the pair it leaves.
        if (a == 0 || (a > 0) == (b > 0) || b == 0)
            continue;
        const double t = a / (a - b);
        out.push_back({std::pow(10.0, u[i].logF + t * (u[i + 1].logF - u[i].logF)), a > 0});
    }
    return out;
}

std::optional<Peak> peak(const std::vector<ResponsePoint> &points)
{
    const std::vector<Usable> u = usable(points);
    if (u.empty())
        return std::nullopt;
    const auto top = std::max_element(u.begin(), u.end(), [](const Usable &a, const Usable &b) {
        return a.gainDb < b.gainDb;
    });
    if (top == u.begin() || top + 1 == u.end())
        return Peak{std::pow(10.0, top->logF), top->gainDb};
    const Usable &l = *(top - 1);
    const Usable &c = *top;
    const Usable &r = *(top + 1);
    // The parabola through the three points, in log f.
    const double d1 = (c.gainDb - l.gainDb) / (c.logF - l.logF);
    const double d2 = (r.gainDb - c.gainDb) / (r.logF - c.logF);
    const double curvature = (d2 - d1) / (r.logF - l.logF);
    if (!(curvature < 0))
        return Peak{std::pow(10.0, c.logF), c.gainDb};
    const double slopeAtC = d1 + curvature * (c.logF - l.logF);
    const double x = std::clamp(c.logF - slopeAtC / (2 * curvature), l.logF, r.logF);
    const double g = c.gainDb + slopeAtC * (x - c.logF) + curvature * (x - c.logF) * (x - c.logF);
    return Peak{std::pow(10.0, x), g};
}

std::optional<double> qualityFactor(const std::vector<ResponsePoint> &points)
{
    const std::optional<Peak> top = peak(points);
    if (!top)
        return std::nullopt;
    std::optional<double> below;
    std::optional<double> above;
    for (const Corner &c : corners(points)) {
        if (!c.falling && c.frequencyHz < top->frequencyHz)
            below = c.frequencyHz;
        if (c.falling && c.frequencyHz > top->frequencyHz && !above)
            above = c.frequencyHz;
    }
    if (!below || !above)
        return std::nullopt;
    return top->frequencyHz / (*above - *below);
}

std::vector<Slope> slopes(const std::vector<ResponsePoint> &points)
{
    std::vector<Slope> out;
    const std::vector<Usable> u = usable(points);
    const std::vector<Corner> cs = corners(points);
    const double startLog = std::log10(kSlopeStartFactor);
    for (std::size_t i = 0; i < cs.size(); ++i) {
        const double at = std::log10(cs[i].frequencyHz);
        std::optional<Slope> s;
        if (cs[i].falling) {
            const double end = i + 1 < cs.size() ? std::log10(cs[i + 1].frequencyHz) : 1e9;
            s = fitSlope(u, at + startLog, end);
        } else {
            const double begin = i > 0 ? std::log10(cs[i - 1].frequencyHz) : -1e9;
            s = fitSlope(u, begin, at - startLog);
        }
        if (s)
            out.push_back(*s);
    }
    std::sort(out.begin(), out.end(), [](const Slope &a, const Slope &b) { return a.fromHz < b.fromHz; });
    return out;
}

} // namespace response
