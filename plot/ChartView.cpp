#include "plot/ChartView.h"

#include "plot/paint/TraceRaster.h"

#include <QBackingStore>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QtMath>

#include <algorithm>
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
constexpr int kLabelPixels = 10;

QString tickLabel(double value) { return QString::number(value, 'g', 6); }

// Room around the plot area for the tick labels.
constexpr int kLeft = 28;
constexpr int kTop = 8;
constexpr int kRight = 16;
constexpr int kBottom = 18;

constexpr double kFarPixels = 1 << 20; // how far off the chart a point is held

} // namespace

void ChartSeries::Clear()
{
    if (m_points.isEmpty())
        return;
    m_points.clear();
    m_view.seriesChanged(*this);
}

void ChartSeries::Replace(const QList<QPointF> &points)
{
    if (points.isEmpty() && m_points.isEmpty())
        return;
    m_points = points;
    m_view.seriesChanged(*this);
}

void ChartSeries::Add(double x, double y)
{
    m_points.append(QPointF(x, y));
    m_view.seriesChanged(*this);
}

ChartView::ChartView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    QFont labels = font();
    labels.setPixelSize(kLabelPixels);
    setFont(labels);
    m_geometry.polyline.reserve(500);
    setFocusPolicy(Qt::ClickFocus);
    // Only for the pointer's shape over the trigger-level line.
    setMouseTracking(true);
    m_box.setFont(font());
    connect(&m_box, &MeasurementBox::due, this, [this] {
        if (m_drawing.suspended)
            return;
        prepareToDraw();
        update(sweepRegion());
    });
    // Where the box was (or now is) is painted afresh, once the paint that
    // moved it, if any, is over.
    connect(
        &m_box, &MeasurementBox::readoutChanged, this,
        [this] {
            update(seriesRegion());
            emit readoutChanged();
        },
        Qt::QueuedConnection);
    // The box has a size and a place from the start; its first numbers
    // come at once all the same.
    prepareToDraw();
    m_box.showNow();
}

void ChartView::setTimeAxisMax(double max)
{
    m_shown.timeMax = max;
    axesChanged();
}

void ChartView::setVoltAxisMax(double max)
{
    m_shown.voltMax = max;
    axesChanged();
}

void ChartView::setVoltIntervals(int count)
{
    m_shown.voltIntervals = count;
    axesChanged();
}

void ChartView::setTimeUnit(sweeps::TimeUnit unit)
{
    if (m_shown.timeUnit == unit)
        return;
    m_shown.timeUnit = unit;
    m_box.numbersChanged();
    emit scaleChanged();
}

void ChartView::setSampleRate(std::optional<double> hz)
{
    m_shown.sampling.sampleRateHz = hz;
    m_box.numbersChanged();
    update();
}

void ChartView::setGeneratorFrequency(std::optional<double> hz)
{
    m_shown.sampling.generatorHz = hz;
    m_box.numbersChanged();
    update();
}

void ChartView::setNote(const QString &note)
{
    if (note == m_shown.note)
        return;
    m_shown.note = note;
    m_background.stale = true;
    update();
}

void ChartView::setStale(const QString &note)
{
    if (note == m_shown.staleNote)
        return;
    m_shown.staleNote = note;
    // The box shows the note at once, whatever its pace.
    m_box.showNow();
    if (!note.isEmpty() && m_drawing.suspended) {
        // The line went away in the middle of a sweep: the screen still
        // shows the last whole one, and the waveform takes it back.
        const QList<QPointF> shown = m_screen.wave;
        m_wave.Clear();
        for (const QPointF &p : shown)
            m_wave.Add(p.x(), p.y());
        resumeDrawing();
    }
    update();
}

void ChartView::axesChanged()
{
    m_background.stale = true;
    m_geometry.stale = true;
    m_box.numbersChanged();
    update();
    emit scaleChanged();
}

void ChartView::suspendDrawing()
{
    // The chart's own flag rather than setUpdatesEnabled(false): enabling
    // updates again marks the whole widget for repainting, which would
    // repaint the axes and the labels over the chart's edge with every
    // sweep. While drawing is off, a repaint of the screen leaves what is
    // there and is owed until drawing resumes.
    m_drawing.suspended = true;
}

void ChartView::resumeDrawing()
{
    m_drawing.suspended = false;
    // Only what the series and the box cover, now and on the screen, changes
    // with a sweep: the axes, their labels, the window's labels that overlap
    // the chart's edge and the rest of the grid stay as drawn, unless a
    // repaint was owed while drawing was off.
    prepareToDraw();
    const QRegion region = m_drawing.owed + sweepRegion();
    m_drawing.owed = QRegion();
    repaint(region);
    if (m_drawing.waveChanged) {
        m_drawing.waveChanged = false;
        emit sweepDrawn();
    }
}

void ChartView::seriesChanged(const ChartSeries &series)
{
    if (&series == &m_wave) {
        m_box.numbersChanged();
        m_drawing.waveChanged = true;
        m_geometry.stale = true;
    }
    // A marker put down holds the sweep on show: the box shows that sweep's
    // own numbers at its next drawing rather than at its pace.
    if (&series == &m_marker && m_marker.Count() > 0)
        m_box.showNow();
    if (m_drawing.suspended)
        return;
    update(seriesRegion());
    if (m_drawing.waveChanged) {
        m_drawing.waveChanged = false;
        emit sweepDrawn();
    }
}

BoxReading ChartView::boxReading() const
{
    return BoxReading{m_wave.points(), m_shown.timeMax, m_shown.timeUnit, m_shown.sampling,
                      m_shown.staleNote};
}

QString ChartView::measurementText() const { return MeasurementBox::measurementText(boxReading()); }

void ChartView::prepareToDraw()
{
    updateWaveGeometry();
    m_box.bringUpToDate(boxReading(), BoxGround{plotArea(), m_geometry.polyline, m_geometry.ratio});
}

void ChartView::resizeEvent(QResizeEvent *event)
{
    m_background.stale = true;
    m_geometry.stale = true;
    QWidget::resizeEvent(event);
}

void ChartView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        m_background.stale = true;
    if (event->type() == QEvent::FontChange)
        m_box.setFont(font());
    QWidget::changeEvent(event);
}

double ChartView::voltsAt(double y) const
{
    const QRectF plot = plotArea();
    const double volts = (plot.bottom() - y) / plot.height() * m_shown.voltMax;
    return std::clamp(volts, 0.0, m_shown.voltMax);
}

bool ChartView::onLevelLine(const QPointF &at) const
{
    if (m_level.Count() == 0 || !plotArea().adjusted(-2, -2, 2, 2).contains(at))
        return false;
    const double y = toPixel(m_level.points().first(), plotArea()).y();
    return std::abs(at.y() - y) <= kLevelGrabPixels;
}

void ChartView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && onLevelLine(event->position())) {
        m_levelDrag = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ChartView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_levelDrag) {
        emit levelDragged(voltsAt(event->position().y()));
        return;
    }
    // The pointer says where the line can be taken.
    const bool over = onLevelLine(event->position());
    if (over != (cursor().shape() == Qt::SizeVerCursor)) {
        if (over)
            setCursor(Qt::SizeVerCursor);
        else
            unsetCursor();
    }
    QWidget::mouseMoveEvent(event);
}

void ChartView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_levelDrag && event->button() == Qt::LeftButton) {
        m_levelDrag = false;
        emit levelDropped(voltsAt(event->position().y()));
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ChartView::focusInEvent(QFocusEvent *event) { event->accept(); }
void ChartView::focusOutEvent(QFocusEvent *event) { event->accept(); }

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
    prepareToDraw();
    if (toScreen)
        m_screen.wave = m_wave.points();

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
    if (m_level.Count() > 0 || m_marker.Count() > 0) {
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
