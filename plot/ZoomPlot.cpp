/*
 * Turns wheel, mouse and key input into a visible range on each axis and paints data through it.
 * Zooming, panning, band selection and fit() all end in setView(), which limits the spans and, on
 * a real change, has viewMoved() place the plot area again, ask for a repaint and emit
 * viewChanged(). toPixel() and toData() share that view and plot area, so the two must change
 * together. A paint copies the cached axes, lets the subclass draw its data, then adds the
 * selection band.
 */
#include "plot/ZoomPlot.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

const QColor kRubberBandColour(0, 120, 215);

constexpr double kMinZoom = 1e-5;  // smallest span, as a share of the full span
constexpr double kMaxZoom = 20;    // largest span, in full spans
constexpr double kWheelStep = 0.8; // span factor per wheel notch
constexpr double kKeyStep = 0.5;
constexpr int kBandMinPixels = 4; // a smaller band is a click

ZoomPlot::Range usable(ZoomPlot::Range r)
{
    // Refuses lo equal to hi as well, because toPixel() divides by the span.
    if (!std::isfinite(r.lo) || !std::isfinite(r.hi) || !(r.hi > r.lo))
        return {0, 1};
    return r;
}

} // namespace

ZoomPlot::ZoomPlot(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    layOut();
}

void ZoomPlot::setFullRanges(Range x, Range y)
{
    m_fullX = usable(x);
    m_fullY = usable(y);
}

void ZoomPlot::setCaptions(const QString &x, const QString &y)
{
    if (x == m_captionX && y == m_captionY)
        return;
    m_captionX = x;
    m_captionY = y;
    m_backgroundStale = true;
    layOut();
    update();
}

ZoomPlot::Range ZoomPlot::clampSpan(Range view, Range full) const
{
    view = usable(view);
    const double minSpan = full.span() * kMinZoom;
    const double maxSpan = full.span() * kMaxZoom;
    if (view.span() >= minSpan && view.span() <= maxSpan)
        return view;
    // The span is limited about the middle of the wanted view: with a full range of 0 to 10 the
    // largest span is 200, so a view of 0 to 400 becomes 100 to 300.
    const double span = std::clamp(view.span(), minSpan, maxSpan);
    const double mid = (view.lo + view.hi) / 2;
    return {mid - span / 2, mid + span / 2};
}

void ZoomPlot::setView(Range x, Range y)
{
    const Range nx = clampSpan(x, m_fullX);
    const Range ny = clampSpan(y, m_fullY);
    // An unchanged view emits nothing, so a slot on viewChanged() that sets the same view again
    // ends here instead of looping.
    if (nx == m_viewX && ny == m_viewY)
        return;
    m_viewX = nx;
    m_viewY = ny;
    viewMoved();
}

void ZoomPlot::fit() { setView(m_fullX, m_fullY); }

void ZoomPlot::zoomX(double factor, double about)
{
    // Both distances from the value under the pointer scale alike: in a view of 0 to 10, factor
    // 0.5 about 4 gives 2 to 7, with 4 still two fifths of the way along.
    const double at = toData({about, 0}).x();
    setView({at - (at - m_viewX.lo) * factor, at + (m_viewX.hi - at) * factor}, m_viewY);
}

void ZoomPlot::zoomY(double factor, double about)
{
    const double at = toData({0, about}).y();
    setView(m_viewX, {at - (at - m_viewY.lo) * factor, at + (m_viewY.hi - at) * factor});
}

void ZoomPlot::viewMoved()
{
    m_backgroundStale = true;
    // Done before the signal, so that a slot calling toPixel() gets the new plot area along with
    // the new view.
    layOut();
    update();
    emit viewChanged();
}

void ZoomPlot::layOut()
{
    m_plot = plotAreaFor({m_viewX, m_viewY, m_captionX, m_captionY}, size(), font());
}

QRectF ZoomPlot::plotArea() const { return m_plot; }

QPointF ZoomPlot::toPixel(QPointF d) const
{
    const QRectF plot = plotArea();
    return {plot.left() + (d.x() - m_viewX.lo) / m_viewX.span() * plot.width(),
            plot.bottom() - (d.y() - m_viewY.lo) / m_viewY.span() * plot.height()};
}

QPointF ZoomPlot::toData(QPointF px) const
{
    const QRectF plot = plotArea();
    return {m_viewX.lo + (px.x() - plot.left()) / plot.width() * m_viewX.span(),
            m_viewY.lo + (plot.bottom() - px.y()) / plot.height() * m_viewY.span()};
}

void ZoomPlot::drawBackground()
{
    const qreal ratio = devicePixelRatioF();
    m_background = QPixmap(size() * ratio);
    m_background.setDevicePixelRatio(ratio);
    m_background.fill(palette().color(QPalette::Base));
    QPainter p(&m_background);
    drawAxes(p, {m_viewX, m_viewY, m_captionX, m_captionY}, plotArea(), font());
    m_backgroundStale = false;
}

void ZoomPlot::paintEvent(QPaintEvent *)
{
    // The size test also catches a new device pixel ratio, as after a move to another screen,
    // which sets no stale flag here.
    if (m_backgroundStale || m_background.size() != size() * devicePixelRatioF())
        drawBackground();
    QPainter p(this);
    p.drawPixmap(0, 0, m_background);
    const QRectF plot = plotArea();
    p.save();
    p.setClipRect(plot.adjusted(0, -1, 1, 0));
    paintData(p, plot);
    p.restore();
    if (m_drag == Drag::Band) {
        QPen pen(kRubberBandColour, 1, Qt::DashLine);
        pen.setCosmetic(true);
        p.setPen(pen);
        p.setBrush(QColor(kRubberBandColour.red(), kRubberBandColour.green(), kRubberBandColour.blue(), 40));
        p.drawRect(QRectF(m_pressAt, m_bandEnd).normalized());
    }
}

void ZoomPlot::resizeEvent(QResizeEvent *event)
{
    m_backgroundStale = true;
    QWidget::resizeEvent(event);
    layOut();
}

void ZoomPlot::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        m_backgroundStale = true;
        layOut();
    }
    QWidget::changeEvent(event);
}

void ZoomPlot::wheelEvent(QWheelEvent *event)
{
    // Fine-grained wheels send parts of a notch: 60 units are half a notch, a factor of about
    // 0.894, and two of them make 0.8 again.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0) {
        event->ignore();
        return;
    }
    const double factor = std::pow(kWheelStep, notches);
    if (event->modifiers() & Qt::ControlModifier)
        zoomY(factor, event->position().y());
    else
        zoomX(factor, event->position().x());
    event->accept();
}

void ZoomPlot::mousePressEvent(QMouseEvent *event)
{
    m_pressAt = event->position();
    m_pressX = m_viewX;
    m_pressY = m_viewY;
    if (event->button() == Qt::RightButton
        || (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier))) {
        m_drag = Drag::Band;
        m_bandEnd = m_pressAt;
    } else if (event->button() == Qt::LeftButton) {
        m_drag = dataPress(event) ? Drag::Data : Drag::Pan;
    }
    event->accept();
}

void ZoomPlot::mouseMoveEvent(QMouseEvent *event)
{
    const QRectF plot = plotArea();
    switch (m_drag) {
    case Drag::Data:
        dataMove(event);
        break;
    case Drag::Pan: {
        const QPointF moved = event->position() - m_pressAt;
        // Reckoned from the view at the press, not from the last move, so rounding does not add
        // up. Dragging 100 pixels right on a plot 500 wide with a span of 10 shifts the view by
        // -2.
        const double dx = -moved.x() / plot.width() * m_pressX.span();
        // Pixels count downwards and values upwards, hence the sign opposite to dx. Letting go of
        // Ctrl in mid-drag puts the vertical axis back where it was at the press.
        const double dy = (event->modifiers() & Qt::ControlModifier)
            ? moved.y() / plot.height() * m_pressY.span()
            : 0.0;
        setView({m_pressX.lo + dx, m_pressX.hi + dx}, {m_pressY.lo + dy, m_pressY.hi + dy});
        break;
    }
    case Drag::Band:
        m_bandEnd = event->position();
        update();
        break;
    case Drag::None:
        break;
    }
}

void ZoomPlot::mouseReleaseEvent(QMouseEvent *event)
{
    const Drag drag = m_drag;
    m_drag = Drag::None;
    if (drag == Drag::Data) {
        dataRelease(event);
    } else if (drag == Drag::Band) {
        // Needed even when the band is too small to zoom, or its outline would stay on screen.
        update();
        const QPointF a = toData(m_pressAt);
        const QPointF b = toData(event->position());
        const bool wide = std::abs(event->position().x() - m_pressAt.x()) >= kBandMinPixels;
        const bool tall = std::abs(event->position().y() - m_pressAt.y()) >= kBandMinPixels;
        const bool alsoY = (event->modifiers() & Qt::ControlModifier) && tall;
        if (wide || alsoY) {
            // The ends are sorted because a band may be drawn in either direction; an axis the
            // band does not select keeps its view.
            setView(wide ? Range{std::min(a.x(), b.x()), std::max(a.x(), b.x())} : m_viewX,
                    alsoY ? Range{std::min(a.y(), b.y()), std::max(a.y(), b.y())} : m_viewY);
        }
    }
}

void ZoomPlot::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        fit();
}

void ZoomPlot::keyPressEvent(QKeyEvent *event)
{
    const bool y = event->modifiers() & Qt::ControlModifier;
    const QRectF plot = plotArea();
    const QPointF centre = plot.center();
    switch (event->key()) {
    case Qt::Key_Home:
        fit();
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        y ? zoomY(kKeyStep, centre.y()) : zoomX(kKeyStep, centre.x());
        break;
    case Qt::Key_Minus:
        y ? zoomY(1 / kKeyStep, centre.y()) : zoomX(1 / kKeyStep, centre.x());
        break;
    default:
        // Other keys are left to QWidget, and the early return keeps them from being accepted
        // here.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}
