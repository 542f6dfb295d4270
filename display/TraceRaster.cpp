#include "display/TraceRaster.h"

#include <cstdlib>

namespace {

struct Canvas {
    uchar *bits;
    qsizetype stride;
    int left, top, right, bottom; // the clip, inclusive
    QRgb colour;

    bool inside(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    void set(int x, int y) const { reinterpret_cast<QRgb *>(bits + y * stride)[x] = colour; }
};

// Bresenham's line from a to b, stepping along its longer axis (a steep
// edge of the trace walks down its rows); Checked tests every pixel against
// the clip, which a segment with both ends inside it does not need.
template <bool Checked>
void walk(const Canvas &c, QPoint a, QPoint b)
{
    int dx = b.x() - a.x();
    int dy = b.y() - a.y();
    const int sx = dx < 0 ? -1 : 1;
    const int sy = dy < 0 ? -1 : 1;
    dx = std::abs(dx);
    dy = std::abs(dy);
    int x = a.x();
    int y = a.y();
    // Within the clip the walk moves a pointer: a step along a row is one
    // pixel, a step down the columns one stride.
    QRgb *pixel = nullptr;
    if constexpr (!Checked)
        pixel = reinterpret_cast<QRgb *>(c.bits + y * c.stride) + x;
    const qsizetype rowStep = sy * (c.stride / qsizetype(sizeof(QRgb)));
    const auto put = [&] {
        if constexpr (Checked) {
            if (c.inside(x, y))
                c.set(x, y);
        } else {
            *pixel = c.colour;
        }
    };
    // The pointer moves only where it points into the clip.
    const auto movePixel = [&](qsizetype by) {
        if constexpr (!Checked)
            pixel += by;
    };
    if (dy >= dx) {
        // One pixel a row; the column moves when the error crosses half a step.
        int err = 2 * dx - dy;
        for (int i = 0;; ++i) {
            put();
            if (i == dy)
                break;
            if (err > 0) {
                x += sx;
                movePixel(sx);
                err -= 2 * dy;
            }
            err += 2 * dx;
            y += sy;
            movePixel(rowStep);
        }
    } else {
        int err = 2 * dy - dx;
        for (int i = 0;; ++i) {
            put();
            if (i == dx)
                break;
            if (err > 0) {
                y += sy;
                movePixel(rowStep);
                err -= 2 * dx;
            }
            err += 2 * dy;
            x += sx;
            movePixel(sx);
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
    const Canvas canvas{image.bits(),   image.bytesPerLine(), bounds.left(), bounds.top(),
                        bounds.right(), bounds.bottom(),      colour};
    if (line.size() == 1) {
        const QPoint p = line.first() + offset;
        if (canvas.inside(p.x(), p.y()))
            canvas.set(p.x(), p.y());
        return;
    }
    for (qsizetype i = 1; i < line.size(); ++i)
        segment(canvas, line.at(i - 1) + offset, line.at(i) + offset);
}
