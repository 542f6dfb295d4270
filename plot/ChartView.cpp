#include "plot/ChartView.h"

#include "measure/Measurements.h"
#include "plot/paint/TraceRaster.h"

#include <QBackingStore>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QMetaObject>
#include <QPen>
#include <QStaticText>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const QColor kGridColour(192, 192, 192); // silver
const QColor kAxisColour(96, 96, 96);
const QColor kLabelColour(64, 64, 64);
const QColor kWaveColour(0, 0, 255); // blue
// A sweep from a line that has gone away, and the box's text beside it.
const QColor kStaleWaveColour(150, 150, 160);
const QColor kStaleTextColour(120, 120, 120);
const QColor kLevelColour(0, 255, 0);  // lime
const QColor kMarkerColour(255, 0, 0); // red
const QColor kNoteColour(176, 80, 0);  // dark orange
constexpr double kMarkerRadius = 4.0;  // pixels from centre to edge
constexpr int kLabelPixels = 10;
constexpr double kFarPixels = 1 << 20; // how far off the chart a point is held

// Room around the plot area for the tick labels.
constexpr int kLeft = 28;
constexpr int kTop = 8;
constexpr int kRight = 16;
constexpr int kBottom = 18;

QString tickLabel(double value) { return QString::number(value, 'g', 6); }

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
    m_polyline.reserve(500);
    setFocusPolicy(Qt::ClickFocus);
    // Only for the pointer's shape over the trigger-level line.
    setMouseTracking(true);
    m_boxRefresh.setSingleShot(true);
    connect(&m_boxRefresh, &QTimer::timeout, this, [this] {
        if (!m_suspended)
            update(sweepRegion());
    });
}

void ChartView::setTimeAxisMax(double max)
{
    m_timeMax = max;
    axesChanged();
}

void ChartView::setVoltAxisMax(double max)
{
    m_voltMax = max;
    axesChanged();
}

void ChartView::setVoltIntervals(int count)
{
    m_voltIntervals = count;
    axesChanged();
}

void ChartView::setTimeUnit(sweeps::TimeUnit unit)
{
    if (m_timeUnit == unit)
        return;
    m_timeUnit = unit;
    m_measureStale = true;
    emit scaleChanged();
}

void ChartView::setSampleRate(std::optional<double> hz)
{
    m_sampling.sampleRateHz = hz;
    m_measureStale = true;
    update();
}

void ChartView::setGeneratorFrequency(std::optional<double> hz)
{
    m_sampling.generatorHz = hz;
    m_measureStale = true;
    update();
}

void ChartView::setNote(const QString &note)
{
    if (note == m_note)
        return;
    m_note = note;
    m_backgroundStale = true;
    update();
}

void ChartView::setStale(const QString &note)
{
    if (note == m_staleNote)
        return;
    m_staleNote = note;
    if (!note.isEmpty() && m_suspended) {
        // The line went away in the middle of a sweep: the screen still
        // shows the last whole one, and the waveform takes it back.
        const QList<QPointF> shown = m_shownWave;
        m_wave.Clear();
        for (const QPointF &p : shown)
            m_wave.Add(p.x(), p.y());
        resumeDrawing();
    }
    // The box shows the note at once, whatever its pace.
    m_boxAge.invalidate();
    update();
}

QColor ChartView::waveColour() const
{
    return m_staleNote.isEmpty() ? kWaveColour : kStaleWaveColour;
}

void ChartView::axesChanged()
{
    m_backgroundStale = true;
    m_measureStale = true;
    m_polylineStale = true;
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
    m_suspended = true;
}

void ChartView::resumeDrawing()
{
    m_suspended = false;
    // Only what the series and the box cover, now and on the screen, changes
    // with a sweep: the axes, their labels, the window's labels that overlap
    // the chart's edge and the rest of the grid stay as drawn, unless a
    // repaint was owed while drawing was off.
    const QRegion region = m_owed + sweepRegion();
    m_owed = QRegion();
    repaint(region);
    if (m_waveChanged) {
        m_waveChanged = false;
        emit sweepDrawn();
    }
}

void ChartView::seriesChanged(const ChartSeries &series)
{
    if (&series == &m_wave) {
        m_measureStale = true;
        m_waveChanged = true;
        m_polylineStale = true;
    }
    // A marker put down holds the sweep on show: the box shows that sweep's
    // own numbers at its next drawing rather than within kBoxRefreshMs.
    if (&series == &m_marker && m_marker.Count() > 0)
        m_boxAge.invalidate();
    if (m_suspended)
        return;
    update(seriesRegion());
    if (m_waveChanged) {
        m_waveChanged = false;
        emit sweepDrawn();
    }
}

QRectF ChartView::plotArea() const
{
    return QRectF(kLeft, kTop, width() - kLeft - kRight, height() - kTop - kBottom);
}

QPointF ChartView::toPixel(const QPointF &p, const QRectF &plot) const
{
    return QPointF(plot.left() + p.x() / m_timeMax * plot.width(),
                   plot.bottom() - p.y() / m_voltMax * plot.height());
}

QString ChartView::measurementText() const
{
    if (!m_measureStale)
        return m_measureText;
    // Only what the time axis shows: a window of a fast time base may reach
    // past the axis's end.
    QList<QPointF> shown;
    shown.reserve(m_wave.Count());
    for (const QPointF &p : m_wave.points()) {
        if (p.x() <= m_timeMax)
            shown.append(p);
    }
    const QStringList lines = formatMeasurements(measureSweep(shown, m_timeUnit), m_sampling);
    // Two columns where they fit: f | T, duty, max | min, p-p | mean.
    QString text;
    for (int i = 0; i < lines.size(); ++i) {
        text += lines.at(i);
        const bool pairsWithNext = (i == 0 || i == 3 || i == 5) && i + 1 < lines.size();
        text += pairsWithNext ? QStringLiteral("   ") : QStringLiteral("\n");
    }
    text.chop(1);
    m_measureText = text;
    m_measureStale = false;
    return m_measureText;
}

void ChartView::resizeEvent(QResizeEvent *event)
{
    m_backgroundStale = true;
    m_polylineStale = true;
    QWidget::resizeEvent(event);
}

void ChartView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        m_backgroundStale = true;
    QWidget::changeEvent(event);
}

double ChartView::voltsAt(double y) const
{
    const QRectF plot = plotArea();
    const double volts = (plot.bottom() - y) / plot.height() * m_voltMax;
    return std::clamp(volts, 0.0, m_voltMax);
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

void ChartView::drawBackground()
{
    const qreal ratio = devicePixelRatioF();
    m_background = QImage(size() * ratio, QImage::Format_RGB32);
    m_background.setDevicePixelRatio(ratio);
    m_background.fill(palette().color(QPalette::Base));

    QPainter p(&m_background);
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
    for (int i = 1; i <= m_voltIntervals; ++i) {
        const double y = plot.bottom() - plot.height() * i / m_voltIntervals;
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }

    p.setPen(QPen(kAxisColour, 1));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.bottomLeft(), plot.topLeft());

    p.setPen(kLabelColour);
    const int labelHeight = metrics.height();
    for (int i = 0; i <= kTimeIntervals; ++i) {
        const QString text = tickLabel(m_timeMax * i / kTimeIntervals);
        const double x = plot.left() + plot.width() * i / kTimeIntervals;
        const double w = metrics.horizontalAdvance(text);
        p.drawText(QRectF(x - w / 2 - 1, plot.bottom() + 3, w + 2, labelHeight), Qt::AlignCenter,
                   text);
    }
    for (int i = 0; i <= m_voltIntervals; ++i) {
        const QString text = tickLabel(m_voltMax * i / m_voltIntervals);
        const double y = plot.bottom() - plot.height() * i / m_voltIntervals;
        p.drawText(QRectF(0, y - labelHeight / 2.0, kLeft - 5, labelHeight),
                   Qt::AlignRight | Qt::AlignVCenter, text);
    }
    if (!m_note.isEmpty()) {
        p.setPen(kNoteColour);
        p.drawText(plot.adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignTop, m_note);
    }
    m_backgroundStale = false;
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
    const double perTime = plot.width() * ratio / m_timeMax;
    const double perVolt = plot.height() * ratio / m_voltMax;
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

const QPolygon &ChartView::wavePolyline() const
{
    const qreal ratio = devicePixelRatioF();
    if (m_polylineStale || m_polylineRatio != ratio) {
        devicePolyline(m_wave, plotArea(), ratio, m_polyline);
        m_polylineRatio = ratio;
        m_polylineStale = false;
        m_dense = strokePixels(m_polyline) >= kDenseStrokePixels;
        // Where the line's pixels lie, in widget coordinates, a pixel
        // wider all round.
        const QRect device = m_polyline.boundingRect();
        m_waveBounds = m_polyline.isEmpty()
            ? QRect()
            : QRect(QPoint(qFloor(device.left() / ratio) - 1, qFloor(device.top() / ratio) - 1),
                    QPoint(qCeil(device.right() / ratio) + 1, qCeil(device.bottom() / ratio) + 1));
    }
    return m_polyline;
}

QRegion ChartView::contentRegion() const
{
    wavePolyline();
    QRegion region(m_waveBounds);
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
    QRegion region = m_drawnContent + contentRegion();
    // The box, where it is redrawn (four times a second while sweeps stream).
    const QRect box = measurementBox().toAlignedRect();
    if (m_boxGeneration != m_drawnBoxGeneration || box != m_drawnBox)
        region += QRegion(m_drawnBox) + box;
    return region & seriesRegion();
}

QRect ChartView::seriesRegion() const
{
    // A pixel around the plot area: the lines are clipped one pixel beyond
    // its top and right edge.
    return plotArea().toAlignedRect().adjusted(-1, -2, 2, 1);
}

QRectF ChartView::measurementBox() const
{
    const QSizeF size = boxImage().deviceIndependentSize();
    return boxAt(m_boxBand, m_boxRightInset, size);
}

QRectF ChartView::boxAt(int band, double rightInset, const QSizeF &size) const
{
    const QRectF plot = plotArea();
    const double x =
        std::max(plot.left() + kBoxInset, plot.right() - rightInset - size.width());
    const double y = band == 0 ? plot.top() + kBoxInset
        : band == 1            ? plot.bottom() - size.height() - kBoxInset
                               : plot.center().y() - size.height() / 2;
    return QRectF(QPointF(x, y), size);
}

QList<double> ChartView::waveformColumns(double top, double bottom) const
{
    // Each segment of the line clipped to the band, its pixels spread over
    // the columns it crosses, as a one-pixel line covers them.
    const QPolygon &line = wavePolyline();
    const qreal ratio = devicePixelRatioF();
    const QRectF plot = plotArea();
    QList<double> columns(qMax(0, qCeil(plot.width())) + 1, 0.0);
    const double y0 = top * ratio;
    const double y1 = bottom * ratio;
    for (qsizetype i = 1; i < line.size(); ++i) {
        QPointF a = line.at(i - 1);
        QPointF b = line.at(i);
        if (a.y() > b.y())
            std::swap(a, b);
        if (b.y() < y0 || a.y() > y1)
            continue;
        const double dy = b.y() - a.y();
        const double t0 = dy > 0 ? std::max(0.0, (y0 - a.y()) / dy) : 0.0;
        const double t1 = dy > 0 ? std::min(1.0, (y1 - a.y()) / dy) : 1.0;
        const double xa = (a.x() + (b.x() - a.x()) * t0) / ratio - plot.left();
        const double xb = (a.x() + (b.x() - a.x()) * t1) / ratio - plot.left();
        const int from = std::clamp(qFloor(std::min(xa, xb)), 0, int(columns.size()) - 1);
        const int to = std::clamp(qCeil(std::max(xa, xb)), 0, int(columns.size()) - 1);
        const double pixels = std::max(std::abs(xb - xa), dy * (t1 - t0) / ratio) + 1;
        for (int c = from; c <= to; ++c)
            columns[c] += pixels / (to - from + 1);
    }
    return columns;
}

void ChartView::chooseBoxPlace(const QSizeF &size) const
{
    if (m_wave.Count() == 0)
        return;
    const QRectF plot = plotArea();
    const int width = qCeil(size.width());
    struct Place {
        int band;
        double rightInset;
        double pixels;
    };
    std::optional<Place> best;
    const QRectF current = boxAt(m_boxBand, m_boxRightInset, size);
    const QList<double> under = waveformColumns(current.top(), current.bottom());
    double here = 0;
    for (int c = qFloor(current.left() - plot.left()); c < qCeil(current.right() - plot.left()); ++c)
        here += under.value(c);
    for (int band = 0; band < kBoxBands; ++band) {
        const QRectF rect = boxAt(band, kBoxInset, size);
        const QList<double> columns = waveformColumns(rect.top(), rect.bottom());
        // Sums of the columns under the box at each place, right to left.
        const int last = int(columns.size()) - 2 - int(kBoxInset);
        const int first = int(kBoxInset);
        double sum = 0;
        for (int c = last - width + 1; c <= last; ++c)
            sum += columns.value(c);
        for (int right = last; right - width + 1 >= first; --right) {
            if (right < last)
                sum += columns.value(right - width + 1) - columns.value(right + 1);
            const double inset = plot.width() - 1 - right;
            if (!best || sum < best->pixels - 0.5)
                best = Place{band, inset, sum};
        }
    }
    if (best && 2 * best->pixels < here - 0.5) {
        m_boxBand = best->band;
        m_boxRightInset = best->rightInset;
    }
    const bool outside =
        best && (m_boxOutside ? best->pixels >= 0.5 : best->pixels > kOutsideAbovePixels);
    if (outside != m_boxOutside) {
        m_boxOutside = outside;
        readoutChangedLater();
    }
}

void ChartView::readoutChangedLater() const
{
    auto *self = const_cast<ChartView *>(this);
    QMetaObject::invokeMethod(
        self,
        [self] {
            // Where the box was (or now is) is painted afresh.
            self->update(self->seriesRegion());
            emit self->readoutChanged();
        },
        Qt::QueuedConnection);
}

const QPixmap &ChartView::boxImage() const
{
    // Laying text out costs more than all the rest of a repaint: each line
    // of the box keeps its layout while its text stays the same (most lines
    // do from one sweep to the next), and the box is drawn anew only when
    // some line changed. While sweeps stream in faster than anyone reads,
    // the box follows them four times a second, a pace its numbers can be
    // read at: a box drawn less than kBoxRefreshMs ago stays, and a timer
    // brings it up to date once they stop (a held sweep has its own numbers
    // within that time).
    const qreal ratio = devicePixelRatioF();
    const bool current = m_boxImage.devicePixelRatio() == ratio && !m_boxImage.isNull();
    if (current && m_measureStale && m_boxAge.isValid() && m_boxAge.elapsed() < kBoxRefreshMs) {
        if (!m_boxRefresh.isActive())
            m_boxRefresh.start(kBoxRefreshMs - static_cast<int>(m_boxAge.elapsed()));
        return m_boxImage;
    }
    // The box moves, at the same pace as its numbers, away from where the
    // waveform now lies.
    const bool moved = m_measureStale || !current;
    const QString text = m_staleNote.isEmpty()
        ? measurementText()
        : m_staleNote + QLatin1Char('\n') + measurementText();
    m_boxAge.start();
    if (text == m_boxText && current) {
        if (moved)
            chooseBoxPlace(m_boxImage.deviceIndependentSize());
        return m_boxImage;
    }
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (m_boxLines.size() != lines.size())
        m_boxLines.resize(lines.size());
    const QFontMetrics metrics(font());
    int width = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStaticText &line = m_boxLines[i];
        if (line.text() != lines.at(i)) {
            line.setText(lines.at(i));
            line.setTextFormat(Qt::PlainText);
            line.prepare(QTransform(), font());
        }
        width = std::max(width, qCeil(line.size().width()));
    }
    const int lineHeight = metrics.height();
    const QSize size(width + 8, lineHeight * static_cast<int>(lines.size()) + 4);
    if (m_boxImage.size() != size * ratio || m_boxImage.devicePixelRatio() != ratio) {
        m_boxImage = QPixmap(size * ratio);
        m_boxImage.setDevicePixelRatio(ratio);
    }
    m_boxImage.fill(Qt::transparent);
    ++m_boxGeneration;
    QPainter p(&m_boxImage);
    p.setFont(font());
    p.setPen(QPen(kGridColour, 1));
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1));
    p.setPen(m_staleNote.isEmpty() ? QColor(40, 40, 40) : kStaleTextColour);
    for (qsizetype i = 0; i < m_boxLines.size(); ++i)
        p.drawStaticText(QPointF(4, 2 + lineHeight * i), m_boxLines.at(i));
    m_boxText = text;
    chooseBoxPlace(m_boxImage.deviceIndependentSize());
    if (m_boxOutside)
        readoutChangedLater();
    return m_boxImage;
}

void ChartView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    // The window's own pixels, when this paint goes to the screen: a dense
    // trace is drawn straight into them (see below).
    QPaintDevice *const device = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    QBackingStore *const store = backingStore();
    const bool toScreen = device && store && device == store->paintDevice();
    if (m_suspended && toScreen) {
        // Drawing is off: the screen keeps what it shows, as a window whose
        // redrawing is switched off does, and the repaint is owed.
        m_owed += event->region();
        return;
    }
    if (toScreen)
        m_shownWave = m_wave.points();

    const qreal ratio = devicePixelRatioF();
    if (m_backgroundStale || m_background.size() != size() * ratio)
        drawBackground();

    // A sweep repaints part of the plot area only; anything more (a resize,
    // an axis changed, the window uncovered) needs the axes and labels too.
    const QRect plotRegion = seriesRegion().intersected(rect());
    const bool wholeWidget = !plotRegion.contains(event->rect());
    if (wholeWidget)
        p.drawImage(0, 0, m_background);
    const QRegion painted = event->region() & plotRegion;
    if (!painted.isEmpty())
        paintPlot(p, device, painted, !wholeWidget);

    if (toScreen) {
        // What the screen shows now: the series where this paint drew them,
        // and what earlier paints left elsewhere.
        const QRegion all = event->region();
        m_drawnContent = (m_drawnContent - all) + (contentRegion() & all);
        const QRect box = measurementBox().toAlignedRect();
        if ((QRegion(box) + m_drawnBox - all).isEmpty()) {
            m_drawnBox = box;
            m_drawnBoxGeneration = m_boxGeneration;
        }
    }
}

QRect ChartView::toDevice(const QRect &rect) const
{
    const qreal ratio = devicePixelRatioF();
    return QRect(QPoint(qRound(rect.x() * ratio), qRound(rect.y() * ratio)), rect.size() * ratio);
}

void ChartView::paintPlot(QPainter &p, QPaintDevice *device, const QRegion &painted, bool withGrid)
{
    const qreal ratio = devicePixelRatioF();
    const QRectF plot = plotArea();
    const QRectF clip = plot.adjusted(0, -1, 1, 0);
    const QRect deviceClip(
        QPoint(qFloor(clip.left() * ratio), qFloor(clip.top() * ratio)),
        QPoint(qCeil(clip.right() * ratio) - 1, qCeil(clip.bottom() * ratio) - 1));
    const QPolygon &wave = wavePolyline();
    const QRect box = measurementBox().toAlignedRect();

    // Layers, bottom up: the grid, the measurement box (translucent, beneath
    // the lines: it never hides any part of a sweep), the waveform, the
    // trigger-level line and the marker.
    QRegion devicePainted;
    for (const QRect &r : painted)
        devicePainted += toDevice(r);
    QImage *const pixels = m_dense ? writablePixels(p, device, devicePainted) : nullptr;
    if (!m_dense || pixels) {
        if (withGrid) {
            for (const QRect &r : painted)
                p.drawImage(r.topLeft(), m_background, toDevice(r));
        }
        if (painted.intersects(box) && !m_boxOutside)
            p.drawPixmap(box.topLeft(), boxImage());
        p.setClipRect(clip);
        if (pixels) {
            // A dense trace (a slow time base): QPainter's one-pixel line
            // costs tens of instructions a pixel, so the waveform goes
            // straight into the pixels the painter draws on, within what
            // this paint covers.
            const QPoint offset = p.deviceTransform().map(QPoint(0, 0));
            for (const QRect &r : devicePainted)
                rasterizePolyline(*pixels, wave, offset,
                                  deviceClip.intersected(r).translated(offset), waveColour().rgb());
        } else {
            drawPolyline(p, wave, waveColour());
        }
        drawOverlay(p, plot);
        return;
    }

    // A dense trace on a device whose pixels cannot be reached (a pixmap, a
    // printer): the part of the plot area painted is composed off screen,
    // then copied in one go.
    const QRect region = painted.boundingRect();
    const QRect deviceRegion = toDevice(region);
    const QPoint deviceOrigin = deviceRegion.topLeft();
    const QSize deviceSize = deviceRegion.size();
    if (m_canvas.size() != deviceSize)
        m_canvas = QImage(deviceSize, QImage::Format_RGB32);
    m_canvas.setDevicePixelRatio(ratio);
    const qsizetype rowBytes = qsizetype(deviceSize.width()) * 4;
    for (int y = 0; y < deviceSize.height(); ++y)
        std::memcpy(m_canvas.scanLine(y),
                    m_background.constScanLine(deviceOrigin.y() + y) + deviceOrigin.x() * 4,
                    static_cast<std::size_t>(rowBytes));
    {
        QPainter q(&m_canvas);
        q.translate(-region.topLeft());
        if (!m_boxOutside)
            q.drawPixmap(box.topLeft(), boxImage());
    }
    rasterizePolyline(m_canvas, wave, -deviceOrigin, deviceClip.translated(-deviceOrigin),
                      waveColour().rgb());
    if (m_level.Count() > 0 || m_marker.Count() > 0) {
        QPainter q(&m_canvas);
        q.translate(-region.topLeft());
        q.setClipRect(clip);
        drawOverlay(q, plot);
    }
    p.drawImage(region.topLeft(), m_canvas);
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

int ChartView::strokePixels(const QPolygon &line)
{
    int pixels = 0;
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QPoint d = line.at(i) - line.at(i - 1);
        pixels += std::max(std::abs(d.x()), std::abs(d.y()));
    }
    return pixels;
}

void ChartView::drawPolyline(QPainter &p, const QPolygon &line, const QColor &colour) const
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
                       m_levelPolyline);
        drawPolyline(p, m_levelPolyline, kLevelColour);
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
