#pragma once
// The axes of a plot: where its plot area lies in a widget (room on the
// left for the vertical axis's tick labels and caption, below for the
// horizontal axis's labels and caption), and the dotted grid at the ticks,
// the tick labels, the captions and the frame drawn for a visible range.
// Lines are cosmetic: one device pixel wide at every density.
// User-interface thread only.

#include <QRectF>
#include <QSize>
#include <QString>

class QFont;
class QPainter;

// A visible (or full) range of one axis.
struct AxisRange {
    double lo = 0;
    double hi = 1;
    double span() const { return hi - lo; }
    bool operator==(const AxisRange &) const = default;
};

struct PlotAxes {
    AxisRange x, y;
    QString captionX; // under the horizontal axis's labels
    QString captionY; // above the vertical axis's labels
};

// The plot area inside a widget of that size, for the font of its labels.
QRectF plotAreaFor(const PlotAxes &axes, QSize widget, const QFont &font);

// Draws the grid, labels, captions and frame around plot (from plotAreaFor).
void drawAxes(QPainter &p, const PlotAxes &axes, const QRectF &plot, const QFont &font);
