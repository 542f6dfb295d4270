// Where the chart's parts lie: the plot area, the series in pixels, and the
// regions a sweep repaints.

#include "plot/ChartView.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// Room around the plot area for the tick labels.
constexpr int kLeft = 28;
constexpr int kTop = 8;
constexpr int kRight = 16;
constexpr int kBottom = 18;

constexpr double kFarPixels = 1 << 20; // how far off the chart a point is held

} // namespace

QRectF ChartView::plotArea() const
{
    return QRectF(kLeft, kTop, width() - kLeft - kRight, height() - kTop - kBottom);
}

QPointF ChartView::toPixel(const QPointF &p, const QRectF &plot) const
{
    return QPointF(plot.left() + p.x() / m_shown.timeMax * plot.width(),
                   plot.bottom() - p.y() / m_shown.voltMax * plot.height());
}

void ChartView::devicePolyline(const ChartSeries &series, const QRectF &plot, qreal ratio,
                               QPolygon &line) const
{
    // The line in whole device pixels, as a one-pixel line is drawn anyway.
    // A point that only carries a straight run of pixels on (the flat top of
    // a square wave, a steep edge) adds no pixel and is left out. The scale
    // of toPixel() is taken once for the whole series.
    const double left = plot.left() * ratio;
    const double bottom = plot.bottom() * ratio;
    const double perTime = plot.width() * ratio / m_shown.timeMax;
    const double perVolt = plot.height() * ratio / m_shown.voltMax;
    line.resize(series.Count());
    QPoint *const out = line.data();
    qsizetype n = 0;
    // A point that is not a number has no place: the line goes on from the
    // last one that has. One far off the chart is held a million pixels out,
    // where the line still leaves the chart the way it points.
    const auto pixel = [](double v) {
        return static_cast<int>(std::lround(std::clamp(v, -kFarPixels, kFarPixels)));
    };
    for (const QPointF &pt : series.points()) {
        if (!std::isfinite(pt.x()) || !std::isfinite(pt.y()))
            continue;
        const QPoint here(pixel(left + pt.x() * perTime), pixel(bottom - pt.y() * perVolt));
        if (n > 0 && out[n - 1] == here)
            continue;
        if (n > 1) {
            const QPoint &a = out[n - 2];
            const QPoint &b = out[n - 1];
            if ((a.y() == b.y() && b.y() == here.y() && (b.x() - a.x()) * (here.x() - b.x()) > 0)
                || (a.x() == b.x() && b.x() == here.x()
                    && (b.y() - a.y()) * (here.y() - b.y()) > 0)) {
                out[n - 1] = here;
                continue;
            }
        }
        out[n++] = here;
    }
    line.resize(n);
}

int ChartView::strokePixels(const QPolygon &line)
{
    int pixels = 0;
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QPoint d = line.at(i) - line.at(i - 1);
        pixels += std::max(std::abs(d.x()), std::abs(d.y()));
    }
    return pixels;
}

void ChartView::updateWaveGeometry()
{
    const qreal ratio = devicePixelRatioF();
    if (!m_geometry.stale && m_geometry.ratio == ratio)
        return;
    QPolygon &line = m_geometry.polyline;
    devicePolyline(m_wave, plotArea(), ratio, line);
    m_geometry.ratio = ratio;
    m_geometry.stale = false;
    m_geometry.dense = strokePixels(line) >= kDenseStrokePixels;
    // Where the line's pixels lie, in widget coordinates, a pixel wider all
    // round.
    const QRect device = line.boundingRect();
    m_geometry.bounds = line.isEmpty()
        ? QRect()
        : QRect(QPoint(qFloor(device.left() / ratio) - 1, qFloor(device.top() / ratio) - 1),
                QPoint(qCeil(device.right() / ratio) + 1, qCeil(device.bottom() / ratio) + 1));
}

QRegion ChartView::contentRegion() const
{
    QRegion region(m_geometry.bounds);
    const QRectF plot = plotArea();
    if (m_level.Count() > 0) {
        QRectF line;
        for (const QPointF &pt : m_level.points())
            line |= QRectF(toPixel(pt, plot), QSizeF(0, 0));
        region += line.toAlignedRect().adjusted(-2, -2, 2, 2);
    }
    // A circle and its antialiased edge.
    const double reach = kMarkerRadius + 3;
    for (const QPointF &pt : m_marker.points()) {
        const QPointF at = toPixel(pt, plot);
        region += QRectF(at.x() - reach, at.y() - reach, 2 * reach, 2 * reach).toAlignedRect();
    }
    return region;
}

QRegion ChartView::sweepRegion() const
{
    QRegion region = m_screen.content + contentRegion();
    // The box, where it is redrawn (four times a second while sweeps stream)
    // or has moved.
    const QRect box = measurementBox().toAlignedRect();
    if (m_box.generation() != m_screen.boxGeneration || box != m_screen.box)
        region += QRegion(m_screen.box) + box;
    return region & seriesRegion();
}

QRect ChartView::seriesRegion() const
{
    // A pixel around the plot area: the lines are clipped one pixel beyond
    // its top and right edge.
    return plotArea().toAlignedRect().adjusted(-1, -2, 2, 1);
}
