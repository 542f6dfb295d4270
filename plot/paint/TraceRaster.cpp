#include "plot/paint/TraceRaster.h"

#include <algorithm>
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

// A segment's lengths along each axis and the direction of each.
struct Steps {
    int dx, dy, sx, sy;
};

Steps steps(QPoint a, QPoint b)
{
    return {std::abs(b.x() - a.x()), std::abs(b.y() - a.y()), b.x() < a.x() ? -1 : 1,
            b.y() < a.y() ? -1 : 1};
}

// Bresenham's line from a to b, stepping along its longer axis (a steep
// edge of the trace walks down its rows), each pixel tested against the
// clip: for a segment that leaves it.
void walk(const Canvas &c, QPoint a, QPoint b)
{
    const auto [dx, dy, sx, sy] = steps(a, b);
    int x = a.x();
    int y = a.y();
    const auto put = [&] {
        if (c.inside(x, y))
            c.set(x, y);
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
                err -= 2 * dy;
            }
            err += 2 * dx;
            y += sy;
        }
    } else {
        int err = 2 * dy - dx;
        for (int i = 0;; ++i) {
            put();
            if (i == dx)
                break;
            if (err > 0) {
                y += sy;
                err -= 2 * dx;
            }
            err += 2 * dy;
            x += sx;
        }
    }
}

// The same pixels as walk(), for a segment wholly inside the clip, a run at
// a time: along its longer axis the line stays in one column (or row) for
// a run of pixels whose length the error term gives at once, so the inner
// loop only stores and steps. A steep edge of the trace, the bulk of a dense
// sweep, is a few such runs.
void runs(const Canvas &c, QPoint a, QPoint b)
{
    const auto [dx, dy, sx, sy] = steps(a, b);
    const qsizetype rowStep = sy * (c.stride / qsizetype(sizeof(QRgb)));
    QRgb *pixel = reinterpret_cast<QRgb *>(c.bits + a.y() * c.stride) + a.x();
    // Along the longer axis: `along` per pixel; across it: `across` per run.
    const bool steep = dy >= dx;
    const qsizetype along = steep ? rowStep : sx;
    const qsizetype across = steep ? sx : rowStep;
    const int longer = steep ? dy : dx;
    const int shorter = steep ? dx : dy;
    int remaining = longer + 1;
    if (shorter == 0) {
        for (; remaining > 0; --remaining, pixel += along)
            *pixel = c.colour;
        return;
    }
    // err as walk() has it at the run's first pixel; the run ends at the
    // first pixel where it is above zero.
    int err = 2 * shorter - longer;
    for (;;) {
        const int run = err > 0 ? 1 : -err / (2 * shorter) + 2;
        const int n = std::min(run, remaining);
        for (int i = 0; i < n; ++i, pixel += along)
            *pixel = c.colour;
        remaining -= n;
        if (remaining == 0)
            return;
        err += 2 * shorter * run - 2 * longer;
        pixel += across;
    }
}

void segment(const Canvas &c, QPoint a, QPoint b)
{
    // A segment wholly on one side of the clip draws nothing.
    if ((a.x() < c.left && b.x() < c.left) || (a.x() > c.right && b.x() > c.right)
        || (a.y() < c.top && b.y() < c.top) || (a.y() > c.bottom && b.y() > c.bottom))
        return;
    if (c.inside(a.x(), a.y()) && c.inside(b.x(), b.y()))
        runs(c, a, b);
    else
        walk(c, a, b);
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
