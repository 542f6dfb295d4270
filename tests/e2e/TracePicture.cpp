#include "TracePicture.h"

#include <QList>

#include <algorithm>
#include <cstdlib>

bool isTraceBlue(QRgb pixel)
{
    return qBlue(pixel) >= 180 && qRed(pixel) <= 100 && qGreen(pixel) <= 100;
}

bool isMarkerRed(QRgb pixel)
{
    return qRed(pixel) >= 180 && qGreen(pixel) <= 100 && qBlue(pixel) <= 100;
}

int countPixels(const QImage &image, const std::function<bool(QRgb)> &test)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += test(image.pixel(x, y)) ? 1 : 0;
    }
    return count;
}

TraceShape traceShape(const QImage &chart)
{
    TraceShape shape;
    QList<int> perRow(chart.height(), 0);
    for (int y = 0; y < chart.height(); ++y) {
        for (int x = 0; x < chart.width(); ++x)
            perRow[y] += isTraceBlue(chart.pixel(x, y)) ? 1 : 0;
        shape.bluePixels += perRow[y];
    }
    if (shape.bluePixels == 0)
        return shape;
    // The levels are the two rows with the most trace, at least a few rows
    // apart: the busiest row overall, then the busiest one away from it.
    const auto busiest = [&](const std::function<bool(int)> &allowed) {
        int best = -1;
        for (int y = 0; y < chart.height(); ++y) {
            if (allowed(y) && perRow[y] > 0 && (best < 0 || perRow[y] > perRow[best]))
                best = y;
        }
        return best;
    };
    constexpr int kApart = 20;
    const int first = busiest([](int) { return true; });
    const int second = busiest([&](int y) { return std::abs(y - first) >= kApart; });
    if (second < 0)
        return shape;
    shape.highRow = std::min(first, second);
    shape.lowRow = std::max(first, second);
    const int middle = (shape.highRow + shape.lowRow) / 2;
    bool inRun = false;
    for (int x = 0; x < chart.width(); ++x) {
        const bool blue = isTraceBlue(chart.pixel(x, middle));
        if (blue && !inRun)
            ++shape.edgeCrossings;
        inRun = blue;
    }
    return shape;
}

double differingFraction(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    }
    return double(differing) / (double(a.width()) * a.height());
}
