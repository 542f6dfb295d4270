// A series of the chart: its own list of points, each change told to the
// chart.

#include "plot/ChartView.h"

void ChartSeries::Clear()
{
    if (m_points.isEmpty())
        return;
    m_points.clear();
    m_view.seriesChanged(*this);
}

// The decoders add every point of every sweep one at a time: the append is
// compiled into this function whole. Left to itself, GCC calls QList's
// generic insertion out of line here, a third more instructions a point.
[[gnu::flatten]] void ChartSeries::Add(double x, double y)
{
    m_points.append(QPointF(x, y));
    m_view.seriesChanged(*this);
}

void ChartSeries::Replace(const QList<QPointF> &points)
{
    if (points.isEmpty() && m_points.isEmpty())
        return;
    m_points = points;
    m_view.seriesChanged(*this);
}
