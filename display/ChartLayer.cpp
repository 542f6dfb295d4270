/*
 * Keeps the points of three series in plain lists and hands them to Qt Charts in batches. A change
 * marks its series dirty and queues one sync on the event loop; while drawing is suspended nothing
 * is queued and the lists wait for the resume. A sync that pushes the waveform also works out the
 * measurements again and fits their box to the new text. Axis changes go to the chart at once and
 * leave the points alone.
 */
#include "display/ChartLayer.h"

#include "display/Measurements.h"

#include <QChart>
#include <QColor>
#include <QBrush>
#include <QFont>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QMetaObject>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>

#include <cmath>

namespace {

const QColor kGridColour(192, 192, 192);   // silver
const QColor kWaveColour(0, 0, 255);       // blue
const QColor kLevelColour(0, 255, 0);      // lime
const QColor kMarkerColour(255, 0, 0);     // red
constexpr double kMarkerDiameter = 8.0;    // 4 pixels from centre to edge

void styleAxis(QValueAxis &axis)
{
    QFont font = axis.labelsFont();
    font.setPixelSize(10);
    axis.setLabelsFont(font);
    axis.setLabelFormat("%g");
    axis.setGridLinePen(QPen(kGridColour, 1, Qt::DotLine));
    axis.setMinorTickCount(0);
    axis.setTitleVisible(false);
    axis.setLineVisible(true);
}

} // namespace

ChartSeries::ChartSeries(ChartView &view, QXYSeries &series)
    : m_view(view), m_series(series)
{
}

void ChartSeries::Clear()
{
    // Clearing an empty list is no change, so it neither marks the series dirty nor queues a sync.
    if (m_points.isEmpty())
        return;
    m_points.clear();
    m_dirty = true;
    m_view.seriesChanged();
}

void ChartSeries::Add(double x, double y)
{
    m_points.append(QPointF(x, y));
    m_dirty = true;
    m_view.seriesChanged();
}

bool ChartSeries::sync()
{
    if (!m_dirty)
        return false;
    m_dirty = false;
    // One replace() makes the chart rebuild the series once, where an append per point would do so
    // for every point.
    m_series.replace(m_points);
    return true;
}

ChartView::ChartView(QWidget *parent)
    : QChartView(parent)
{
    // Created without a parent; setChart() below passes ownership to the view. The axes, series
    // and box are children of the chart and go with it.
    m_chart = new QChart();
    m_chart->legend()->hide();
    m_chart->setTitle(QString());
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_chart->setBackgroundRoundness(0);
    m_chart->setDropShadowEnabled(false);
    const QColor window = palette().color(QPalette::Base);
    m_chart->setBackgroundBrush(window);
    m_chart->setPlotAreaBackgroundVisible(false);
    m_chart->layout()->setContentsMargins(0, 0, 0, 0);
    m_chart->setMargins(QMargins(4, 6, 12, 2));

    m_timeAxis = new QValueAxis(m_chart);
    m_voltAxis = new QValueAxis(m_chart);
    styleAxis(*m_timeAxis);
    styleAxis(*m_voltAxis);
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    m_chart->addAxis(m_voltAxis, Qt::AlignLeft);
    applyTicks(*m_timeAxis, m_timeMax, kTimeIntervals);
    applyTicks(*m_voltAxis, m_voltMax, m_voltIntervals);

    auto *wave = new QLineSeries(m_chart);
    wave->setPen(QPen(kWaveColour, 1));
    auto *level = new QLineSeries(m_chart);
    level->setPen(QPen(kLevelColour, 1));
    auto *marker = new QScatterSeries(m_chart);
    marker->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    marker->setMarkerSize(kMarkerDiameter);
    marker->setPen(QPen(kMarkerColour, 1));
    marker->setBrush(Qt::NoBrush);
    marker->setColor(Qt::transparent);
    marker->setBorderColor(kMarkerColour);

    // Drawn in this order: the marker lies on top.
    for (QXYSeries *series : {static_cast<QXYSeries *>(wave), static_cast<QXYSeries *>(level),
                              static_cast<QXYSeries *>(marker)}) {
        // A series must be in the chart before an axis can be attached to it.
        m_chart->addSeries(series);
        series->attachAxis(m_timeAxis);
        series->attachAxis(m_voltAxis);
    }
    m_wave = new ChartSeries(*this, *wave);
    m_level = new ChartSeries(*this, *level);
    m_marker = new ChartSeries(*this, *marker);

    // The measurement box: small, in the plot area's top right corner, over
    // the grid, translucent so that a trace beneath it still shows.
    m_measureBox = new QGraphicsRectItem(m_chart);
    m_measureBox->setPen(QPen(kGridColour, 1));
    m_measureBox->setBrush(QColor(255, 255, 255, 200));
    m_measureBox->setZValue(10);
    // As a child of the box the text moves with it, and its position is relative to the box's
    // corner.
    m_measureText = new QGraphicsSimpleTextItem(m_measureBox);
    QFont measureFont = m_measureText->font();
    measureFont.setPixelSize(10);
    m_measureText->setFont(measureFont);
    m_measureText->setBrush(QColor(40, 40, 40));
    // The plot area moves on a resize or when the axis labels change width, so the box has to
    // follow it.
    connect(m_chart, &QChart::plotAreaChanged, this, [this] { placeMeasurementBox(); });
    // Needs the waveform wrapper and both box items to exist; the list is still empty here.
    updateMeasurements();

    setChart(m_chart);
    setRenderHint(QPainter::Antialiasing, false);
    setRubberBand(QChartView::NoRubberBand);
    setInteractive(false);
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(window);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

ChartView::~ChartView()
{
    // The wrappers are not QObjects, so no parent frees them. They only refer to the Qt series,
    // which the chart deletes later.
    delete m_wave;
    delete m_level;
    delete m_marker;
}

void ChartView::applyTicks(QValueAxis &axis, double max, int intervals)
{
    axis.setRange(0, max);
    // Fixed ends: one grid line per interval, from 0 to the maximum.
    axis.setTickType(QValueAxis::TicksFixed);
    // Both ends carry a tick, hence one more than the intervals: a maximum of 10 with 10 intervals
    // gives 11 ticks, 1 apart.
    axis.setTickCount(intervals + 1);
}

void ChartView::setTimeAxisMax(double max)
{
    m_timeMax = max;
    applyTicks(*m_timeAxis, m_timeMax, kTimeIntervals);
}

void ChartView::setVoltAxisMax(double max)
{
    m_voltMax = max;
    applyTicks(*m_voltAxis, m_voltMax, m_voltIntervals);
}

void ChartView::setVoltIntervals(int count)
{
    m_voltIntervals = count;
    applyTicks(*m_voltAxis, m_voltMax, m_voltIntervals);
}

void ChartView::suspendDrawing()
{
    m_suspended = true;
    setUpdatesEnabled(false);
}

void ChartView::resumeDrawing()
{
    m_suspended = false;
    // The points go in while updates are still off, so the repaint below shows all the series in
    // their new state together. repaint() draws before returning, where update() would wait for
    // the event loop.
    syncSeries();
    setUpdatesEnabled(true);
    viewport()->repaint();
}

void ChartView::seriesChanged()
{
    if (m_suspended || m_syncQueued)
        return;
    // Points added while drawing is on reach the view before the next paint,
    // in one replace() per series however many were added.
    m_syncQueued = true;
    // Queued, so it runs after the caller has finished its whole batch of points. With the view as
    // context, Qt drops the call if the view is destroyed first.
    QMetaObject::invokeMethod(this, [this] {
        m_syncQueued = false;
        // Drawing may have been suspended since the call was queued; the series then stay dirty
        // until resumeDrawing() pushes them.
        if (!m_suspended)
            syncSeries();
    }, Qt::QueuedConnection);
}

void ChartView::syncSeries()
{
    // Only the waveform is measured, so a new trigger line or marker leaves the text as it is.
    if (m_wave->sync())
        updateMeasurements();
    m_level->sync();
    m_marker->sync();
}

void ChartView::setTimeUnitMicro(bool micro)
{
    // Only stored: the text takes up the new unit at the next waveform push.
    m_micro = micro;
}

QString ChartView::measurementText() const
{
    return m_measureText->text();
}

void ChartView::updateMeasurements()
{
    // Only what the time axis shows: a window of a fast time base may reach
    // past the axis's end.
    QList<QPointF> shown;
    shown.reserve(m_wave->Count());
    for (const QPointF &p : m_wave->points()) {
        // The end itself counts: with a maximum of 499 a point at 499 is measured and one at 500
        // is not.
        if (p.x() <= m_timeMax)
            shown.append(p);
    }
    const QStringList lines = formatMeasurements(measureSweep(shown, m_micro));
    // Two columns: f | T, duty, max | min, p-p | mean.
    QString text;
    for (int i = 0; i < lines.size(); ++i) {
        text += lines.at(i);
        const bool pairsWithNext = (i == 0 || i == 3 || i == 5) && i + 1 < lines.size();
        text += pairsWithNext ? QStringLiteral("   ") : QStringLiteral("\n");
    }
    text.chop(1);
    m_measureText->setText(text);
    placeMeasurementBox();
}

void ChartView::placeMeasurementBox()
{
    const QRectF textRect = m_measureText->boundingRect();
    // Room for a margin of 4 at each side and 2 above and below: a text of 100 by 36 gets a box of
    // 108 by 40.
    const QRectF box(0, 0, textRect.width() + 8, textRect.height() + 4);
    m_measureBox->setRect(box);
    m_measureText->setPos(4, 2);
    const QRectF plot = m_chart->plotArea();
    m_measureBox->setPos(plot.right() - box.width() - 3, plot.top() + 3);
}
