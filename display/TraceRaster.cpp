#include "display/TraceRaster.h"

#include <cstdlib>

namespace {

struct Canvas {
    uchar *bits;
    qsizetype stride;
    int left, top, right, bottom;   // the clip, inclusive
    QRgb colour;

    bool inside(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    void set(int x, int y) const { reinterpret_cast<QRgb *>(bits + y * stride)[x] = colour; }
};

// Bresenham's line from a to b; Checked tests every pixel against the clip,
// which a segment with both ends inside it does not need.
template <bool Checked>
void walk(const Canvas &c, QPoint a, QPoint b)
{
    const int dx = std::abs(b.x() - a.x());
    const int dy = -std::abs(b.y() - a.y());
    const int sx = a.x() < b.x() ? 1 : -1;
    const int sy = a.y() < b.y() ? 1 : -1;
    int err = dx + dy;
    int x = a.x();
    int y = a.y();
    for (;;) {
        if (!Checked || c.inside(x, y))
            c.set(x, y);
        if (x == b.x() && y == b.y())
            return;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void segment(const Canvas &c, QPoint a, QPoint b)
{
    // A segment wholly on one side of the clip draws nothing.
    if ((a.x() < c.left && b.x() < c.left) || (a.x() > c.right && b.x() > c.right)
        || (a.y() < c.top && b.y() < c.top) || (a.y() > c.bottom && b.y() > c.bottom))
        return;
    if (c.inside(a.x(), a.y()) && c.inside(b.x(), b.y()))
        walk<false>(c, a, b);
    else
        walk<true>(c, a, b);
}

} // namespace

void rasterizePolyline(QImage &image, const QPolygon &line, const QPoint &offset, const QRect &clip,
                       QRgb colour)
{
    if (line.isEmpty() || image.isNull() || image.depth() != 32)
        return;
    const QRect bounds = clip.intersected(image.rect());
    if (bounds.isEmpty())
        return;
    const Canvas canvas{image.bits(), image.bytesPerLine(), bounds.left(), bounds.top(),
                        bounds.right(), bounds.bottom(), colour};
    if (line.size() == 1) {
        const QPoint p = line.first() + offset;
        if (canvas.inside(p.x(), p.y()))
            canvas.set(p.x(), p.y());
        return;
    }
    for (qsizetype i = 1; i < line.size(); ++i)
        segment(canvas, line.at(i - 1) + offset, line.at(i) + offset);
}
