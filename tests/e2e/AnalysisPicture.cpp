#include "AnalysisPicture.h"

#include <algorithm>
#include <cstdlib>

namespace {

const QRgb kFrame = qRgb(96, 96, 96);
const QRgb kTimeCursor = qRgb(170, 0, 170);
constexpr int kLongRun = 100;
constexpr int kLevelsApart = 20;

bool isFrame(QRgb p) { return (p & 0xFFFFFF) == (kFrame & 0xFFFFFF); }

} // namespace

QRect plotFrame(const QImage &window)
{
    // The frame's sides are the outermost long columns of its colour, its
    // top and bottom the outermost rows of it between them; cursors drawn
    // over the frame break its lines, so pixels are counted, not runs.
    int left = -1;
    int right = -1;
    for (int x = 0; x < window.width(); ++x) {
        int count = 0;
        for (int y = 0; y < window.height(); ++y)
            count += isFrame(window.pixel(x, y));
        if (count >= kLongRun) {
            left = left < 0 ? x : left;
            right = x;
        }
    }
    if (right - left < kLongRun)
        return {};
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < window.height(); ++y) {
        int count = 0;
        for (int x = left; x <= right; ++x)
            count += isFrame(window.pixel(x, y));
        if (count >= (right - left) / 2) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    }
    if (bottom - top < kLongRun)
        return {};
    // Inside the frame's lines.
    return QRect(QPoint(left + 1, top + 1), QPoint(right - 1, bottom - 1));
}

QList<int> timeCursorColumns(const QImage &window, const QRect &plot)
{
    QList<int> columns;
    int runStart = -1;
    for (int x = plot.left(); x <= plot.right() + 1; ++x) {
        int count = 0;
        if (x <= plot.right()) {
            for (int y = plot.top(); y <= plot.bottom(); ++y)
                count += (window.pixel(x, y) & 0xFFFFFF) == (kTimeCursor & 0xFFFFFF);
        }
        // A dashed line covers about two thirds of the plot's height.
        const bool line = count >= plot.height() / 3;
        if (line && runStart < 0)
            runStart = x;
        if (!line && runStart >= 0) {
            columns << (runStart + x - 1) / 2;
            runStart = -1;
        }
    }
    return columns;
}

bool isAnalysisTrace(QRgb p)
{
    return qBlue(p) >= 200 && qBlue(p) - std::max(qRed(p), qGreen(p)) >= 80;
}

QList<double> traceCrossings(const QImage &window, const QRect &plot, int *usedRow)
{
    if (usedRow)
        *usedRow = -1;
    QList<double> crossings;
    // The levels: the row with the most trace, then the busiest one well
    // away from it.
    QList<int> perRow(plot.height(), 0);
    for (int y = 0; y < plot.height(); ++y) {
        for (int x = plot.left(); x <= plot.right(); ++x)
            perRow[y] += isAnalysisTrace(window.pixel(x, plot.top() + y));
    }
    const auto busiest = [&](int awayFrom) {
        int best = -1;
        for (int y = 0; y < plot.height(); ++y) {
            if ((awayFrom < 0 || std::abs(y - awayFrom) >= kLevelsApart) && perRow[y] > 0
                && (best < 0 || perRow[y] > perRow[best]))
                best = y;
        }
        return best;
    };
    const int first = busiest(-1);
    const int second = first < 0 ? -1 : busiest(first);
    if (second < 0)
        return crossings;
    // Not the very middle: a voltage cursor may lie there, drawn over the trace.
    const int high = std::min(first, second);
    const int row = plot.top() + high + (std::max(first, second) - high) * 2 / 5;
    if (usedRow)
        *usedRow = row;
    int runStart = -1;
    for (int x = plot.left(); x <= plot.right() + 1; ++x) {
        const bool trace = x <= plot.right() && isAnalysisTrace(window.pixel(x, row));
        if (trace && runStart < 0)
            runStart = x;
        if (!trace && runStart >= 0) {
            crossings << (runStart + x - 1) / 2.0;
            runStart = -1;
        }
    }
    return crossings;
}
