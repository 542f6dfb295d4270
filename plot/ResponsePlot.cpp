/*
 * Plots gain against a logarithmic frequency axis and lets the mouse zoom, pan and read it. The
 * setters copy their data, refit the dB range where gains changed and ask for a repaint;
 * paintEvent then draws from the members alone. The shown range m_fromHz to m_toHz changes through
 * setSpan, zoomAt, panBy and showWholeSpan, and xOf, yOf and frequencyAt translate between it and
 * pixels for painting and mouse alike. The marker is an index into the sorted points, so new
 * points discard it.
 */
#include "plot/ResponsePlot.h"

#include "response/CurveSummary.h"
#include "plot/paint/PlotColours.h"
#include "plot/paint/PlotTicks.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QColor kDecadeColour(150, 150, 150);
const QColor kPointColour(0, 90, 200);
const QColor kBoundColour(200, 110, 0);
const QColor kMissingColour(200, 0, 0);
const QColor kReferenceRunColour(150, 150, 150);
const QColor kCornerColour(0, 150, 60);
const QColor kCursorColour(120, 0, 160);
// The margins hold the axis texts: dB labels on the left, the gain caption above, frequency labels
// and their caption below.
constexpr double kLeftMargin = 52;
constexpr double kRightMargin = 16;
constexpr double kTopMargin = 22;
constexpr double kBottomMargin = 40;
constexpr double kDbStep = 10;
// Half the size in pixels of the cross for a missing point; the triangle of an upper bound is
// sized from it too.
constexpr double kMarker = 4;

// Where a point's gain lies when it has one.
bool drawable(const response::ResponsePoint &p) { return p.gainDb && std::isfinite(*p.gainDb); }

} // namespace

ResponsePlot::ResponsePlot(QWidget *parent)
    : QWidget(parent)
{
    // Without tracking, Qt sends move events only while a button is down, and the readout would
    // not follow a free pointer.
    setMouseTracking(true);
    setMinimumSize(420, 260);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

void ResponsePlot::setSpan(double fromHz, double toHz)
{
    // Both ends go through log10 and their distance is a divisor, so the span must be positive and
    // rising. The negated tests also turn away NaN, and a rejected span leaves the old one in
    // place.
    if (!(fromHz > 0) || !(toHz > fromHz))
        return;
    // A new span also drops the user's zoom, since the shown range is set to it.
    m_spanFromHz = m_fromHz = fromHz;
    m_spanToHz = m_toHz = toHz;
    update();
}

void ResponsePlot::zoomAt(double x, double factor)
{
    if (!(factor > 0))
        return;
    // The arithmetic is in decades, and each end's distance from the pointer shrinks by the
    // factor, so the frequency under the pointer stays put. A view of 10 Hz to 1 kHz zoomed by 2
    // about 100 Hz runs from 1 to 3 before and from 1.5 to 2.5 after, about 32 to 316 Hz.
    const double at = std::log10(frequencyAt(x));
    double lo = at - (at - std::log10(m_fromHz)) / factor;
    double hi = at + (std::log10(m_toHz) - at) / factor;
    const double minWidth = std::log10(1.01);
    if (hi - lo < minWidth) {
        lo = at - minWidth / 2;
        hi = at + minWidth / 2;
    }
    // Each end is limited by itself, so zooming out against one limit still widens the other side.
    lo = std::max(lo, std::log10(m_spanFromHz) - 1);
    hi = std::min(hi, std::log10(m_spanToHz) + 1);
    m_fromHz = std::pow(10.0, lo);
    m_toHz = std::pow(10.0, hi);
    update();
}

void ResponsePlot::panBy(double pixels)
{
    const double width = std::log10(m_toHz / m_fromHz);
    // A positive distance moves the curve right and so shows lower frequencies: 100 pixels on a
    // plot 400 wide that shows two decades shift the view by half a decade down.
    const double shift = -pixels / std::max(1.0, plotArea().width()) * width;
    // The limit applies to the lower end with the width taken off the upper limit, so a pan that
    // meets a limit stops there and does not squeeze the view.
    const double lo = std::clamp(std::log10(m_fromHz) + shift, std::log10(m_spanFromHz) - 1,
                                 std::log10(m_spanToHz) + 1 - width);
    m_fromHz = std::pow(10.0, lo);
    m_toHz = std::pow(10.0, lo + width);
    update();
}

void ResponsePlot::showWholeSpan()
{
    m_fromHz = m_spanFromHz;
    m_toHz = m_spanToHz;
    update();
}

void ResponsePlot::setMarkerAt(double x)
{
    m_marker.reset();
    double nearest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        // Distance is measured in pixels, hence in log frequency. Points without a gain can be
        // chosen too, since markerText has words for them. On a tie the point of lower frequency
        // wins, and with no points the marker stays unset.
        const double d = std::abs(xOf(m_points[i].setFrequencyHz) - x);
        if (d < nearest) {
            nearest = d;
            m_marker = static_cast<int>(i);
        }
    }
    update();
}

void ResponsePlot::clearMarker()
{
    m_marker.reset();
    update();
}

QString ResponsePlot::markerText() const
{
    if (!m_marker)
        return {};
    const response::ResponsePoint &pt = m_points[static_cast<std::size_t>(*m_marker)];
    QString text = QStringLiteral("marker %1: ").arg(response::frequencyText(pt.setFrequencyHz));
    // The order matters: a point without a gain has no number to print, and an upper bound is a
    // limit, so it is worded as one and gets no ± part.
    if (!pt.gainDb)
        text += QStringLiteral("not measured");
    else if (pt.has(response::kUpperBound))
        text += QStringLiteral("below %1 dB").arg(*pt.gainDb, 0, 'f', 2);
    else
        text += QStringLiteral("%1 ± %2 dB").arg(*pt.gainDb, 0, 'f', 2).arg(pt.uncertaintyDb.value_or(0), 0, 'f', 2);
    if (pt.measuredFrequencyHz)
        text += QStringLiteral(", measured at %1").arg(response::frequencyText(*pt.measuredFrequencyHz));
    const std::string words = response::flagWords(pt.flags);
    if (!words.empty())
        text += QStringLiteral(" (%1)").arg(QString::fromStdString(words));
    return text;
}

void ResponsePlot::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press only notes where it began; whether it is a click or a drag is settled by later moves
    // and read at the release.
    m_dragX = event->position().x();
    m_dragged = false;
}

void ResponsePlot::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends a second release after a double click. No press handler ran before it, so m_dragX
    // is empty and the double click's end does not place a marker again.
    if (event->button() != Qt::LeftButton || !m_dragX)
        return;
    if (!m_dragged)
        setMarkerAt(event->position().x());
    m_dragX.reset();
}

void ResponsePlot::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        showWholeSpan();
}

void ResponsePlot::wheelEvent(QWheelEvent *event)
{
    // A usual wheel notch is 120 units. The fraction is kept, so finer devices zoom in small
    // steps.
    const double notches = event->angleDelta().y() / 120.0;
    // Powers of one base make steps cancel: two notches in give 1.5625, and two out bring the view
    // back unless a limit was met.
    if (notches != 0)
        zoomAt(event->position().x(), std::pow(1.25, notches));
    event->accept();
}

void ResponsePlot::setPoints(const std::vector<response::ResponsePoint> &points)
{
    // The marker is an index, and after the new sort the same index could be another point.
    m_marker.reset();
    m_points = points;
    // gainAt and the curve in paintEvent both need rising frequencies. The stable sort keeps
    // repeated measurements at one frequency in the order they were given.
    std::stable_sort(m_points.begin(), m_points.end(),
                     [](const response::ResponsePoint &a, const response::ResponsePoint &b) {
                         return a.setFrequencyHz < b.setFrequencyHz;
                     });
    updateScale();
    update();
}

void ResponsePlot::setCorners(std::vector<double> frequenciesHz)
{
    m_corners = std::move(frequenciesHz);
    update();
}

void ResponsePlot::setReference(const std::vector<response::ResponsePoint> &points,
                                const QString &name)
{
    // The reference is kept in the order given, and its line joins the points in that order.
    m_reference = points;
    m_referenceName = name;
    updateScale();
    update();
}

void ResponsePlot::clearReference()
{
    m_reference.clear();
    m_referenceName.clear();
    updateScale();
    update();
}

void ResponsePlot::updateScale()
{
    // Whole steps of 10 dB around every gain drawn, at least −40 .. +10 dB.
    double lo = -40;
    // Starting from these two values also keeps m_dbHi above m_dbLo, which yOf divides by, when
    // there are no points.
    double hi = 10;
    for (const auto *list : {&m_points, &m_reference}) {
        for (const response::ResponsePoint &p : *list) {
            if (!drawable(p))
                continue;
            // The error bars count as well, so they fit inside the plot. A lowest gain of −43.2 dB
            // with an uncertainty of 0.5 reaches −43.7, and the axis then starts at −50.
            const double u = p.uncertaintyDb.value_or(0);
            lo = std::min(lo, *p.gainDb - u);
            hi = std::max(hi, *p.gainDb + u);
        }
    }
    m_dbLo = std::floor(lo / kDbStep) * kDbStep;
    m_dbHi = std::ceil(hi / kDbStep) * kDbStep;
}

QRectF ResponsePlot::plotArea() const
{
    // Room right of the plot for half of the widest frequency's label, which
    // is centred on the plot's right edge when the span ends at it ("20 kHz").
    const double right = std::max(
        kRightMargin, fontMetrics().horizontalAdvance(QStringLiteral("200 kHz")) / 2.0 + 4);
    // The minimum of 10 pixels keeps the divisions by width and height defined in a very small
    // widget.
    return QRectF(kLeftMargin, kTopMargin, std::max(10.0, width() - kLeftMargin - right),
                  std::max(10.0, height() - kTopMargin - kBottomMargin));
}

double ResponsePlot::xOf(double frequencyHz) const
{
    const QRectF a = plotArea();
    const double lo = std::log10(m_fromHz);
    const double hi = std::log10(m_toHz);
    // The result is not limited to the plot: a frequency outside the view gives a column outside
    // it, and the clip in paintEvent cuts it off. The frequency must be above zero.
    return a.left() + (std::log10(frequencyHz) - lo) / (hi - lo) * a.width();
}

double ResponsePlot::frequencyAt(double x) const
{
    const QRectF a = plotArea();
    const double lo = std::log10(m_fromHz);
    const double hi = std::log10(m_toHz);
    // The inverse of xOf, using the same area and the same two logarithms.
    return std::pow(10.0, lo + (x - a.left()) / a.width() * (hi - lo));
}

double ResponsePlot::yOf(double gainDb) const
{
    const QRectF a = plotArea();
    return a.bottom() - (gainDb - m_dbLo) / (m_dbHi - m_dbLo) * a.height();
}

std::optional<double> ResponsePlot::gainAt(double frequencyHz) const
{
    const response::ResponsePoint *below = nullptr;
    for (const response::ResponsePoint &p : m_points) {
        // Missing points and upper bounds are passed over, so the value is interpolated between
        // the measured neighbours on either side of them, though the drawn curve breaks there.
        if (!drawable(p) || p.has(response::kUpperBound))
            continue;
        if (p.setFrequencyHz == frequencyHz)
            return *p.gainDb;
        // The points are sorted, so the last one stored here is the nearest measured point below.
        if (p.setFrequencyHz < frequencyHz) {
            below = &p;
            continue;
        }
        // The first measured point already lies above the frequency, and there is no
        // extrapolation.
        if (!below)
            return std::nullopt;
        // The fraction of the way in log frequency. Between 0 dB at 100 Hz and −6 dB at 400 Hz,
        // 200 Hz is halfway and gives −3 dB.
        const double t = std::log(frequencyHz / below->setFrequencyHz)
            / std::log(double(p.setFrequencyHz) / below->setFrequencyHz);
        return *below->gainDb + t * (*p.gainDb - *below->gainDb);
    }
    return std::nullopt;
}

QString ResponsePlot::readoutAt(double x) const
{
    const double f = frequencyAt(x);
    QString text = response::frequencyText(f);
    if (const std::optional<double> g = gainAt(f))
        text += QStringLiteral("   %1 dB").arg(*g, 0, 'f', 2);
    return text;
}

void ResponsePlot::mouseMoveEvent(QMouseEvent *event)
{
    const double x = event->position().x();
    const QRectF a = plotArea();
    // Up to 3 pixels of movement still count as a click. Once past that, m_dragged stays set, so a
    // drag that returns to its start does not place a marker.
    if (m_dragX && (m_dragged || std::abs(x - *m_dragX) > 3)) {
        m_dragged = true;
        panBy(x - *m_dragX);
        // Each move pans by the distance since the last one, so the start has to follow the
        // pointer.
        m_dragX = x;
    }
    if (x >= a.left() && x <= a.right())
        m_cursorX = x;
    else
        m_cursorX.reset();
    update();
}

void ResponsePlot::leaveEvent(QEvent *)
{
    m_cursorX.reset();
    update();
}

void ResponsePlot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF a = plotArea();
    const QFontMetrics metrics(font());
    const int lh = metrics.height();

    // The decade grid: a line at each power of ten, faint ones at 2..9 times it.
    QPen minor(plotColours::grid, 1, Qt::DotLine);
    minor.setCosmetic(true);
    QPen decade(kDecadeColour, 1);
    decade.setCosmetic(true);
    // The loop covers whole decades around the view and the test inside drops what lies beyond it.
    // For 31 Hz to 20 kHz, k runs from 1 to 5, and the lines go from 40 Hz to 20 kHz.
    for (int k = int(std::floor(std::log10(m_fromHz))); k <= int(std::ceil(std::log10(m_toHz)));
         ++k) {
        for (int m = 1; m <= 9; ++m) {
            const double f = m * std::pow(10.0, k);
            // The tolerance of 0.1 % keeps a line that falls on the view's end when rounding in
            // pow and log10 puts it just outside.
            if (f < m_fromHz * 0.999 || f > m_toHz * 1.001)
                continue;
            const double x = xOf(f);
            p.setPen(m == 1 ? decade : minor);
            p.drawLine(QPointF(x, a.top()), QPointF(x, a.bottom()));
            // Labels at 1, 2 and 5 are spread fairly evenly on a log axis; the lines between them
            // go without.
            if (m == 1 || m == 2 || m == 5) {
                const QString text = response::frequencyText(f);
                const double w = metrics.horizontalAdvance(text);
                p.setPen(plotColours::label);
                p.drawText(QRectF(x - w / 2 - 1, a.bottom() + 3, w + 2, lh), Qt::AlignCenter,
                           text);
            }
        }
    }
    // Asks for about one tick per 30 pixels of height, and for no fewer than two.
    const AxisTicks dbTicks = niceTicks(m_dbLo, m_dbHi, std::max(2, int(a.height() / 30)));
    for (const double v : dbTicks.values) {
        const double y = yOf(v);
        p.setPen(v == 0 ? decade : minor);
        p.drawLine(QPointF(a.left(), y), QPointF(a.right(), y));
        p.setPen(plotColours::label);
        p.drawText(QRectF(0, y - lh / 2.0, a.left() - 5, lh), Qt::AlignRight | Qt::AlignVCenter,
                   tickText(v, dbTicks.decimals));
    }
    p.setPen(plotColours::label);
    p.drawText(QRectF(a.left(), a.bottom() + lh + 4, a.width(), lh), Qt::AlignCenter,
               QStringLiteral("frequency (log)"));
    p.drawText(QRectF(0, 2, a.left() + 60, lh), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("gain (dB)"));

    // Zoomed in, many points map outside the plot. The clip holds for the data alone and is lifted
    // before the frame and the texts.
    p.save();
    p.setClipRect(a);
    // The reference beneath: a grey line through its measured points.
    if (!m_reference.empty()) {
        QPen pen(kReferenceRunColour, 2);
        pen.setCosmetic(true);
        p.setPen(pen);
        QPainterPath path;
        bool begun = false;
        for (const response::ResponsePoint &r : m_reference) {
            // A missing point or an upper bound ends the run, and the next measured point starts a
            // new one with moveTo, so no line crosses the gap.
            if (!drawable(r) || r.has(response::kUpperBound)) {
                begun = false;
                continue;
            }
            const QPointF at(xOf(r.setFrequencyHz), yOf(*r.gainDb));
            if (begun)
                path.lineTo(at);
            else
                path.moveTo(at);
            begun = true;
        }
        p.drawPath(path);
    }
    // The −3 dB frequencies of the measured curve.
    QPen cornerPen(kCornerColour, 1, Qt::DashLine);
    cornerPen.setCosmetic(true);
    for (const double f : m_corners) {
        p.setPen(cornerPen);
        const double x = xOf(f);
        p.drawLine(QPointF(x, a.top()), QPointF(x, a.bottom()));
    }
    // The measured curve, its error bars and its points.
    QPen line(kPointColour, 1);
    line.setCosmetic(true);
    const response::ResponsePoint *previous = nullptr;
    for (const response::ResponsePoint &pt : m_points) {
        const bool measured = drawable(pt) && !pt.has(response::kUpperBound);
        if (measured && previous) {
            p.setPen(line);
            p.drawLine(QPointF(xOf(previous->setFrequencyHz), yOf(*previous->gainDb)),
                       QPointF(xOf(pt.setFrequencyHz), yOf(*pt.gainDb)));
        }
        // Clearing the pointer breaks the curve at a point that was not measured. The dots come in
        // a second loop, so they lie on top of every segment.
        previous = measured ? &pt : nullptr;
    }
    for (const response::ResponsePoint &pt : m_points) {
        const double x = xOf(pt.setFrequencyHz);
        if (!drawable(pt)) {
            // Not measured: a cross on the floor, never left out.
            p.setPen(QPen(kMissingColour, 2));
            // The height is fixed in pixels from the bottom edge, as there is no gain to place it
            // by.
            const double y = a.bottom() - kMarker - 2;
            p.drawLine(QPointF(x - kMarker, y - kMarker), QPointF(x + kMarker, y + kMarker));
            p.drawLine(QPointF(x - kMarker, y + kMarker), QPointF(x + kMarker, y - kMarker));
            continue;
        }
        const double y = yOf(*pt.gainDb);
        if (pt.has(response::kUpperBound)) {
            // An upper bound: a downward triangle with its top edge at the bound.
            QPolygonF tri;
            tri << QPointF(x - kMarker - 1, y) << QPointF(x + kMarker + 1, y)
                << QPointF(x, y + 2 * kMarker + 1);
            p.setPen(QPen(kBoundColour, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawPolygon(tri);
            continue;
        }
        // A point without a stated uncertainty gets its dot and no bar.
        if (pt.uncertaintyDb) {
            QPen bar(kPointColour, 1);
            bar.setCosmetic(true);
            p.setPen(bar);
            const double y0 = yOf(*pt.gainDb - *pt.uncertaintyDb);
            const double y1 = yOf(*pt.gainDb + *pt.uncertaintyDb);
            p.drawLine(QPointF(x, y0), QPointF(x, y1));
            p.drawLine(QPointF(x - 3, y0), QPointF(x + 3, y0));
            p.drawLine(QPointF(x - 3, y1), QPointF(x + 3, y1));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(kPointColour);
        p.drawEllipse(QPointF(x, y), 3, 3);
        p.setBrush(Qt::NoBrush);
    }
    p.restore();

    // Drawn after the data, so the frame stays whole where curves touch the edge.
    QPen frame(plotColours::frame, 1);
    frame.setCosmetic(true);
    p.setPen(frame);
    p.drawRect(a);

    // What the numbers lack, said on the plot.
    const bool uncalibrated = std::any_of(m_points.begin(), m_points.end(), [](const auto &pt) {
        return pt.has(response::kUncalibrated);
    });
    QStringList notes;
    if (uncalibrated)
        notes << QStringLiteral("uncalibrated");
    if (!m_reference.empty())
        notes << QStringLiteral("grey: %1").arg(m_referenceName);
    if (!notes.isEmpty()) {
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(uncalibrated ? kMissingColour : plotColours::label);
        p.drawText(a.adjusted(6, 4, -6, -4), Qt::AlignTop | Qt::AlignRight,
                   notes.join(QStringLiteral("\n")));
        // The boxes below are sized with the metrics of the plain font, so the bold one must not
        // stay set.
        p.setFont(font());
    }
    if (m_marker) {
        const response::ResponsePoint &pt = m_points[static_cast<std::size_t>(*m_marker)];
        const double x = xOf(pt.setFrequencyHz);
        QPen pen(kCursorColour, 1);
        pen.setCosmetic(true);
        p.setPen(pen);
        p.drawLine(QPointF(x, a.top()), QPointF(x, a.bottom()));
        const QString text = markerText();
        const double w = metrics.horizontalAdvance(text) + 8;
        // The marker's text sits at the bottom left and the pointer's at the top, which keeps the
        // two apart. Its box is never wider than the plot allows.
        const QRectF box(a.left() + 4, a.bottom() - lh - 8, std::min(w, a.width() - 8), lh + 4);
        p.fillRect(box, QColor(255, 255, 255, 230));
        p.drawText(box, Qt::AlignCenter, text);
    }
    if (m_cursorX) {
        QPen pen(kCursorColour, 1, Qt::DashLine);
        pen.setCosmetic(true);
        p.setPen(pen);
        p.drawLine(QPointF(*m_cursorX, a.top()), QPointF(*m_cursorX, a.bottom()));
        const QString text = readoutAt(*m_cursorX);
        const double w = metrics.horizontalAdvance(text) + 8;
        // Near the right edge the box slides left over the line: with the edge at 700, w = 100 and
        // the pointer at 650, it starts at 600.
        const double left = std::min(*m_cursorX + 4, a.right() - w);
        const QRectF box(left, a.top() + 4, w, lh + 4);
        p.fillRect(box, QColor(255, 255, 255, 220));
        p.setPen(kCursorColour);
        p.drawText(box, Qt::AlignCenter, text);
    }
}
