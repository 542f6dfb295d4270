/*
 * Draws the sweep on show with its fading predecessors, a reference trace, marker circles and four
 * cursors, on top of the view handling of ZoomPlot. Cursor positions are kept in data units and
 * turned into pixels only for painting and for finding the one under the mouse, so a zoom does not
 * change their values. A drag runs from dataPress() through dataMove() to placeCursor(), an arrow
 * key through nudge(). Both paths end in setCursors(), which repaints and emits cursorsMoved()
 * only if a value changed; setAxes() moves the cursors itself and emits the signal too.
 */
#include "plot/AnalysisPlot.h"

#include "plot/paint/PlotColours.h"
#include "plot/paint/TraceDrawing.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

const QColor kLiveColour(0, 0, 255);
const QColor kReferenceColour(255, 140, 0);
const QColor kTriggerMarkerColour(255, 0, 0);
const QColor &kTimeCursorColour = plotColours::timeCursor;
const QColor &kVoltCursorColour = plotColours::voltCursor;
constexpr double kGrabPixels = 6; // a press this close to a cursor takes it
constexpr double kMarkerRadius = 4;
constexpr int kPersistenceAlpha = 150; // of the newest faded sweep; the oldest fades to nearly none

// The part of an ascending sweep that the view [lo, hi] shows, with one
// point either side so the line reaches the edges. Any other order: all.
QList<QPointF> visiblePart(const QList<QPointF> &points, double lo, double hi)
{
    // The binary searches below need ascending x, so unordered points are returned whole, as are
    // lists too short to be worth cutting.
    if (points.size() < 3
        || !std::is_sorted(points.begin(), points.end(),
                           [](QPointF a, QPointF b) { return a.x() < b.x(); }))
        return points;
    const auto first = std::lower_bound(points.begin(), points.end(), lo,
                                        [](QPointF p, double v) { return p.x() < v; });
    const auto last = std::upper_bound(points.begin(), points.end(), hi,
                                       [](double v, QPointF p) { return v < p.x(); });
    // Example: with x = 0, 1, 2, 3, 4, 5 and a view of 1.5 to 3.5, first is index 2 and last is
    // index 4, so from = 1 and to = 5, and the points 1 to 4 remain. The bounds keep the extra
    // neighbour from running off either end of the list.
    const qsizetype from = std::max<qsizetype>(0, (first - points.begin()) - 1);
    const qsizetype to = std::min<qsizetype>(points.size(), (last - points.begin()) + 1);
    return points.mid(from, to - from);
}

bool isTime(AnalysisPlot::Cursor c)
{
    return c == AnalysisPlot::Cursor::A || c == AnalysisPlot::Cursor::B;
}

} // namespace

AnalysisPlot::AnalysisPlot(QWidget *parent)
    : ZoomPlot(parent)
{
}

void AnalysisPlot::setAxes(double timeMax, double voltMax, sweeps::TimeUnit unit, Range record)
{
    // Unchanged axes must leave the user's zoom and cursors alone, since everything below resets
    // the view.
    if (timeMax == m_timeMax && voltMax == m_voltMax && unit == m_unit && record == m_record)
        return;
    // Both this and the old unit must be read before the members are overwritten: they decide
    // whether the cursors get starting places or are carried over from the old unit to the new.
    const bool first = m_timeMax <= 0 || m_voltMax <= 0;
    const sweeps::TimeUnit before = m_unit;
    m_timeMax = timeMax;
    m_voltMax = voltMax;
    m_unit = unit;
    m_record = record;
    const Range panelX{0, timeMax};
    const Range panelY{0, voltMax};
    // The full range covers the record and the panel together, while the view set below starts on
    // the panel alone. A record from -200 to 800 with timeMax 500 gives a full range of -200 to
    // 800 and a view of 0 to 500.
    setFullRanges({std::min(record.lo, 0.0), std::max(record.hi, timeMax)}, panelY);
    m_cursors = first ? analysis::firstCursorPlaces(timeMax, voltMax)
                      : analysis::keptCursorPlaces(m_cursors, before, unit, timeMax, voltMax);
    setCaptions(unit == sweeps::TimeUnit::Microseconds ? QStringLiteral("time (μs)")
                                                       : QStringLiteral("time (ms)"),
                QStringLiteral("V"));
    if (panelX.span() > 0 && panelY.span() > 0)
        setView(panelX, panelY);
    else
        fit();
    update();
    // Emitted without comparing positions, because the unit they are read in may have changed.
    emit cursorsMoved();
}

void AnalysisPlot::setTraces(const QList<QPointF> &shown,
                             const std::deque<QList<QPointF>> &persistence,
                             const QList<QPointF> &reference, const QList<QPointF> &marker)
{
    // Qt lists share their data until one is modified, so keeping copies here does not duplicate
    // the points.
    m_shown = shown;
    m_persistence = persistence;
    m_reference = reference;
    m_marker = marker;
    update();
}

void AnalysisPlot::setCursors(const Cursors &c)
{
    if (c == m_cursors)
        return;
    m_cursors = c;
    update();
    emit cursorsMoved();
}

void AnalysisPlot::paintData(QPainter &p, const QRectF &)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    const auto toPx = [this](QPointF d) { return toPixel(d); };
    const Range x = viewX();
    drawTrace(p, visiblePart(m_reference, x.lo, x.hi), kReferenceColour, 1.5, toPx);
    // The newest sweep of the persistence is the one on show, drawn last.
    const int faded = std::max(0, static_cast<int>(m_persistence.size()) - 1);
    // Oldest first, so newer sweeps cover older ones. With five sweeps held, four are faded and
    // their alphas are 37, 75, 112 and 150. The floor of 12 matters from 13 faded sweeps on, where
    // the oldest would otherwise drop to 11 or less.
    for (int i = 0; i < faded; ++i) {
        QColor c = kLiveColour;
        c.setAlpha(std::max(12, kPersistenceAlpha * (i + 1) / faded));
        drawTrace(p, visiblePart(m_persistence[static_cast<std::size_t>(i)], x.lo, x.hi), c, 1,
                  toPx);
    }
    drawTrace(p, visiblePart(m_shown, x.lo, x.hi), kLiveColour, 1, toPx);
    if (!m_marker.isEmpty()) {
        QPen pen(kTriggerMarkerColour, 1.5);
        pen.setCosmetic(true);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        for (const QPointF &pt : m_marker) {
            if (std::isfinite(pt.x()) && std::isfinite(pt.y()))
                p.drawEllipse(toPixel(pt), kMarkerRadius, kMarkerRadius);
        }
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    drawCursors(p, plotArea());
}

void AnalysisPlot::drawCursors(QPainter &p, const QRectF &plot)
{
    const QFontMetrics metrics(font());
    const auto tag = [&](const QString &text, QPointF at, const QColor &colour, bool selected) {
        const QRectF box(at, QSizeF(metrics.horizontalAdvance(text) + 6, metrics.height()));
        p.setPen(Qt::NoPen);
        p.setBrush(selected ? colour : colour.lighter(170));
        p.drawRect(box);
        p.setPen(selected ? Qt::white : Qt::black);
        p.drawText(box, Qt::AlignCenter, text);
    };
    const auto line = [&](const QColor &colour) {
        QPen pen(colour, 1, Qt::DashLine);
        pen.setCosmetic(true);
        p.setPen(pen);
    };
    const struct {
        Cursor c;
        double value;
        const char *name;
    } cursors[] = {{Cursor::A, m_cursors.timeA, "A"},
                   {Cursor::B, m_cursors.timeB, "B"},
                   {Cursor::V1, m_cursors.voltA, "V1"},
                   {Cursor::V2, m_cursors.voltB, "V2"}};
    for (const auto &k : cursors) {
        // One time cursor and one voltage cursor are selected independently, so two tags can be
        // highlighted at once: the left and right keys move one, up and down the other.
        const bool selected = k.c == m_selectedTime || k.c == m_selectedVolt;
        const QString name = QString::fromLatin1(k.name);
        if (isTime(k.c)) {
            // Rounding and adding a half puts the line on the centre of a pixel column. A cursor
            // outside the view is skipped but keeps its value.
            const double px = std::round(toPixel({k.value, 0}).x()) + 0.5;
            if (px < plot.left() - 1 || px > plot.right() + 1)
                continue;
            line(kTimeCursorColour);
            p.drawLine(QPointF(px, plot.top()), QPointF(px, plot.bottom()));
            tag(name, {px + 1, plot.top() + 1}, kTimeCursorColour, selected);
        } else {
            const double py = std::round(toPixel({0, k.value}).y()) + 0.5;
            if (py < plot.top() - 1 || py > plot.bottom() + 1)
                continue;
            line(kVoltCursorColour);
            p.drawLine(QPointF(plot.left(), py), QPointF(plot.right(), py));
            tag(name,
                {plot.right() - metrics.horizontalAdvance(name) - 7, py - metrics.height() - 1},
                kVoltCursorColour, selected);
        }
    }
}

std::optional<AnalysisPlot::Cursor> AnalysisPlot::cursorAt(QPointF pixel) const
{
    std::optional<Cursor> best;
    // The limit shrinks to the best distance so far, and a distance equal to it still counts. The
    // last cursor considered therefore wins a tie: A before B, and V1 before V2.
    double nearest = kGrabPixels;
    const auto consider = [&](Cursor c, double distance) {
        if (distance <= nearest) {
            nearest = distance;
            best = c;
        }
    };
    consider(Cursor::V2, std::abs(toPixel({0, m_cursors.voltB}).y() - pixel.y()));
    consider(Cursor::V1, std::abs(toPixel({0, m_cursors.voltA}).y() - pixel.y()));
    // Time cursors win a tie: they are what a user most often moves.
    consider(Cursor::B, std::abs(toPixel({m_cursors.timeB, 0}).x() - pixel.x()));
    consider(Cursor::A, std::abs(toPixel({m_cursors.timeA, 0}).x() - pixel.x()));
    return best;
}

void AnalysisPlot::placeCursor(Cursor c, QPointF pixel)
{
    const QRectF plot = plotArea();
    // A drag beyond the plot leaves the cursor at the edge of the visible range.
    const QPointF inside(std::clamp(pixel.x(), plot.left(), plot.right()),
                         std::clamp(pixel.y(), plot.top(), plot.bottom()));
    const QPointF d = toData(inside);
    Cursors next = m_cursors;
    switch (c) {
    case Cursor::A:
        next.timeA = d.x();
        break;
    case Cursor::B:
        next.timeB = d.x();
        break;
    case Cursor::V1:
        next.voltA = d.y();
        break;
    case Cursor::V2:
        next.voltB = d.y();
        break;
    }
    setCursors(next);
}

void AnalysisPlot::nudge(Cursor c, double pixels)
{
    const QRectF plot = plotArea();
    // Steps are in screen pixels, so they get finer as the user zooms in. Pixel y grows downwards
    // and volts upwards, hence the minus: with 5 V over 500 pixels, Up passes -1 and adds 0.01 V.
    const double dx = pixels * viewX().span() / plot.width();
    const double dy = -pixels * viewY().span() / plot.height();
    Cursors next = m_cursors;
    switch (c) {
    case Cursor::A:
        next.timeA += dx;
        break;
    case Cursor::B:
        next.timeB += dx;
        break;
    case Cursor::V1:
        next.voltA += dy;
        break;
    case Cursor::V2:
        next.voltB += dy;
        break;
    }
    setCursors(next);
}

bool AnalysisPlot::dataPress(QMouseEvent *event)
{
    if (!plotArea()
             .adjusted(-kGrabPixels, -kGrabPixels, kGrabPixels, kGrabPixels)
             .contains(event->position()))
        return false;
    m_dragged = cursorAt(event->position());
    if (!m_dragged)
        return false;
    (isTime(*m_dragged) ? m_selectedTime : m_selectedVolt) = *m_dragged;
    // The press only selects; the cursor keeps its value until the mouse moves.
    update();
    return true;
}

void AnalysisPlot::dataMove(QMouseEvent *event)
{
    // The cursor taken at the press is followed even when the pointer passes closer to another
    // one.
    if (m_dragged)
        placeCursor(*m_dragged, event->position());
}

void AnalysisPlot::keyPressEvent(QKeyEvent *event)
{
    const double step = (event->modifiers() & Qt::ShiftModifier) ? 10 : 1;
    // With Ctrl or Alt, letters and digits are shortcuts of the window.
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    // With Ctrl or Alt held, keys from 0 to Z become 0 and reach the default branch; arrow keys
    // lie outside that range and still move the cursors.
    const int key =
        plain || event->key() < Qt::Key_0 || event->key() > Qt::Key_Z ? event->key() : 0;
    switch (key) {
    case Qt::Key_A:
        m_selectedTime = Cursor::A;
        update();
        break;
    case Qt::Key_B:
        m_selectedTime = Cursor::B;
        update();
        break;
    case Qt::Key_1:
        m_selectedVolt = Cursor::V1;
        update();
        break;
    case Qt::Key_2:
        m_selectedVolt = Cursor::V2;
        update();
        break;
    case Qt::Key_Left:
        nudge(m_selectedTime, -step);
        break;
    case Qt::Key_Right:
        nudge(m_selectedTime, step);
        break;
    case Qt::Key_Up:
        nudge(m_selectedVolt, -step);
        break;
    case Qt::Key_Down:
        nudge(m_selectedVolt, step);
        break;
    default:
        // The base class gets the original event and decides whether to accept it, hence the
        // return before accept().
        ZoomPlot::keyPressEvent(event);
        return;
    }
    event->accept();
}
