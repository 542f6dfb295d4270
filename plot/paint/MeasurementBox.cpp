/*
 * Turns a sweep's points into lines of text, draws them into a cached image and picks the spot in
 * the plot area where the waveform covers the box least. bringUpToDate() drives it all: it decides
 * whether to read now or wait for the timer, builds the text, redraws if needed, and only then
 * chooses the place, which depends on the image's size. waveColumns() supplies the pixel counts
 * that choosePlace() compares. The chosen place and the outside state persist between calls, and
 * both resist small changes.
 */
#include "plot/paint/MeasurementBox.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QStringList>
#include <QTransform>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

const QColor kFrameColour(192, 192, 192); // silver, as the chart's grid
const QColor kFillColour(255, 255, 255, 200);
const QColor kTextColour(40, 40, 40);
const QColor kStaleTextColour(120, 120, 120);

// How many of the waveform's pixels lie in each column of the plot area
// (from its left edge) between the heights top and bottom: each segment of
// the line clipped to the band, its pixels spread over the columns it
// crosses, as a one-pixel line covers them.
QList<double> waveColumns(const BoxGround &ground, double top, double bottom)
{
    const QPolygon &line = ground.wave;
    const qreal ratio = ground.ratio;
    const QRectF &plot = ground.plot;
    // The spare column keeps the list from being empty, so the clamps below have a valid upper
    // bound even for a plot of no width.
    QList<double> columns(qMax(0, qCeil(plot.width())) + 1, 0.0);
    const double y0 = top * ratio;
    const double y1 = bottom * ratio;
    for (qsizetype i = 1; i < line.size(); ++i) {
        QPointF a = line.at(i - 1);
        QPointF b = line.at(i);
        if (a.y() > b.y())
            std::swap(a, b);
        if (b.y() < y0 || a.y() > y1)
            continue;
        const double dy = b.y() - a.y();
        // The shares of the segment at which it enters and leaves the band: from height 0 to 100
        // with a band of 20 to 60 they are 0.2 and 0.6. A level segment counts whole, without
        // dividing by zero.
        const double t0 = dy > 0 ? std::max(0.0, (y0 - a.y()) / dy) : 0.0;
        const double t1 = dy > 0 ? std::min(1.0, (y1 - a.y()) / dy) : 1.0;
        const double xa = (a.x() + (b.x() - a.x()) * t0) / ratio - plot.left();
        const double xb = (a.x() + (b.x() - a.x()) * t1) / ratio - plot.left();
        const int from = std::clamp(qFloor(std::min(xa, xb)), 0, int(columns.size()) - 1);
        const int to = std::clamp(qCeil(std::max(xa, xb)), 0, int(columns.size()) - 1);
        // A one-pixel line covers as many pixels as its longer extent, plus one: a piece 2 wide
        // and 40 high counts 41, shared among the columns it crosses.
        const double pixels = std::max(std::abs(xb - xa), dy * (t1 - t0) / ratio) + 1;
        for (int c = from; c <= to; ++c)
            columns[c] += pixels / (to - from + 1);
    }
    return columns;
}

} // namespace

QRectF MeasurementBox::placeRect(int band, double rightInset, const QSizeF &size,
                                 const QRectF &plot)
{
    // A box too wide for the plot keeps its left edge inside and runs over on the right.
    const double x = std::max(plot.left() + kInset, plot.right() - rightInset - size.width());
    const double y = band == 0 ? plot.top() + kInset
        : band == 1            ? plot.bottom() - size.height() - kInset
                               : plot.center().y() - size.height() / 2;
    return QRectF(QPointF(x, y), size);
}

MeasurementBox::MeasurementBox(QObject *parent)
    : QObject(parent)
{
    m_elapsed.start();
    m_clock = [this] { return m_elapsed.elapsed(); };
    m_refresh.setSingleShot(true);
    connect(&m_refresh, &QTimer::timeout, this, &MeasurementBox::due);
}

QString MeasurementBox::measurementText(const BoxReading &reading)
{
    // Only what the time axis shows: a window of a fast time base may reach
    // past the axis's end.
    QList<QPointF> shown;
    shown.reserve(reading.points.size());
    for (const QPointF &p : reading.points) {
        if (p.x() <= reading.timeAxisMax)
            shown.append(p);
    }
    const QStringList lines =
        formatMeasurements(measureSweep(shown, reading.unit), reading.sampling);
    // Two columns where they fit: f | T, duty, max | min, p-p | mean.
    QString text;
    for (int i = 0; i < lines.size(); ++i) {
        text += lines.at(i);
        const bool pairsWithNext = (i == 0 || i == 3 || i == 5) && i + 1 < lines.size();
        text += pairsWithNext ? QStringLiteral("   ") : QStringLiteral("\n");
    }
    text.chop(1);
    return text;
}

QString MeasurementBox::boxText(const BoxReading &reading)
{
    QString text = measurementText(reading);
    // Prepended in reverse order, so the stale note ends up above the scope.
    if (!reading.scope.isEmpty())
        text.prepend(reading.scope + QLatin1Char('\n'));
    if (!reading.staleNote.isEmpty())
        text.prepend(reading.staleNote + QLatin1Char('\n'));
    if (!reading.cursors.isEmpty())
        text += QLatin1Char('\n') + reading.cursors;
    return text;
}

QString MeasurementBox::readoutLine(const QString &boxText)
{
    static const QString apart = QStringLiteral("   ");
    QStringList items;
    // Splits at the same three spaces measurementText() puts between paired items; the two must
    // stay alike.
    for (const QString &line : boxText.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        for (QString item : line.split(apart, Qt::SkipEmptyParts)) {
            item = item.trimmed();
            item.replace(QLatin1Char(' '), QChar(0x00A0));
            items.append(item);
        }
    }
    return items.join(apart);
}

void MeasurementBox::setFont(const QFont &font)
{
    if (font == m_drawn.font && !m_drawn.fontChanged)
        return;
    m_drawn.font = font;
    m_drawn.fontChanged = true;
}

void MeasurementBox::setClock(std::function<qint64()> nowMs) { m_clock = std::move(nowMs); }

void MeasurementBox::showNow()
{
    // Both are needed: without the flag a current image returns early, and without the reset the
    // pace could still hold the numbers back.
    m_pace.numbersChanged = true;
    m_pace.readAt.reset();
}

void MeasurementBox::bringUpToDate(const BoxReading &reading, const BoxGround &ground)
{
    // An image of the wrong ratio or font is redrawn at once, without waiting for the pace.
    const bool current =
        !m_image.isNull() && m_image.devicePixelRatio() == ground.ratio && !m_drawn.fontChanged;
    if (current && !m_pace.numbersChanged)
        return;
    const qint64 now = m_clock();
    // Read at 1000 and called at 1100, the box waits another 150 ms. A running timer is left
    // alone, so frequent calls do not put it off, and numbersChanged stays set for the call that
    // follows due().
    if (current && m_pace.readAt && now - *m_pace.readAt < kRefreshMs) {
        if (!m_refresh.isActive())
            m_refresh.start(kRefreshMs - static_cast<int>(now - *m_pace.readAt));
        return;
    }
    m_refresh.stop();
    m_pace.numbersChanged = false;
    m_pace.readAt = now;
    // The box moves, at the same pace as its numbers, away from where the
    // waveform now lies.
    const QString text = boxText(reading);
    const bool redrawn = text != m_text || !current;
    if (redrawn)
        draw(text, !reading.staleNote.isEmpty(), ground.ratio);
    const bool wasOutside = m_outside;
    choosePlace(ground);
    if (m_outside != wasOutside || (redrawn && m_outside))
        emit readoutChanged();
}

void MeasurementBox::draw(const QString &text, bool stale, qreal ratio)
{
    const QFont &font = m_drawn.font;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The lines are compared by text alone, so layouts made in the old font must be dropped here.
    if (m_drawn.fontChanged) {
        m_drawn.lines.clear();
        m_drawn.fontChanged = false;
    }
    if (m_drawn.lines.size() != lines.size())
        m_drawn.lines.resize(lines.size());
    int width = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStaticText &line = m_drawn.lines[i];
        if (line.text() != lines.at(i)) {
            line.setText(lines.at(i));
            line.setTextFormat(Qt::PlainText);
            // Laid out in the drawing font before size() is asked, since the box's width comes
            // from it.
            line.prepare(QTransform(), font);
        }
        width = std::max(width, qCeil(line.size().width()));
    }
    const int lineHeight = QFontMetrics(font).height();
    const QSize size(width + 8, lineHeight * static_cast<int>(lines.size()) + 4);
    if (m_image.size() != size * ratio || m_image.devicePixelRatio() != ratio) {
        m_image = QPixmap(size * ratio);
        m_image.setDevicePixelRatio(ratio);
    }
    m_image.fill(Qt::transparent);
    ++m_generation;
    QPainter p(&m_image);
    p.setFont(font);
    p.setPen(QPen(kFrameColour, 1));
    p.setBrush(kFillColour);
    p.drawRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1));
    p.setPen(stale ? kStaleTextColour : kTextColour);
    for (qsizetype i = 0; i < m_drawn.lines.size(); ++i)
        p.drawStaticText(QPointF(4, 2 + lineHeight * i), m_drawn.lines.at(i));
    m_text = text;
}

QRectF MeasurementBox::rect(const QRectF &plot) const
{
    return placeRect(m_place.band, m_place.rightInset, m_image.deviceIndependentSize(), plot);
}

void MeasurementBox::choosePlace(const BoxGround &ground)
{
    if (ground.wave.isEmpty())
        return;
    const QRectF &plot = ground.plot;
    const QSizeF size = m_image.deviceIndependentSize();
    const int width = qCeil(size.width());
    struct Candidate {
        Place place;
        double pixels;
    };
    std::optional<Candidate> best;
    const QRectF current = placeRect(m_place.band, m_place.rightInset, size, plot);
    const QList<double> under = waveColumns(ground, current.top(), current.bottom());
    // value() gives 0 for columns outside the list, so a box reaching past the plot is harmless
    // here.
    double here = 0;
    for (int c = qFloor(current.left() - plot.left()); c < qCeil(current.right() - plot.left());
         ++c)
        here += under.value(c);
    for (int band = 0; band < kBands; ++band) {
        const QRectF rect = placeRect(band, kInset, size, plot);
        const QList<double> columns = waveColumns(ground, rect.top(), rect.bottom());
        // Sums of the columns under the box at each place, right to left.
        const int last = int(columns.size()) - 2 - int(kInset);
        const int first = int(kInset);
        double sum = 0;
        for (int c = last - width + 1; c <= last; ++c)
            sum += columns.value(c);
        // Each step left adds the column entered and takes off the one left behind, instead of
        // summing the whole width again. A box wider than the room gives no candidate, and the
        // place stays as it is.
        for (int right = last; right - width + 1 >= first; --right) {
            if (right < last)
                sum += columns.value(right - width + 1) - columns.value(right + 1);
            const double inset = plot.width() - 1 - right;
            // The half pixel absorbs rounding in the running sum, so among equals the first place
            // tried wins: top before bottom before middle, and furthest right.
            if (!best || sum < best->pixels - 0.5)
                best = Candidate{Place{band, inset}, sum};
        }
    }
    // With 30 pixels under the box now, 14 elsewhere moves it and 15 does not; with none under it,
    // no place can win.
    if (best && 2 * best->pixels < here - 0.5)
        m_place = best->place;
    // Two thresholds keep the box from flickering: it goes outside above 12 pixels but returns
    // only below 0.5.
    m_outside = best && (m_outside ? best->pixels >= 0.5 : best->pixels > kOutsideAbovePixels);
}
