/*
 * Plots how one measured quantity develops over time, with the mean of each trend point as a line
 * and the spread of merged sweeps as vertical bars behind it. setTrend does the work: it scans the
 * values, chooses the time unit and SI prefix, rebuilds the scaled points and sets the ranges.
 * paintData only maps the result to pixels, or writes the note when there is nothing to plot. A
 * view that shows the full range keeps following the trend; a zoomed one stays put until the axes
 * change.
 */
#include "plot/TrendPlot.h"

#include "plot/paint/TraceDrawing.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QColor kTrendColour(0, 0, 255);
const QColor kBandColour(160, 170, 255);

// The time axis's unit for a trend of this span: seconds up to two minutes,
// minutes up to two hours, hours beyond.
double secondsPerUnitFor(double spanSeconds)
{
    if (spanSeconds < 120)
        return 1;
    if (spanSeconds < 7200)
        return 60;
    return 3600;
}

QString timeCaption(double secondsPerUnit)
{
    if (secondsPerUnit == 1)
        return QStringLiteral("time (s)");
    if (secondsPerUnit == 60)
        return QStringLiteral("time (min)");
    return QStringLiteral("time (h)");
}

// The SI prefix for values up to `largest` in size: the factor they are
// divided by and its letter. A percentage takes none.
std::pair<double, QString> prefixFor(double largest, const QString &unit)
{
    if (unit == QStringLiteral("%") || !(largest > 0) || !std::isfinite(largest))
        return {1, QString()};
    static const char16_t *const kPrefixes[] = {u"n", u"μ", u"m", u"", u"k", u"M", u"G"};
    // Each step is a factor of 1000: a largest value of 0.02 has log10 of about −1.7, giving step
    // −1, prefix m and a number of 20. Sizes beyond the table use its first or last entry, and
    // step + 3 is the index.
    const int step = std::clamp(int(std::floor(std::log10(largest) / 3)), -3, 3);
    return {std::pow(10.0, 3 * step), QString::fromUtf16(kPrefixes[step + 3])};
}

} // namespace

TrendPlot::TrendPlot(QWidget *parent)
    : ZoomPlot(parent)
{
    // An empty trend gives the plot its first note and ranges through the same path as later ones.
    setTrend(analysis::MeasurementTrend(), m_quantity);
}

void TrendPlot::setTrend(const analysis::MeasurementTrend &trend, analysis::Quantity quantity)
{
    const std::vector<analysis::MeasurementTrend::Point> &points = trend.points();
    const double span = points.empty() ? 0 : points.back().lastSeconds;
    double largest = 0;
    // The inverted start means that hi >= lo holds only once a value was found, which the note and
    // the range below test.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (const analysis::MeasurementTrend::Point &p : points) {
        if (const auto least = p.least(quantity)) {
            lo = std::min(lo, *least);
            hi = std::max(hi, *p.greatest(quantity));
            largest = std::max({largest, std::abs(*least), std::abs(*p.greatest(quantity))});
        }
    }
    const QString unit = analysis::quantityUnit(quantity);
    const auto [scale, prefix] = prefixFor(largest, unit);
    const double perUnit = secondsPerUnitFor(span);

    // This must be asked before setFullRanges replaces the ranges that the view is compared with.
    const bool following = viewX() == fullX() && viewY() == fullY();
    // Compared before the members are overwritten. The view is held in axis units, so after a
    // change of unit or quantity its old numbers would mean something else.
    const bool newAxes =
        quantity != m_quantity || perUnit != m_secondsPerUnit || scale != m_valueScale;
    m_quantity = quantity;
    m_secondsPerUnit = perUnit;
    m_valueScale = scale;

    m_means.resize(0);
    m_bands.resize(0);
    m_means.reserve(qsizetype(points.size()));
    const bool merged = trend.sweepsPerPoint() > 1;
    for (const analysis::MeasurementTrend::Point &p : points) {
        const double x = p.seconds() / perUnit;
        const std::optional<double> mean = p.mean(quantity);
        // A point where the quantity has no mean keeps its place in time as NaN, so there is one
        // entry per trend point.
        m_means.append(QPointF(x, mean ? *mean / scale : std::nan("")));
        // A point from a single sweep has no spread to show.
        if (merged && mean && p.sweeps > 1)
            m_bands.append(QLineF(x, *p.least(quantity) / scale, x, *p.greatest(quantity) / scale));
    }
    m_note = points.empty() ? QStringLiteral("No sweeps yet: the trend grows with every sweep")
             : !(hi >= lo)
                 ? QStringLiteral("No %1 measured yet").arg(analysis::quantityName(quantity))
                 : QString();

    if (newAxes)
        setCaptions(timeCaption(perUnit),
                    QStringLiteral("%1 (%2%3)").arg(analysis::quantityName(quantity), prefix, unit));
    Range y{0, 1};
    if (hi >= lo) {
        // The margin is 5 % of the spread: values from 1 to 3 V show as 0.9 to 3.1. A flat trend
        // at 2 V takes 5 % of its size, 1.9 to 2.1, and one at zero a thousandth of the unit, so
        // the range is never empty.
        const double pad = hi > lo ? (hi - lo) * 0.05 : std::max(std::abs(hi) * 0.05, scale * 1e-3);
        y = {(lo - pad) / scale, (hi + pad) / scale};
    }
    // The lower limit gives the time axis a width while the span is still zero.
    setFullRanges({0, std::max(span / perUnit, 1e-3)}, y);
    if (following || newAxes)
        fit();
    update();
}

void TrendPlot::paintData(QPainter &p, const QRectF &plot)
{
    if (!m_note.isEmpty()) {
        p.setPen(palette().color(QPalette::Text));
        p.drawText(plot, Qt::AlignCenter, m_note);
        return;
    }
    QPen band(kBandColour, 1);
    band.setCosmetic(true);
    p.setPen(band);
    // The bars go first, so the line of means lies over them.
    for (const QLineF &l : m_bands)
        p.drawLine(toPixel(l.p1()), toPixel(l.p2()));
    p.setRenderHint(QPainter::Antialiasing, true);
    drawTrace(p, m_means, kTrendColour, 1, [this](QPointF d) { return toPixel(d); });
    // A lone point draws no line: a dot shows it.
    if (m_means.size() == 1 && std::isfinite(m_means.front().y())) {
        p.setBrush(kTrendColour);
        p.drawEllipse(toPixel(m_means.front()), 2.5, 2.5);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
}
