/*
 * Derives a curve's features from its measured points and picks the frequency worth measuring
 * next. Directly or through one another, the functions start from usable(), which filters the
 * points and sorts them by log f, so the caller's order does not matter. The results build up: the
 * largest gain sets the level, corners() finds where the curve crosses it, band() sets the peak
 * against the corners around it, and slopes() fits the stretches beside them. nextRefinement()
 * reads the same results, so it can be called again once the point it asked for is added.
 * Everything is computed anew at each call.
 */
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
    // Neighbours in this list are neighbours in frequency, which the code below relies on. It
    // divides by differences of logF, so the set frequencies have to be distinct, as
    // parseResponseCsv makes sure for a file.
    std::sort(out.begin(), out.end(), [](const Usable &a, const Usable &b) { return a.logF < b.logF; });
    return out;
}

// Weighted least-squares line over the points from fromLog to toLog, both included: the weighted
// means first, then the slope about them, then the residuals. The three loops must choose and
// weight the points alike.
std::optional<Slope> fitSlope(const std::vector<Usable> &u, double fromLog, double toLog)
{
    double sw = 0, sx = 0, sy = 0;
    int n = 0;
    double first = 0, last = 0;
    for (const Usable &p : u) {
        if (p.logF < fromLog || p.logF > toLog)
            continue;
        // The floor of 0.01 dB keeps an uncertainty of 0 from dividing by zero: 0.1 dB weighs 100,
        // and anything from 0.01 dB down weighs 10000.
        const double w = 1 / std::pow(std::max(p.uncertaintyDb, 0.01), 2);
        sw += w;
        sx += w * p.logF;
        sy += w * p.gainDb;
        first = n == 0 ? p.logF : first;
        last = p.logF;
        ++n;
    }
    // 0.3 decades is about a factor of 2, so 3000 to 6000 Hz (0.301) just passes. The two limits
    // also keep n - 2 and sxx above zero for the divisions below.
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
    // The standard error comes from the scatter about the line; the stated uncertainties only
    // weight it, so points exactly on a line give 0.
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

namespace {

// The crossings of the level between neighbouring points from..to (indices
// in u), as one corner: interpolated in each pair that crosses, a point on
// the level taken as it is, several such averaged in log f.
Corner cornerIn(const std::vector<Usable> &u, std::size_t from, std::size_t to, double level,
                bool falling)
{
    double sumLog = 0;
    int crossings = 0;
    std::size_t lo = to;
    std::size_t hi = from;
    for (std::size_t k = from; k < to; ++k) {
        const double a = u[k].gainDb - level;
        const double b = u[k + 1].gainDb - level;
        // A point on the level is counted in the pair that arrives at it; the pair that leaves it
        // has a == 0 and ends in continue, so it counts once.
        if (b == 0 && a != 0) {
            sumLog += u[k + 1].logF;
            lo = std::min(lo, k + 1);
            hi = std::max(hi, k + 1);
        } else if ((a > 0 && b < 0) || (a < 0 && b > 0)) {
            // With a = 1 and b = -3, t is 0.25: between 1000 and 2000 Hz that is 1000 * 2^0.25,
            // about 1189 Hz.
            const double t = a / (a - b);
            sumLog += u[k].logF + t * (u[k + 1].logF - u[k].logF);
            lo = std::min(lo, k);
            hi = std::max(hi, k + 1);
        } else {
            continue;
        }
        ++crossings;
    }
    // corners() passes two points on opposite sides of the level, so there is at least one
    // crossing to divide by.
    Corner c{std::pow(10.0, sumLog / crossings), falling};
    c.lowHz = std::pow(10.0, u[lo].logF);
    c.highHz = std::pow(10.0, u[hi].logF);
    // The gains' doubt as a doubt in frequency, at the slope across the
    // stretch between the points clear of the level.
    const double slopePerDecade =
        std::abs((u[to].gainDb - u[from].gainDb) / (u[to].logF - u[from].logF));
    const double gainDoubt = std::max(u[lo].uncertaintyDb, u[hi].uncertaintyDb);
    // A doubt of 0.1 dB on a slope of 20 dB per decade gives 10^0.005 - 1, about 1.2 %. The
    // shallower the slope, the less certain the corner.
    const double fromGains =
        slopePerDecade > 0 ? std::pow(10.0, gainDoubt / slopePerDecade) - 1 : 1.0;
    const double span = c.highHz / c.lowHz - 1;
    c.relativeUncertainty = std::hypot(span / 2, fromGains);
    c.located = span <= kCornerSpan
        || std::abs(u[hi].gainDb - u[lo].gainDb) <= u[lo].uncertaintyDb + u[hi].uncertaintyDb;
    return c;
}

} // namespace

bool stillRisingAtAnEnd(const std::vector<ResponsePoint> &points)
{
    const std::vector<Usable> u = usable(points);
    if (u.size() < 2)
        return false;
    const auto top = std::max_element(u.begin(), u.end(), [](const Usable &a, const Usable &b) {
        return a.gainDb < b.gainDb;
    });
    if (top != u.begin() && top + 1 != u.end())
        return false;
    const Usable &next = top == u.begin() ? *(top + 1) : *(top - 1);
    return top->gainDb - next.gainDb > kEndRiseDb + top->uncertaintyDb + next.uncertaintyDb;
}

std::vector<Corner> corners(const std::vector<ResponsePoint> &points)
{
    std::vector<Corner> out;
    const std::optional<double> top = passbandMaxDb(points);
    if (!top || stillRisingAtAnEnd(points))
        return out;
    const double level = *top - kCornerDropDb;
    const std::vector<Usable> u = usable(points);
    // Which side of the level the last point clear of it lay on, and where.
    int side = 0;
    std::size_t clear = 0;
    for (std::size_t j = 0; j < u.size(); ++j) {
        const double d = u[j].gainDb - level;
        // 0 means too close to the level to tell. With level -3, uncertainties of 0.1 and gains 0,
        // -2.95, -3.05, -10 the sides are 1, 0, 0, -1: one corner, for which cornerIn gets the
        // whole stretch.
        const int s = d > u[j].uncertaintyDb ? 1 : d < -u[j].uncertaintyDb ? -1 : 0;
        if (s == 0)
            continue;
        if (side != 0 && s != side)
            out.push_back(cornerIn(u, clear, j, level, side > 0));
        side = s;
        clear = j;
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
    const Usable &l = top == u.begin() ? *top : *(top - 1);
    const Usable &c = *top;
    const Usable &r = top + 1 == u.end() ? *top : *(top + 1);
    Peak out{std::pow(10.0, c.logF), c.gainDb, std::pow(10.0, l.logF), std::pow(10.0, r.logF)};
    const double span = out.highHz / out.lowHz - 1;
    out.relativeUncertainty = span / 2;
    // A top whose neighbours are as high within their doubt cannot be told
    // apart from them by more points.
    const bool flat = c.gainDb - l.gainDb <= c.uncertaintyDb + l.uncertaintyDb
        && c.gainDb - r.gainDb <= c.uncertaintyDb + r.uncertaintyDb;
    out.located = span <= 2 * kPeakSpan || flat;
    // At an end of the list the top stands in for its missing neighbour, so equal addresses mean
    // there are not three points for a parabola.
    if (&l == &c || &r == &c)
        return out;
    // The parabola through the three points, in log f.
    const double d1 = (c.gainDb - l.gainDb) / (c.logF - l.logF);
    const double d2 = (r.gainDb - c.gainDb) / (r.logF - c.logF);
    const double curvature = (d2 - d1) / (r.logF - l.logF);
    if (!(curvature < 0))
        return out;
    const double slopeAtC = d1 + curvature * (c.logF - l.logF);
    // For log f 3, 3.1, 3.2 and gains -1, 0, -0.5: d1 = 10, d2 = -5, curvature = -75 and slopeAtC
    // = 2.5, so x is about 3.117 (1308 Hz) and the gain about 0.02 dB. corners() takes its level
    // from the measured maximum, not from this one.
    const double x = std::clamp(c.logF - slopeAtC / (2 * curvature), l.logF, r.logF);
    out.frequencyHz = std::pow(10.0, x);
    out.gainDb = c.gainDb + slopeAtC * (x - c.logF) + curvature * (x - c.logF) * (x - c.logF);
    return out;
}

std::optional<Band> band(const std::vector<ResponsePoint> &points)
{
    const std::optional<Peak> top = peak(points);
    if (!top)
        return std::nullopt;
    std::optional<Corner> below;
    std::optional<Corner> above;
    for (const Corner &c : corners(points)) {
        // Corners come in rising frequency, so overwriting keeps the last rising one below the
        // peak, while !above keeps the first falling one above it: the pair nearest the peak.
        if (!c.falling && c.frequencyHz < top->frequencyHz)
            below = c;
        if (c.falling && c.frequencyHz > top->frequencyHz && !above)
            above = c;
    }
    if (!below || !above)
        return std::nullopt;
    const double width = above->frequencyHz - below->frequencyHz;
    const double widthDoubt = std::hypot(above->relativeUncertainty * above->frequencyHz,
                                         below->relativeUncertainty * below->frequencyHz);
    // Peak 1000 Hz, corners 900 and 1100 Hz: q is 5. At 1 % on each corner the doubts are 9 and 11
    // Hz, together about 14 Hz or 7 % of the width.
    return Band{top->frequencyHz / width, std::hypot(widthDoubt / width, top->relativeUncertainty),
                below->located && above->located && top->located};
}

std::optional<double> qualityFactor(const std::vector<ResponsePoint> &points)
{
    const std::optional<Band> b = band(points);
    return b ? std::optional<double>(b->q) : std::nullopt;
}

namespace {

// A whole-hertz frequency strictly between lo and hi, near `at`, that no
// point has; nullopt when there is none.
std::optional<std::int32_t> freeBetween(double at, double lo, double hi,
                                        const std::vector<ResponsePoint> &points)
{
    // Looks at all points, also those usable() leaves out, so a frequency that gave a clipped or
    // failed measurement is not proposed again.
    const auto taken = [&](std::int32_t f) {
        return std::any_of(points.begin(), points.end(),
                           [f](const ResponsePoint &p) { return p.setFrequencyHz == f; });
    };
    const auto first = static_cast<std::int32_t>(std::floor(lo)) + 1;
    const auto last = static_cast<std::int32_t>(std::ceil(hi)) - 1;
    if (first > last)
        return std::nullopt;
    const auto f = std::clamp(static_cast<std::int32_t>(std::lround(at)), first, last);
    if (!taken(f))
        return f;
    for (std::int32_t d = 1; f - d >= first || f + d <= last; ++d) {
        if (f + d <= last && !taken(f + d))
            return f + d;
        if (f - d >= first && !taken(f - d))
            return f - d;
    }
    return std::nullopt;
}

// Where to measure inside lo..hi to close in on an estimate there: at the
// estimate, or, where a point already lies about as near it as the span
// asked for, a span from that point on the estimate's side, so that the
// next pair around it is that close.
double closingIn(double estimate, double lo, double hi, double span, double anchor)
{
    const double step = std::log(1 + span);
    if (std::abs(std::log(estimate / anchor)) >= step / 2)
        return estimate;
    // An estimate right on the anchor favours the wider side. With anchor 1000, estimate 1001 and
    // span 0.005 the result is 1005, and the pair 1000 and 1005 then encloses the estimate.
    const bool up = estimate > anchor ? true : estimate < anchor ? false : hi / anchor > anchor / lo;
    return up ? anchor * (1 + span) : anchor / (1 + span);
}

} // namespace

std::optional<std::int32_t> nextRefinement(const std::vector<ResponsePoint> &points,
                                           std::int32_t fromHz, std::int32_t toHz)
{
    const auto within = [&](double at, double lo, double hi) {
        // Widened by 1 because freeBetween leaves out its ends: fromHz and toHz themselves may be
        // measured.
        return freeBetween(at, std::max(lo, double(fromHz) - 1), std::min(hi, double(toHz) + 1),
                           points);
    };
    // The peak of a band first: the corners' level hangs on its height.
    const std::optional<Peak> top = peak(points);
    if (top && !top->located && band(points)) {
        const std::vector<Usable> u = usable(points);
        const auto highest = std::max_element(
            u.begin(), u.end(), [](const Usable &a, const Usable &b) { return a.gainDb < b.gainDb; });
        const double c = std::log(std::pow(10.0, highest->logF));
        const double l = std::log(top->lowHz);
        const double r = std::log(top->highHz);
        const double v = std::log(top->frequencyHz);
        // At the parabola's vertex where it lies well inside either side;
        // else halfway across the wider side, so the bracket always shrinks.
        const double clear = std::log(1 + kPeakSpan) / 2;
        const bool inside = (v - l > clear && c - v > clear) || (v - c > clear && r - v > clear);
        // Halfway is in log f: for 1000, 1100 and 1300 Hz the upper side is wider and gives
        // sqrt(1100 * 1300), about 1196 Hz.
        const double at = inside ? v : (c - l > r - c ? (l + c) / 2 : (c + r) / 2);
        if (const std::optional<std::int32_t> f = within(std::exp(at), top->lowHz, top->highHz))
            return f;
    }
    for (const Corner &c : corners(points)) {
        if (c.located)
            continue;
        const double nearer =
            std::log(c.frequencyHz / c.lowHz) < std::log(c.highHz / c.frequencyHz) ? c.lowHz
                                                                                   : c.highHz;
        const double at = closingIn(c.frequencyHz, c.lowHz, c.highHz, kCornerSpan, nearer);
        // Without a free whole hertz here the next corner gets its turn, so one exhausted interval
        // does not block the others.
        if (const std::optional<std::int32_t> f = within(at, c.lowHz, c.highHz))
            return f;
    }
    return std::nullopt;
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
            // As a logarithm 1e9 lies beyond all frequencies, so the last stretch is open. Corners
            // at 1000 and 20000 Hz give a fit from 3000 to 20000 Hz; a next corner closer than the
            // factor leaves no points and no slope.
            const double end = i + 1 < cs.size() ? std::log10(cs[i + 1].frequencyHz) : 1e9;
            s = fitSlope(u, at + startLog, end);
        } else {
            const double begin = i > 0 ? std::log10(cs[i - 1].frequencyHz) : -1e9;
            s = fitSlope(u, begin, at - startLog);
        }
        if (s)
            out.push_back(*s);
    }
    // Corner order is not slope order: a falling corner at 1 kHz and a rising one at 100 kHz are
    // fitted over 3 to 100 kHz and 1 to 33 kHz, so the second can start lower.
    std::sort(out.begin(), out.end(), [](const Slope &a, const Slope &b) { return a.fromHz < b.fromHz; });
    return out;
}

} // namespace response
