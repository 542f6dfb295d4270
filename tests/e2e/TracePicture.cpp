/*
 * Turns pictures of the chart into measurements by sorting pixels by colour and counting them
 * along rows and columns. For the wave, traceShape comes first: it finds the rows of the two
 * levels, and crossings and levelAt then need that shape, taken from the same picture.
 * edgeAtMarker joins it with the marker's position to tell a rising from a falling edge, while
 * timeGrid relies on the grid's greys alone. Rows count downwards, so the high level has the
 * smaller row number. No state is kept between calls.
 */
#include "TracePicture.h"

#include <QList>
#include <QPointF>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

bool isTraceBlue(QRgb pixel)
{
    // The limits on red and green shut out white and the greys. A pure blue blended half and half
    // with white has about 127 of both and does not count either, so only the solid part of a line
    // is measured.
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
    // Trace pixels per row: a level is a long horizontal stretch and fills its row, while a steep
    // edge adds just a few pixels to each row it passes.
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
            // A row without trace is never chosen, and of equally busy rows the uppermost wins.
            if (allowed(y) && perRow[y] > 0 && (best < 0 || perRow[y] > perRow[best]))
                best = y;
        }
        return best;
    };
    // A thick line fills several neighbouring rows; without this distance the second level would
    // be found right beside the first, within the same line.
    constexpr int kApart = 20;
    const int first = busiest([](int) { return true; });
    const int second = busiest([&](int y) { return std::abs(y - first) >= kApart; });
    // A flat trace has one level only: bluePixels is set, but the rows stay -1 and the crossings
    // 0, which the other functions take as no square wave.
    if (second < 0)
        return shape;
    shape.highRow = std::min(first, second);
    shape.lowRow = std::max(first, second);
    // Levels at rows 40 and 120 are checked on row 80. An edge three pixels wide there is one run
    // and counts once.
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
    // Pictures that cannot be compared pixel by pixel count as wholly different, two null ones
    // included; this also keeps the division below from dividing by zero.
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    }
    return double(differing) / (double(a.width()) * a.height());
}

namespace {

bool isGridSilver(QRgb p)
{
    return std::abs(qRed(p) - 192) <= 12 && std::abs(qGreen(p) - 192) <= 12
        && std::abs(qBlue(p) - 192) <= 12;
}

bool isAxisGrey(QRgb p)
{
    return std::abs(qRed(p) - 96) <= 12 && std::abs(qGreen(p) - 96) <= 12
        && std::abs(qBlue(p) - 96) <= 12;
}

// The marker's red, also where its edge blends with the white or the blue
// beneath; not the chart note's orange, whose green stands well above its
// blue.
bool isRingRed(QRgb p) { return isMarkerRed(p) && qGreen(p) <= qBlue(p) + 30; }

} // namespace

TimeGrid timeGrid(const QImage &chart)
{
    constexpr int kTimeDivisions = 20;
    // In a chart 400 pixels high the strip runs from row 220 up to, but not including, row 352:
    // 132 rows.
    const int top = chart.height() * 55 / 100;
    const int bottom = chart.height() * 88 / 100;
    const int rows = bottom - top;
    TimeGrid grid;
    QList<int> lines;
    for (int x = 0; x < chart.width(); ++x) {
        int silver = 0;
        int grey = 0;
        for (int y = top; y < bottom; ++y) {
            silver += isGridSilver(chart.pixel(x, y)) ? 1 : 0;
            grey += isAxisGrey(chart.pixel(x, y)) ? 1 : 0;
        }
        // Grid lines are dotted, so a fifth of the strip in silver is enough (27 of 132 rows),
        // whereas the solid axis needs four fifths in grey (106 of 132).
        if (silver * 5 >= rows || grey * 5 >= rows * 4)
            lines.append(x);
    }
    // At least ten lines also guarantee that there are gaps to sort and that the median below is
    // not zero.
    if (lines.size() < kTimeDivisions / 2)
        return {};
    // The axis runs the plot's whole height; an edge of the trace drawn
    // over it hides less than half of it.
    for (int x = 0; x < chart.width() && grid.axis < 0; ++x) {
        int grey = 0;
        for (int y = 0; y < chart.height(); ++y)
            grey += isAxisGrey(chart.pixel(x, y)) ? 1 : 0;
        // Three tenths of the whole chart's height in grey make the axis, and the leftmost such
        // column wins. If none qualifies, axis stays -1 although a division may still be found.
        if (grey * 10 >= chart.height() * 3)
            grid.axis = x;
    }
    QList<int> gaps;
    for (qsizetype i = 1; i < lines.size(); ++i)
        gaps.append(lines.at(i) - lines.at(i - 1));
    // A line that was missed makes one gap of double width, which would distort a mean but hardly
    // moves the median.
    std::sort(gaps.begin(), gaps.end());
    const double median = gaps.at(gaps.size() / 2);
    const double span = lines.last() - lines.first();
    // The median only tells how many divisions the span holds; dividing the span by that number
    // gives the width in fractions of a pixel. A span of 605 with a median gap of 30 gives 20.17,
    // rounded to 20, and so a division of 30.25.
    const double divisions = std::round(span / median);
    grid.division = divisions > 0 ? span / divisions : 0.0;
    return grid;
}

QList<int> crossings(const QImage &chart, const TraceShape &shape)
{
    QList<int> found;
    if (shape.highRow < 0)
        return found;
    const int middle = (shape.highRow + shape.lowRow) / 2;
    int runStart = -1;
    // Runs one column past the picture, where blue is false, so that a run touching the right edge
    // is closed and counted too.
    for (int x = 0; x <= chart.width(); ++x) {
        const bool blue = x < chart.width() && isTraceBlue(chart.pixel(x, middle));
        if (blue && runStart < 0)
            runStart = x;
        if (!blue && runStart >= 0) {
            // x is the first column after the run: a run over columns 10 to 12 ends at x = 13 and
            // yields 11.
            found.append((runStart + x - 1) / 2);
            runStart = -1;
        }
    }
    return found;
}

double meanEdgeSpacing(const QImage &chart)
{
    const QList<int> edges = crossings(chart, traceShape(chart));
    if (edges.size() < 3)
        return 0.0;
    // The distances between neighbours add up to last minus first, so edges at 100, 150, 200 and
    // 250 give 150 / 3 = 50.
    return double(edges.last() - edges.first()) / double(edges.size() - 1);
}

int levelAt(const QImage &chart, int x, const TraceShape &shape)
{
    if (x < 0 || x >= chart.width() || shape.highRow < 0)
        return 0;
    int sum = 0;
    int count = 0;
    for (int y = 0; y < chart.height(); ++y) {
        if (isTraceBlue(chart.pixel(x, y))) {
            sum += y;
            ++count;
        }
    }
    if (count == 0)
        return 0;
    // Judged by the mean row of the column's trace: with levels at 40 and 120, a mean of 41 is
    // high, and one of exactly 80 counts as low. In a column that holds an edge the answer depends
    // on how the edge's pixels are spread.
    return sum / count < (shape.highRow + shape.lowRow) / 2 ? +1 : -1;
}

// Averages all the marker red on the chart, so with two markers the result lies between them;
// markerBlobs tells them apart.
std::optional<QPoint> markerCentre(const QImage &chart)
{
    qint64 sx = 0;
    qint64 sy = 0;
    int count = 0;
    for (int y = 0; y < chart.height(); ++y) {
        for (int x = 0; x < chart.width(); ++x) {
            if (isRingRed(chart.pixel(x, y))) {
                sx += x;
                sy += y;
                ++count;
            }
        }
    }
    if (count == 0)
        return std::nullopt;
    return QPoint(int(sx / count), int(sy / count));
}

QList<QPointF> markerBlobs(const QImage &chart)
{
    // The marker is a ring whose antialiased outline leaves gaps in the
    // red; pixels this close belong to one marker.
    constexpr int kGap = 3;
    QList<QPointF> centres;
    const int width = chart.width();
    std::vector<char> seen(std::size_t(width) * std::size_t(chart.height()), 0);
    // True just once for each red pixel. Marking it when it is found, not when it is taken off the
    // stack, keeps it from being stacked again by its neighbours and counted twice.
    const auto mark = [&](QPoint p) {
        char &s = seen[std::size_t(p.y()) * std::size_t(width) + std::size_t(p.x())];
        const bool fresh = s == 0 && isRingRed(chart.pixel(p));
        s = 1;
        return fresh;
    };
    QList<QPoint> stack;
    for (int y = 0; y < chart.height(); ++y) {
        for (int x = 0; x < chart.width(); ++x) {
            if (!mark(QPoint(x, y)))
                continue;
            // One blob: every red pixel reached from this one.
            double sx = 0;
            double sy = 0;
            int count = 0;
            stack.append(QPoint(x, y));
            while (!stack.isEmpty()) {
                const QPoint p = stack.takeLast();
                sx += p.x();
                sy += p.y();
                ++count;
                for (int dy = -kGap; dy <= kGap; ++dy) {
                    for (int dx = -kGap; dx <= kGap; ++dx) {
                        const QPoint n = p + QPoint(dx, dy);
                        // The bounds check must come first, as mark indexes both seen and the
                        // picture with the point.
                        if (chart.rect().contains(n) && mark(n))
                            stack.append(n);
                    }
                }
            }
            centres.append(QPointF(sx / count, sy / count));
        }
    }
    // The scan goes row by row and so finds the highest blob first; the promised order from left
    // to right needs this sort.
    std::sort(centres.begin(), centres.end(),
              [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
    return centres;
}

char edgeAtMarker(const QImage &chart, int halfPeriodPixels, QString &seen)
{
    const TraceShape shape = traceShape(chart);
    const std::optional<QPoint> marker = markerCentre(chart);
    if (!marker || shape.highRow < 0) {
        seen = QStringLiteral("no marker or no square wave");
        return '?';
    }
    // Clear of the marker's circle, inside the half period on each side.
    const int nearOffset = 8;
    // A half period of 60 pixels is looked at 8 and 40 pixels from the marker. It must be well
    // above 12, where both offsets are 8 and the two looks become one.
    const int farOffset = halfPeriodPixels * 2 / 3;
    const int afterNear = levelAt(chart, marker->x() + nearOffset, shape);
    const int afterFar = levelAt(chart, marker->x() + farOffset, shape);
    const int beforeNear = levelAt(chart, marker->x() - nearOffset, shape);
    const int beforeFar = levelAt(chart, marker->x() - farOffset, shape);
    seen = QStringLiteral(
               "marker at x %1; level before %2 %3, after %4 %5 (+1 high, -1 low, 0 no trace)")
               .arg(marker->x())
               .arg(beforeFar)
               .arg(beforeNear)
               .arg(afterNear)
               .arg(afterFar);
    // Both looks after the marker must show the same level, and a column without trace there
    // leaves the edge undecided.
    if (afterNear == 0 || afterNear != afterFar)
        return '?';
    // Before the marker a 0 is accepted, because the sweep may begin close to it; only a look that
    // shows the same level as after it speaks against an edge. Before 0 and -1, after +1 and +1,
    // gives 'R'.
    for (int before : {beforeNear, beforeFar}) {
        if (before == afterNear)
            return '?';
    }
    return afterNear > 0 ? 'R' : 'F';
}
