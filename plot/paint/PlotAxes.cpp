/*
 * Places a plot's area inside a widget and paints the grid, labels, captions and frame around it.
 * plotAreaFor fixes the height first, because the number of vertical ticks, and with it the widest
 * label, depends on it. drawAxes works the ticks out again from the rectangle it is given, so the
 * left margin fits its labels only when both calls get the same axes and font.
 */
#include "plot/paint/PlotAxes.h"

#include "plot/paint/PlotColours.h"
#include "plot/paint/PlotTicks.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace {

constexpr double kPixelsPerXTick = 70;
constexpr double kPixelsPerYTick = 32;
constexpr int kRightMargin = 24;
constexpr double kMinPlot = 10;

// The cast drops the fraction: 300 pixels at 70 a tick ask for 4 intervals, and a tiny plot still
// asks for 2.
int wantedTicks(double pixels, double perTick)
{
    return std::max(2, static_cast<int>(pixels / perTick));
}

} // namespace

QRectF plotAreaFor(const PlotAxes &axes, QSize widget, const QFont &font)
{
    const QFontMetrics metrics(font);
    const int lh = metrics.height();
    const double top = lh + 6;
    // Two text rows go below the plot: tick labels from 3 pixels down, the caption from lh + 5,
    // which leaves 3 pixels spare.
    const double bottom = 2 * lh + 8;
    const double height = std::max(kMinPlot, widget.height() - top - bottom);
    const AxisTicks y = niceTicks(axes.y.lo, axes.y.hi, wantedTicks(height, kPixelsPerYTick));
    int labelWidth = metrics.horizontalAdvance(axes.captionY);
    for (const double v : y.values)
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(tickText(v, y.decimals)));
    const double left = labelWidth + 10;
    return QRectF(left, top, std::max(kMinPlot, widget.width() - left - kRightMargin), height);
}

void drawAxes(QPainter &p, const PlotAxes &axes, const QRectF &plot, const QFont &font)
{
    p.setFont(font);
    const QFontMetrics metrics(font);
    const int lh = metrics.height();
    const AxisTicks x = niceTicks(axes.x.lo, axes.x.hi, wantedTicks(plot.width(), kPixelsPerXTick));
    const AxisTicks y =
        niceTicks(axes.y.lo, axes.y.hi, wantedTicks(plot.height(), kPixelsPerYTick));
    QPen grid(plotColours::grid, 1, Qt::DotLine);
    grid.setCosmetic(true);
    for (const double v : x.values) {
        // The span is never zero here, since niceTicks gives no values for an empty range.
        const double px = plot.left() + (v - axes.x.lo) / axes.x.span() * plot.width();
        p.setPen(grid);
        p.drawLine(QPointF(px, plot.top()), QPointF(px, plot.bottom()));
        const QString text = tickText(v, x.decimals);
        const double w = metrics.horizontalAdvance(text);
        p.setPen(plotColours::label);
        p.drawText(QRectF(px - w / 2 - 1, plot.bottom() + 3, w + 2, lh), Qt::AlignCenter, text);
    }
    for (const double v : y.values) {
        // Pixel rows grow downwards, so values are measured up from the bottom: 2.5 on a 0 to 10
        // axis 200 pixels high lies 50 above it.
        const double py = plot.bottom() - (v - axes.y.lo) / axes.y.span() * plot.height();
        p.setPen(grid);
        p.drawLine(QPointF(plot.left(), py), QPointF(plot.right(), py));
        p.setPen(plotColours::label);
        p.drawText(QRectF(0, py - lh / 2.0, plot.left() - 5, lh), Qt::AlignRight | Qt::AlignVCenter,
                   tickText(v, y.decimals));
    }
    p.setPen(plotColours::label);
    p.drawText(QRectF(plot.left(), plot.bottom() + lh + 5, plot.width(), lh), Qt::AlignCenter,
               axes.captionX);
    p.drawText(QRectF(0, 2, plot.left() - 5, lh), Qt::AlignRight | Qt::AlignVCenter, axes.captionY);
    QPen frame(plotColours::frame, 1);
    frame.setCosmetic(true);
    p.setPen(frame);
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);
}
