#pragma once
// What a picture of the chart shows, in the chart's own colours: the blue
// waveform, the red trigger marker. The square wave's levels are found in
// the picture itself (the rows where the trace lies longest), so the checks
// do not depend on where the plot area's axes fall.

#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRgb>
#include <QString>

#include <functional>
#include <optional>

bool isTraceBlue(QRgb pixel);
bool isMarkerRed(QRgb pixel);
int countPixels(const QImage &image, const std::function<bool(QRgb)> &test);

struct TraceShape {
    int bluePixels = 0;
    // Rows of the wave's high and low level (-1 when not found).
    int highRow = -1;
    int lowRow = -1;
    // Separate runs of trace pixels on the row halfway between the levels:
    // two per period of the square wave (its rising and falling edges).
    int edgeCrossings = 0;
};
TraceShape traceShape(const QImage &chart);

// Fraction (0..1) of the pixels that differ between two pictures of the
// same size.
double differingFraction(const QImage &a, const QImage &b);

// The time axis as the picture shows it: the column of the voltage axis
// (the plot area's left edge, solid grey down the plot's height) and the
// width of one time division, found from the axis and the dotted grid lines
// one division apart in the lower part of the plot, where neither the
// measurement box nor the tick labels lie. axis -1 and division 0 when not
// found.
struct TimeGrid {
    int axis = -1;
    double division = 0.0;
};
TimeGrid timeGrid(const QImage &chart);
inline double divisionWidth(const QImage &chart) { return timeGrid(chart).division; }

// Where the trace crosses the row halfway between the square wave's levels:
// the middle of each run of trace pixels on it, left to right.
QList<int> crossings(const QImage &chart, const TraceShape &shape);
// The mean distance in pixels between neighbouring edges of the square
// wave on the chart (half a period at a duty of 50 %); 0 with fewer than
// three edges.
double meanEdgeSpacing(const QImage &chart);
// Where the trace lies in column x: +1 at the wave's high level, -1 at its
// low level, 0 where the column holds no trace.
int levelAt(const QImage &chart, int x, const TraceShape &shape);

// The centre of the red trigger marker (of all its pixels); none when there
// is no marker.
std::optional<QPoint> markerCentre(const QImage &chart);
// The centres of the separate red blobs (red pixels at most 3 pixels apart
// across or along make one), left to right: one per marker drawn, unless
// two overlap.
QList<QPointF> markerBlobs(const QImage &chart);
// The edge the sweep shows at its marker: 'R' when the trace lies low just
// before the marker and high just after it, 'F' the other way round, '?'
// otherwise (with what was seen in seen). The half period after the marker
// must be on the chart; the side before it is judged where the trace
// reaches that far.
char edgeAtMarker(const QImage &chart, int halfPeriodPixels, QString &seen);
