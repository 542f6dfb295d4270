#pragma once
// What a picture of the analysis window shows, in its own colours: the plot
// area inside its dark grey frame, the time cursors' magenta lines, and
// where the blue trace crosses between its two levels (a square wave's
// edges). Positions are in the picture's pixels.

#include <QImage>
#include <QList>
#include <QRect>
#include <QRgb>

// The plot area's frame: the rectangle of long runs of the frame colour;
// a null rectangle when there is none.
QRect plotFrame(const QImage &window);

// Middle columns of the time cursors' dashed lines inside plot, left to right.
QList<int> timeCursorColumns(const QImage &window, const QRect &plot);

// A pixel of the blue trace, drawn smooth: half covered still counts.
bool isAnalysisTrace(QRgb pixel);

// Where the trace crosses a row between its high and low level (two fifths
// of the way down from the high one, clear of a cursor at the middle), left
// to right: the middle of each run of trace pixels on that row. The row
// used is returned in row (-1 when the levels are not found).
QList<double> traceCrossings(const QImage &window, const QRect &plot, int *row = nullptr);
