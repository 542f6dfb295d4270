#include "measure/Measurements.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

constexpr double kFlatPeakToPeakV = 0.2;
constexpr double kHysteresisFraction = 0.15; // of p-p, either side of mid
constexpr double kIrregularSpacings = 2.0;   // allowed jitter of a period, in point spacings
constexpr double kIrregularFraction = 0.10;  // and as a share of the period
constexpr double kLevelBandFraction = 0.25;  // of p-p, next to the max or the min
constexpr double kSquareShare = 0.80;        // of the points within those bands
constexpr double kDutySpacingsPerPeriod = 20.0;

const QString kUnknown = QStringLiteral("—");

struct Crossing {
    double x;
    bool rising;
};

// The point on the segment from a to b where the trace passes level.
// a and b lie on either side of level (or a on it), so b.y() != a.y().
double crossingX(const QPointF &a, const QPointF &b, double level)
{
    return a.x() + (level - a.y()) * (b.x() - a.x()) / (b.y() - a.y());
}

// Crossings of mid with hysteresis, alternating in direction. The first one
// comes only after the trace has been outside the band on the other side.
std::vector<Crossing> findCrossings(const std::vector<QPointF> &pts, double mid, double band)
{
    enum class Side { Unknown, Low, High };
    Side side = Side::Unknown;
    std::size_t lastOnSide = 0; // last point at or beyond mid on the current side
    std::vector<Crossing> crossings;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const double y = pts[i].y();
        if (side != Side::High && y > mid + band) {
            if (side == Side::Low)
                crossings.push_back({crossingX(pts[lastOnSide], pts[lastOnSide + 1], mid), true});
            side = Side::High;
            lastOnSide = i;
        } else if (side != Side::Low && y < mid - band) {
            if (side == Side::High)
                crossings.push_back({crossingX(pts[lastOnSide], pts[lastOnSide + 1], mid), false});
            side = Side::Low;
            lastOnSide = i;
        } else if ((side == Side::Low && y <= mid) || (side == Side::High && y >= mid)) {
            lastOnSide = i;
        }
    }
    return crossings;
}

std::vector<double> crossingTimes(const std::vector<Crossing> &crossings, bool rising)
{
    std::vector<double> times;
    for (const Crossing &c : crossings) {
        if (c.rising == rising)
            times.push_back(c.x);
    }
    return times;
}

double widestSpacing(const std::vector<QPointF> &pts)
{
    double widest = 0.0;
    for (std::size_t i = 1; i < pts.size(); ++i)
        widest = std::max(widest, std::abs(pts[i].x() - pts[i - 1].x()));
    return widest;
}

bool regular(const std::vector<double> &times, double period, double allowed)
{
    for (std::size_t i = 1; i < times.size(); ++i) {
        if (std::abs(times[i] - times[i - 1] - period) > allowed)
            return false;
    }
    return true;
}

bool squareish(const std::vector<QPointF> &pts, double maxV, double minV)
{
    const double band = kLevelBandFraction * (maxV - minV);
    std::size_t atLevels = 0;
    for (const QPointF &p : pts) {
        if (p.y() >= maxV - band || p.y() <= minV + band)
            ++atLevels;
    }
    return double(atLevels) >= kSquareShare * double(pts.size());
}

// Share of time above mid, in percent, from the first to the last crossing
// of one direction: the time spent after each crossing of that direction
// until the next crossing, which the alternation makes the opposite one.
double dutyOverWholePeriods(const std::vector<Crossing> &crossings, bool rising)
{
    std::size_t first = crossings.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < crossings.size(); ++i) {
        if (crossings[i].rising == rising) {
            first = std::min(first, i);
            last = i;
        }
    }
    double after = 0.0;
    for (std::size_t i = first; i < last; i += 2)
        after += crossings[i + 1].x - crossings[i].x;
    const double share = after / (crossings[last].x - crossings[first].x);
    return 100.0 * (rising ? share : 1.0 - share);
}

// value with `significant` significant digits; the digits are counted on the
// rounded value, so 9.9996 gives "10.00".
QString significantText(double value, int significant)
{
    const double rounded = QString::number(value, 'g', significant).toDouble();
    if (rounded == 0.0)
        return QString::number(0.0, 'f', significant - 1);
    const int magnitude = int(std::floor(std::log10(std::abs(rounded))));
    const int decimals = std::max(0, significant - 1 - magnitude);
    return QString::number(value, 'f', decimals);
}

// The rounded value reaches 1000 of the smaller unit: show it in the larger.
bool roundsToThousand(double value, int significant)
{
    return std::abs(QString::number(value, 'g', significant).toDouble()) >= 1000.0;
}

QString scaledText(double value, const QString &smallUnit, const QString &largeUnit)
{
    constexpr int kSignificant = 4;
    if (roundsToThousand(value, kSignificant))
        return significantText(value / 1000.0, kSignificant) + QLatin1Char(' ') + largeUnit;
    return significantText(value, kSignificant) + QLatin1Char(' ') + smallUnit;
}

QString line(const char *name, const QString &text)
{
    return QLatin1String(name) + QLatin1Char(' ') + text;
}

QString voltsText(const std::optional<double> &v)
{
    return v ? QString::number(*v, 'f', 2) + QStringLiteral(" V") : kUnknown;
}

} // namespace

SweepMeasurements measureSweep(const QList<QPointF> &points, sweeps::TimeUnit unit)
{
    std::vector<QPointF> pts;
    pts.reserve(std::size_t(points.size()));
    for (const QPointF &p : points) {
        if (std::isfinite(p.x()) && std::isfinite(p.y()))
            pts.push_back(p);
    }

    SweepMeasurements m;
    if (pts.empty())
        return m;

    double maxV = pts.front().y();
    double minV = maxV;
    double sum = 0.0;
    for (const QPointF &p : pts) {
        maxV = std::max(maxV, p.y());
        minV = std::min(minV, p.y());
        sum += p.y();
    }
    m.maxV = maxV;
    m.minV = minV;
    m.peakToPeakV = maxV - minV;
    m.meanV = sum / double(pts.size());

    const double span = maxV - minV;
    if (span < kFlatPeakToPeakV)
        return m;

    const double mid = (maxV + minV) / 2.0;
    const std::vector<Crossing> crossings = findCrossings(pts, mid, kHysteresisFraction * span);
    const std::vector<double> rises = crossingTimes(crossings, true);
    const std::vector<double> falls = crossingTimes(crossings, false);
    const std::size_t risePeriods = rises.empty() ? 0 : rises.size() - 1;
    const std::size_t fallPeriods = falls.empty() ? 0 : falls.size() - 1;
    if (risePeriods + fallPeriods == 0)
        return m;

    double covered = 0.0;
    if (risePeriods > 0)
        covered += rises.back() - rises.front();
    if (fallPeriods > 0)
        covered += falls.back() - falls.front();
    const double period = covered / double(risePeriods + fallPeriods);
    const double spacing = widestSpacing(pts);
    const double allowed = kIrregularSpacings * spacing + kIrregularFraction * period;
    if (!(period > 0.0) || !regular(rises, period, allowed) || !regular(falls, period, allowed))
        return m;

    m.periodInAxisUnit = period;
    m.frequencyHz = 1.0 / (period * sweeps::secondsPerUnit(unit));
    if (spacing > 0.0)
        m.spacingsPerPeriod = period / spacing;

    if (period < kDutySpacingsPerPeriod * spacing)
        m.dutyGap = DutyGap::FewSamples;
    else if (!squareish(pts, maxV, minV))
        m.dutyGap = DutyGap::NotSquare;
    else
        m.dutyPercent = dutyOverWholePeriods(crossings, risePeriods > 0);
    return m;
}

QString dutyText(double percent, std::optional<double> spacingsPerPeriod)
{
    if (!spacingsPerPeriod || !(*spacingsPerPeriod > 0.0) || *spacingsPerPeriod > 100.0)
        return QString::number(percent, 'f', 1) + QStringLiteral(" %");
    // Rounded, not up: a period measured a hair under 25 samples is still
    // 4 % a sample, not 5 %.
    const long oneSample = std::max(1L, std::lround(100.0 / *spacingsPerPeriod));
    return QString::number(percent, 'f', 0) + QStringLiteral(" % ±%1 %").arg(oneSample);
}

QStringList formatMeasurements(const SweepMeasurements &m)
{
    QString frequency = kUnknown;
    QString period = kUnknown;
    if (m.frequencyHz && *m.frequencyHz > 0.0) {
        frequency = scaledText(*m.frequencyHz, QStringLiteral("Hz"), QStringLiteral("kHz"));
        period = scaledText(1e6 / *m.frequencyHz, QStringLiteral("μs"), QStringLiteral("ms"));
    }
    QString duty = kUnknown;
    if (m.dutyPercent)
        duty = dutyText(*m.dutyPercent, m.spacingsPerPeriod);
    else if (m.dutyGap == DutyGap::FewSamples)
        duty += QStringLiteral(" (few samples)");
    else if (m.dutyGap == DutyGap::NotSquare)
        duty += QStringLiteral(" (not square)");
    return {
        line("f", frequency),
        line("T", period),
        line("duty", duty),
        line("max", voltsText(m.maxV)),
        line("min", voltsText(m.minV)),
        line("p-p", voltsText(m.peakToPeakV)),
        line("mean", voltsText(m.meanV)),
    };
}

QStringList formatMeasurements(const SweepMeasurements &m, const SamplingContext &sampling)
{
    QStringList lines = formatMeasurements(m);
    const std::optional<double> rate = sampling.sampleRateHz;
    if (!rate || !(*rate > 0.0))
        return lines;
    if (sampling.generatorHz && *sampling.generatorHz > *rate / 2.0) {
        lines[0] = line("f", kUnknown + QStringLiteral(" (generator above fs/2)"));
        lines[1] = line("T", kUnknown);
        lines[2] = line("duty", kUnknown);
    } else if (m.frequencyHz && *m.frequencyHz > 0.0
               && *rate / *m.frequencyHz < kMinSamplesPerPeriod) {
        lines[0] += QStringLiteral(" (few samples)");
    }
    lines.append(line("fs", scaledText(*rate, QStringLiteral("Hz"), QStringLiteral("kHz"))));
    return lines;
}
