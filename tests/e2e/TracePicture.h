#pragma once
// What a picture of the chart shows, in the chart's own colours: the blue
// waveform, the red trigger marker. The square wave's levels are found in
// the picture itself (the rows where the trace lies longest), so the checks
// do not depend on where the plot area's axes fall.

#include <QImage>
#include <QRgb>

#include <functional>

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
