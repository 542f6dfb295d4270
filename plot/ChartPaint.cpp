// The chart's painting: the background drawn once, then at each paint the
// plot area's layers (the grid, the measurement box, the waveform, the
// trigger-level line, the marker) over the part repainted.

#include "plot/ChartView.h"

#include "plot/paint/TraceRaster.h"

#include <QBackingStore>
#include <QFontMetrics>
#include <QMetaObject>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QtMath>

#include <cmath>
#include <cstring>

namespace {

const QColor kGridColour(192, 192, 192); // silver
const QColor kAxisColour(96, 96, 96);
const QColor kLabelColour(64, 64, 64);
const QColor kWaveColour(0, 0, 255); // blue
// A sweep from a line that has gone away.
const QColor kStaleWaveColour(150, 150, 160);
const QColor kLevelColour(0, 255, 0);  // lime
const QColor kMarkerColour(255, 0, 0); // red
const QColor kNoteColour(176, 80, 0);  // dark orange

QString tickLabel(double value) { return QString::number(value, 'g', 6); }

} // namespace

QColor ChartView::waveColour() const
{
    return m_shown.staleNote.isEmpty() ? kWaveColour : kStaleWaveColour;
}

void ChartView::drawBackground()
{
    const qreal ratio = devicePixelRatioF();
    QImage &image = m_background.image;
    image = QImage(size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(palette().color(QPalette::Base));

    QPainter p(&image);
    p.setFont(font());
    const QRectF plot = plotArea();
    const QFontMetrics metrics(font());

    QPen grid(kGridColour, 1, Qt::DotLine);
    grid.setCosmetic(true);
    p.setPen(grid);
    for (int i = 1; i <= kTimeIntervals; ++i) {
        const double x = plot.left() + plot.width() * i / kTimeIntervals;
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    const int voltIntervals = m_shown.voltIntervals;
    for (int i = 1; i <= voltIntervals; ++i) {
        const double y = plot.bottom() - plot.height() * i / voltIntervals;
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }

    p.setPen(QPen(kAxisColour, 1));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.bottomLeft(), plot.topLeft());

    p.setPen(kLabelColour);
    const int labelHeight = metrics.height();
    for (int i = 0; i <= kTimeIntervals; ++i) {
        const QString text = tickLabel(m_shown.timeMax * i / kTimeIntervals);
        const double x = plot.left() + plot.width() * i / kTimeIntervals;
        const double w = metrics.horizontalAdvance(text);
        p.drawText(QRectF(x - w / 2 - 1, plot.bottom() + 3, w + 2, labelHeight), Qt::AlignCenter,
                   text);
    }
    for (int i = 0; i <= voltIntervals; ++i) {
        const QString text = tickLabel(m_shown.voltMax * i / voltIntervals);
        const double y = plot.bottom() - plot.height() * i / voltIntervals;
        p.drawText(QRectF(0, y - labelHeight / 2.0, plot.left() - 5, labelHeight),
                   Qt::AlignRight | Qt::AlignVCenter, text);
    }
    if (!m_shown.note.isEmpty()) {
        p.setPen(kNoteColour);
        p.drawText(plot.adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignTop, m_shown.note);
    }
    m_background.stale = false;
}

void ChartView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    // The window's own pixels, when this paint goes to the screen: a dense
    // trace is drawn straight into them (see below).
    QPaintDevice *const device = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    QBackingStore *const store = backingStore();
    const bool toScreen = device && store && device == store->paintDevice();
    if (m_drawing.suspended && toScreen) {
        // Drawing is off: the screen keeps what it shows, as a window whose
        // redrawing is switched off does, and the repaint is owed.
        m_drawing.owed += event->region();
        return;
    }
    // A paint to the screen brings the box up to date, and so does any while
    // the chart is not shown; a render of the chart on show (an export, a
    // grab) shows the box as the screen does.
    const QRect boxBefore = measurementBox().toAlignedRect();
    const quint64 drawnBefore = m_box.generation();
    if (toScreen || !isVisible())
        prepareToDraw();
    else
        updateWaveGeometry();
    if (toScreen) {
        m_screen.wave = m_wave.points();
        if (m_drawing.sweepOwed) {
            m_drawing.sweepOwed = false;
            ++m_drawing.sweepsPainted;
        }
    }

    const qreal ratio = devicePixelRatioF();
    if (m_background.stale || m_background.image.size() != size() * ratio)
        drawBackground();

    // A sweep repaints part of the plot area only; anything more (a resize,
    // an axis changed, the window uncovered) needs the axes and labels too.
    const QRect plotRegion = seriesRegion().intersected(rect());
    const bool wholeWidget = !plotRegion.contains(event->rect());
    if (wholeWidget)
        p.drawImage(0, 0, m_background.image);
    const QRegion painted = event->region() & plotRegion;
    if (!painted.isEmpty())
        paintPlot(p, device, painted, !wholeWidget);

    if (toScreen) {
        // What the screen shows now: the series where this paint drew them,
        // and what earlier paints left elsewhere.
        const QRegion all = event->region();
        m_screen.content = (m_screen.content - all) + (contentRegion() & all);
        const QRect box = measurementBox().toAlignedRect();
        if ((QRegion(box) + m_screen.box - all).isEmpty()) {
            m_screen.box = box;
            m_screen.boxGeneration = m_box.generation();
        } else if (box != boxBefore || m_box.generation() != drawnBefore) {
            // This paint redrew or moved the box beyond the part it covers
            // (the window uncovered in part): the rest is painted next.
            QMetaObject::invokeMethod(
                this, [this] { update(sweepRegion()); }, Qt::QueuedConnection);
        }
    }
}

QRect ChartView::toDevice(const QRect &rect) const
{
    const qreal ratio = devicePixelRatioF();
    return QRect(QPoint(qRound(rect.x() * ratio), qRound(rect.y() * ratio)), rect.size() * ratio);
}

namespace {

// The plot area and a pixel beyond its top and right edge, in widget
// coordinates and in device pixels: where the lines are drawn.
QRectF lineClip(const QRectF &plot) { return plot.adjusted(0, -1, 1, 0); }

QRect deviceLineClip(const QRectF &plot, qreal ratio)
{
    const QRectF clip = lineClip(plot);
    return QRect(QPoint(qFloor(clip.left() * ratio), qFloor(clip.top() * ratio)),
                 QPoint(qCeil(clip.right() * ratio) - 1, qCeil(clip.bottom() * ratio) - 1));
}

} // namespace

void ChartView::paintPlot(QPainter &p, QPaintDevice *device, const QRegion &painted, bool withGrid)
{
    const QRectF plot = plotArea();
    const QRect deviceClip = deviceLineClip(plot, devicePixelRatioF());
    const QPolygon &wave = m_geometry.polyline;
    const QRect box = measurementBox().toAlignedRect();

    // Layers, bottom up: the grid, the measurement box (translucent, beneath
    // the lines: it never hides any part of a sweep), the waveform, the
    // trigger-level line and the marker.
    QRegion devicePainted;
    for (const QRect &r : painted)
        devicePainted += toDevice(r);
    QImage *const pixels = m_geometry.dense ? writablePixels(p, device, devicePainted) : nullptr;
    if (m_geometry.dense && !pixels) {
        paintPlotComposed(p, painted);
        return;
    }
    if (withGrid) {
        for (const QRect &r : painted)
            p.drawImage(r.topLeft(), m_background.image, toDevice(r));
    }
    if (painted.intersects(box) && !m_box.outside())
        p.drawPixmap(box.topLeft(), m_box.image());
    p.setClipRect(lineClip(plot));
    if (pixels) {
        // A dense trace (a slow time base): QPainter's one-pixel line costs
        // tens of instructions a pixel, so the waveform goes straight into
        // the pixels the painter draws on, within what this paint covers.
        const QPoint offset = p.deviceTransform().map(QPoint(0, 0));
        for (const QRect &r : devicePainted)
            rasterizePolyline(*pixels, wave, offset, deviceClip.intersected(r).translated(offset),
                              waveColour().rgb());
    } else {
        drawPolyline(p, wave, waveColour());
    }
    drawOverlay(p, plot);
}

void ChartView::paintPlotComposed(QPainter &p, const QRegion &painted)
{
    const qreal ratio = devicePixelRatioF();
    const QRectF plot = plotArea();
    const QRect deviceClip = deviceLineClip(plot, ratio);
    const QRect region = painted.boundingRect();
    const QRect deviceRegion = toDevice(region);
    const QPoint deviceOrigin = deviceRegion.topLeft();
    const QSize deviceSize = deviceRegion.size();
    QImage &canvas = m_scratch.canvas;
    if (canvas.size() != deviceSize)
        canvas = QImage(deviceSize, QImage::Format_RGB32);
    canvas.setDevicePixelRatio(ratio);
    const qsizetype rowBytes = qsizetype(deviceSize.width()) * 4;
    for (int y = 0; y < deviceSize.height(); ++y)
        std::memcpy(canvas.scanLine(y),
                    m_background.image.constScanLine(deviceOrigin.y() + y) + deviceOrigin.x() * 4,
                    static_cast<std::size_t>(rowBytes));
    if (!m_box.outside()) {
        QPainter q(&canvas);
        q.translate(-region.topLeft());
        q.drawPixmap(measurementBox().toAlignedRect().topLeft(), m_box.image());
    }
    rasterizePolyline(canvas, m_geometry.polyline, -deviceOrigin,
                      deviceClip.translated(-deviceOrigin), waveColour().rgb());
    if (m_level.Count() > 0 || m_marker.Count() > 0 || anyCursorPlaced()) {
        QPainter q(&canvas);
        q.translate(-region.topLeft());
        q.setClipRect(lineClip(plot));
        drawOverlay(q, plot);
    }
    p.drawImage(region.topLeft(), canvas);
}

QImage *ChartView::writablePixels(const QPainter &p, QPaintDevice *device,
                                  const QRegion &area) const
{
    // The raster engine draws at once, so pixels written between its calls
    // stay in order with them. Only where the painter maps the widget's
    // device pixels onto the image by a whole-pixel shift, and where this
    // paint may write every pixel of the area (no widget above it has been
    // cut out of the paint; area is in this widget's device pixels).
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto *image = static_cast<QImage *>(device);
    if (image->depth() != 32)
        return nullptr;
    const QTransform t = p.deviceTransform();
    const qreal ratio = devicePixelRatioF();
    if (t.type() > QTransform::TxScale || t.m11() != ratio || t.m22() != ratio
        || t.dx() != std::round(t.dx()) || t.dy() != std::round(t.dy()))
        return nullptr;
    const QPoint offset(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
    const QRegion allowed = p.paintEngine()->systemClip();
    if (!allowed.isEmpty() && !(QRegion(area.translated(offset)) - allowed).isEmpty())
        return nullptr;
    return image;
}

void ChartView::drawPolyline(QPainter &p, const QPolygon &line, const QColor &colour)
{
    if (line.isEmpty())
        return;
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    QPen pen(colour, 1);
    pen.setCosmetic(true);
    p.save();
    p.scale(1.0 / ratio, 1.0 / ratio);
    p.setPen(pen);
    p.drawPolyline(line);
    p.restore();
}

void ChartView::drawOverlay(QPainter &p, const QRectF &plot)
{
    drawCursors(p, plot);
    if (m_level.Count() > 0) {
        devicePolyline(m_level, plot, p.device() ? p.device()->devicePixelRatioF() : 1.0,
                       m_scratch.levelPolyline);
        drawPolyline(p, m_scratch.levelPolyline, kLevelColour);
    }
    // The marker lies on top: red circles, no line between them.
    if (m_marker.Count() > 0) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(kMarkerColour, 1.5));
        p.setBrush(Qt::NoBrush);
        for (const QPointF &pt : m_marker.points())
            p.drawEllipse(toPixel(pt, plot), kMarkerRadius, kMarkerRadius);
        p.setRenderHint(QPainter::Antialiasing, false);
    }
}
