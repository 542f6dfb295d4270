#pragma once
// Drawing a list of points as one line with a cosmetic pen (one device pixel
// wide at every density), leaving out points that are not finite: the line
// breaks there instead of running off to a wild pixel.
// User-interface thread only.

#include <QColor>
#include <QList>
#include <QPointF>

#include <functional>

class QPainter;

void drawTrace(QPainter &p, const QList<QPointF> &points, const QColor &colour, double width,
               const std::function<QPointF(QPointF)> &toPixel);
