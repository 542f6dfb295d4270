// The chart's cursors: placed by a drag from an axis's labels, taken near
// their lines, removed when dropped off the plot area, kept across the
// axes' changes, drawn over the series, and their differences in the box.

#include "plot/ChartView.h"

#include "analysis/AnalysisReadout.h"
#include "plot/paint/PlotColours.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

// How far beside the plot area an axis's labels reach, for a press there.
constexpr double kEdgeReach = 30;

// A cursor's value among the four (const or not).
template <class Places>
auto &valueOf(Places &at, ChartView::Cursor c)
{
    // V2 leaves the switch by break so that the return after it covers the last case and every
    // path returns a reference. Through a const Places that reference is const too.
    switch (c) {
    case ChartView::Cursor::A:
        return at.timeA;
    case ChartView::Cursor::B:
        return at.timeB;
    case ChartView::Cursor::V1:
        return at.voltA;
    case ChartView::Cursor::V2:
        break;
    }
    return at.voltB;
}

} // namespace

bool ChartView::anyCursorPlaced() const
{
    return std::any_of(m_cursors.placed.begin(), m_cursors.placed.end(), [](bool p) { return p; });
}

// Gives the stored value even for a cursor that is not placed, so check cursorPlaced() first.
double ChartView::cursorValue(Cursor c) const { return valueOf(m_cursors.at, c); }

// Setting a value also places the cursor. A NaN or infinite value is dropped before anything
// changes; any other is held on the axis, so 12 on an axis ending at 10 is stored as 10.
void ChartView::setCursorValue(Cursor c, double value)
{
    const double max = isTime(c) ? m_shown.timeMax : m_shown.voltMax;
    if (!std::isfinite(value))
        return;
    valueOf(m_cursors.at, c) = std::clamp(value, 0.0, max);
    m_cursors.placed[index(c)] = true;
    cursorsMoved();
}

void ChartView::placeCursor(Cursor c, double value) { setCursorValue(c, value); }

void ChartView::removeCursors()
{
    if (!anyCursorPlaced())
        return;
    // Only the flags are cleared; the values in m_cursors.at stay. The drag is ended as well, so
    // it cannot go on with a cursor that is no longer placed.
    m_cursors.placed = {};
    m_cursors.dragged.reset();
    cursorsMoved();
}

// The inverse of toPixel() for time, held to the axis: with the plot's left at 28, a width of 400
// and a maximum of 10, x = 128 gives 2.5.
double ChartView::cursorValueAt(Cursor c, const QPointF &at) const
{
    const QRectF plot = plotArea();
    if (isTime(c))
        return std::clamp((at.x() - plot.left()) / plot.width() * m_shown.timeMax, 0.0,
                          m_shown.timeMax);
    return voltsAt(at.y());
}

std::optional<ChartView::Cursor> ChartView::cursorAt(const QPointF &at) const
{
    const QRectF plot = plotArea();
    // The two-pixel margin keeps a cursor lying exactly on the plot's border within reach.
    if (!plot.adjusted(-2, -2, 2, 2).contains(at))
        return std::nullopt;
    std::optional<Cursor> best;
    double nearest = kCursorGrabPixels;
    // Time cursors win a tie: they are what a user most often moves.
    for (const Cursor c : {Cursor::V2, Cursor::V1, Cursor::B, Cursor::A}) {
        if (!cursorPlaced(c))
            continue;
        const QPointF line = isTime(c) ? toPixel({cursorValue(c), 0}, plot)
                                       : toPixel({0, cursorValue(c)}, plot);
        const double distance = isTime(c) ? std::abs(line.x() - at.x()) : std::abs(line.y() - at.y());
        // Equality counts, so the later cursor in the loop wins a tie: with V1 and A both 3 pixels
        // away, A is taken.
        if (distance <= nearest) {
            nearest = distance;
            best = c;
        }
    }
    return best;
}

// Picks the cursor that a press on an axis's labels brings in: the first of the pair not yet
// placed, or the nearer one once both are. The corner beside both axes belongs to neither.
std::optional<ChartView::Cursor> ChartView::cursorFromEdge(const QPointF &at) const
{
    const QRectF plot = plotArea();
    const bool onTimeLabels = at.y() > plot.bottom() && at.y() <= plot.bottom() + kEdgeReach
        && at.x() >= plot.left() && at.x() <= plot.right();
    const bool onVoltLabels = at.x() < plot.left() && at.x() >= plot.left() - kEdgeReach
        && at.y() >= plot.top() && at.y() <= plot.bottom();
    if (!onTimeLabels && !onVoltLabels)
        return std::nullopt;
    const Cursor first = onTimeLabels ? Cursor::A : Cursor::V1;
    const Cursor second = onTimeLabels ? Cursor::B : Cursor::V2;
    if (!cursorPlaced(first))
        return first;
    if (!cursorPlaced(second))
        return second;
    const double here = cursorValueAt(first, at);
    // With A at 2 and B at 8, a press at 5 is 3 from each, and the tie goes to A.
    return std::abs(cursorValue(first) - here) <= std::abs(cursorValue(second) - here) ? first
                                                                                       : second;
}

QString ChartView::cursorText() const
{
    if (!anyCursorPlaced())
        return {};
    const analysis::CursorPlaces &c = m_cursors.at;
    const analysis::CursorReadout r =
        analysis::readCursors({}, m_shown.timeUnit, c.timeA, c.timeB, c.voltA, c.voltB);
    const QStringList lines = AnalysisReadout::deltaLines(
        r, m_shown.timeUnit, cursorPlaced(Cursor::A) && cursorPlaced(Cursor::B),
        cursorPlaced(Cursor::V1) && cursorPlaced(Cursor::V2));
    // As the box pairs its numbers: ΔT | 1/ΔT, then ΔV.
    return lines.at(0) + QStringLiteral("   ") + lines.at(1) + QLatin1Char('\n') + lines.at(2);
}

void ChartView::cursorsMoved()
{
    // The box shows the differences at once, whatever its pace.
    m_box.showNow();
    // While drawing is suspended the preparation is skipped, but the update is still requested:
    // paintEvent() records it as owed.
    if (!m_drawing.suspended)
        prepareToDraw();
    // The whole plot area is repainted because contentRegion() does not count the cursor lines; a
    // smaller region could leave the old line standing.
    update(seriesRegion());
    emit cursorsChanged();
}

// Called first in drawOverlay(), so the level line and the marker lie over the cursors.
void ChartView::drawCursors(QPainter &p, const QRectF &plot)
{
    if (!anyCursorPlaced())
        return;
    const QFontMetrics metrics(font());
    const auto draw = [&](Cursor c, const char *name) {
        if (!cursorPlaced(c))
            return;
        const QColor &colour = isTime(c) ? plotColours::timeCursor : plotColours::voltCursor;
        QPen pen(colour, 1, Qt::DashLine);
        pen.setCosmetic(true);
        p.setPen(pen);
        const QString tag = QString::fromLatin1(name);
        if (isTime(c)) {
            // The half moves the line to a pixel's centre: 128.3 becomes 128.5.
            const double x = std::round(toPixel({cursorValue(c), 0}, plot).x()) + 0.5;
            p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
            p.drawText(QPointF(x + 2, plot.top() + metrics.ascent() + 1), tag);
        } else {
            const double y = std::round(toPixel({0, cursorValue(c)}, plot).y()) + 0.5;
            p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            // The text's baseline is raised by the descent, so the tag sits just above its line.
            p.drawText(QPointF(plot.left() + 2, y - metrics.descent() - 1), tag);
        }
    };
    draw(Cursor::A, "A");
    draw(Cursor::B, "B");
    draw(Cursor::V1, "V1");
    draw(Cursor::V2, "V2");
}
