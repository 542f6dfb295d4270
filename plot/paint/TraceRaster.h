#pragma once
// Draws a one-pixel polyline straight into an image's pixels: the waveform
// of a sweep, which at the slow time bases swings across the whole chart
// between almost every two samples. Painting it through QPainter's cosmetic
// stroker costs some thirty instructions a pixel; this costs a few.
//
// Pure: no state; callable from any thread on an image that no painter is
// drawing on.

#include <QImage>
#include <QPolygon>
#include <QRect>
#include <QRgb>

// Draws the polyline (in the image's device pixels, offset added) in colour,
// each segment with Bresenham's line, both ends included. Only pixels within
// clip (device pixels, intersected with the image) are written. image must
// be Format_RGB32 or Format_ARGB32(_Premultiplied) with an opaque colour.
void rasterizePolyline(QImage &image, const QPolygon &line, const QPoint &offset, const QRect &clip,
                       QRgb colour);
