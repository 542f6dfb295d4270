/*
 * Draws the points as one polyline for each unbroken stretch of finite points, mapping them to
 * pixels as they are gathered.
 */
#include "plot/paint/TraceDrawing.h"

#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <cmath>

void drawTrace(QPainter &p, const QList<QPointF> &points, const QColor &colour, double width,
               const std::function<QPointF(QPointF)> &toPixel)
{
    if (points.isEmpty())
        return;
    QPen pen(colour, width);
    pen.setCosmetic(true);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPolygonF line;
    line.reserve(points.size());
    const auto flush = [&] {
        // A lone point between two gaps has no segment to draw, so it is painted as a dot.
        if (line.size() == 1)
            p.drawPoint(line.first());
        else if (line.size() > 1)
            p.drawPolyline(line);
        line.resize(0);
    };
    for (const QPointF &pt : points) {
        if (!std::isfinite(pt.x()) || !std::isfinite(pt.y())) {
            flush();
            continue;
        }
        line.append(toPixel(pt));
    }
    // The last stretch has no gap after it to trigger this.
    flush();
}
