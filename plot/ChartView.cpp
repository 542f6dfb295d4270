#include "plot/ChartView.h"

#include <QEvent>
#include <QFocusEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kLabelPixels = 10;
// The measurement box's numbers: larger than the tick labels, to be read at
// a glance, and still a small part of the plot area (about 230 x 80 pixels).
constexpr int kBoxPixels = 12;

QFont boxFont(QFont font)
{
    font.setPixelSize(kBoxPixels);
    return font;
}

} // namespace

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
    m_box.setFont(boxFont(font()));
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

void ChartView::setTimeAxisMax(double max) { setTimeAxis(max, m_shown.timeUnit); }

void ChartView::setTimeAxis(double max, sweeps::TimeUnit unit)
{
    const sweeps::TimeUnit before = m_shown.timeUnit;
    m_shown.timeMax = max;
    m_shown.timeUnit = unit;
    m_cursors.at = analysis::keptCursorPlaces(m_cursors.at, before, unit, max, m_shown.voltMax);
    axesChanged();
    if (anyCursorPlaced())
        cursorsMoved();
}

void ChartView::setVoltAxisMax(double max)
{
    m_shown.voltMax = max;
    m_cursors.at = analysis::keptCursorPlaces(m_cursors.at, m_shown.timeUnit, m_shown.timeUnit,
                                              m_shown.timeMax, max);
    axesChanged();
    if (anyCursorPlaced())
        cursorsMoved();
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
    setTimeAxis(m_shown.timeMax, unit);
}

void ChartView::setMeasured(const std::optional<QList<QPointF>> &record, double recordSpan,
                            const QString &scope)
{
    if (!record && !m_shown.record && scope == m_shown.scope)
        return;
    const bool scopeChanged = scope != m_shown.scope || record.has_value() != m_shown.record.has_value();
    m_shown.record = record;
    m_shown.recordSpan = recordSpan;
    m_shown.scope = scope;
    m_box.numbersChanged();
    // A new choice shows at once; a new record of the same choice at the box's pace.
    if (scopeChanged) {
        m_box.showNow();
        if (!m_drawing.suspended)
            prepareToDraw();
        update(seriesRegion());
    }
}

// The sampling changes with the settings, not with every sweep: the box
// tells it at once, never a rate beside numbers of another.
void ChartView::setSampleRate(std::optional<double> hz)
{
    m_shown.sampling.sampleRateHz = hz;
    m_box.showNow();
    update();
}

void ChartView::setGeneratorFrequency(std::optional<double> hz)
{
    m_shown.sampling.generatorHz = hz;
    m_box.showNow();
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
        // The line went away in the middle of a sweep: the screen shows
        // (or is about to show) the last whole one, and the waveform takes
        // it back.
        m_wave.Replace(m_drawing.lastWhole);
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
    //
    // The paint is asked for, not made now: sweeps that come faster than the
    // window system shows them are painted once, the newest (Qt joins the
    // asks made before the next paint into one).
    prepareToDraw();
    const QRegion region = m_drawing.owed + sweepRegion();
    m_drawing.owed = QRegion();
    update(region);
    m_drawing.lastWhole = m_wave.points();
    if (m_drawing.waveChanged) {
        m_drawing.waveChanged = false;
        m_drawing.sweepOwed = true;
        emit sweepDrawn();
    }
}

void ChartView::seriesChanged(const ChartSeries &series)
{
    if (&series == &m_wave) {
        // A cleared waveform takes its numbers with it at once: none stay
        // over an empty chart.
        if (m_wave.Count() == 0)
            m_box.showNow();
        else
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
    if (m_shown.record)
        return BoxReading{*m_shown.record, m_shown.recordSpan, m_shown.timeUnit,
                          m_shown.sampling, m_shown.staleNote, cursorText(), m_shown.scope};
    return BoxReading{m_wave.points(), m_shown.timeMax, m_shown.timeUnit, m_shown.sampling,
                      m_shown.staleNote, cursorText(), m_shown.scope};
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
        m_box.setFont(boxFont(font()));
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

double ChartView::timeAt(double x) const
{
    const QRectF plot = plotArea();
    const double time = (x - plot.left()) / plot.width() * m_shown.timeMax;
    return std::clamp(time, 0.0, m_shown.timeMax);
}

bool ChartView::onMarker(const QPointF &at) const
{
    if (!m_markerDraggable || m_marker.Count() == 0)
        return false;
    const QPointF centre = toPixel(m_marker.points().first(), plotArea());
    return std::hypot(at.x() - centre.x(), at.y() - centre.y()) <= kMarkerGrabPixels;
}

void ChartView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && onMarker(event->position())) {
        m_markerDrag = true;
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && onLevelLine(event->position())) {
        m_levelDrag = true;
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        std::optional<Cursor> taken = cursorAt(event->position());
        if (!taken)
            taken = cursorFromEdge(event->position());
        if (taken) {
            m_cursors.dragged = taken;
            setCursorValue(*taken, cursorValueAt(*taken, event->position()));
            event->accept();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void ChartView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_markerDrag) {
        emit markerDragged(timeAt(event->position().x()));
        return;
    }
    if (m_levelDrag) {
        emit levelDragged(voltsAt(event->position().y()));
        return;
    }
    if (m_cursors.dragged) {
        setCursorValue(*m_cursors.dragged, cursorValueAt(*m_cursors.dragged, event->position()));
        return;
    }
    // The pointer says what can be taken: the marker along the time axis,
    // the level line or a voltage cursor up and down, a time cursor sideways.
    std::optional<Qt::CursorShape> shape;
    if (onMarker(event->position()))
        shape = Qt::SizeHorCursor;
    else if (onLevelLine(event->position()))
        shape = Qt::SizeVerCursor;
    else if (const std::optional<Cursor> c = cursorAt(event->position()))
        shape = isTime(*c) ? Qt::SizeHorCursor : Qt::SizeVerCursor;
    if (!shape)
        unsetCursor();
    else if (cursor().shape() != *shape)
        setCursor(*shape);
    QWidget::mouseMoveEvent(event);
}

void ChartView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_markerDrag && event->button() == Qt::LeftButton) {
        m_markerDrag = false;
        emit markerDropped(timeAt(event->position().x()));
        return;
    }
    if (m_levelDrag && event->button() == Qt::LeftButton) {
        m_levelDrag = false;
        emit levelDropped(voltsAt(event->position().y()));
        return;
    }
    if (m_cursors.dragged && event->button() == Qt::LeftButton) {
        const Cursor c = *m_cursors.dragged;
        m_cursors.dragged.reset();
        // Dropped off the plot area (back on the axis it came from, or
        // beyond the chart), the cursor is gone.
        if (!plotArea().adjusted(-1, -1, 1, 1).contains(event->position())) {
            m_cursors.placed[index(c)] = false;
            cursorsMoved();
        }
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ChartView::focusInEvent(QFocusEvent *event) { event->accept(); }
void ChartView::focusOutEvent(QFocusEvent *event) { event->accept(); }
