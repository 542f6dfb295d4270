#pragma once
// The oscilloscope screen: a chart with a fixed voltage axis on the left, a
// fixed time axis at the bottom and three series (waveform, trigger-level
// line, trigger marker). A thin layer over Qt Charts that offers the program
// exactly the operations it uses: set/read an axis maximum, set the voltage
// axis's interval count, clear/append/count a series, and suspend/resume
// drawing with an immediate repaint.
//
// Each series keeps its own list of points. The view is fed from that list
// with one replace() when drawing is (or becomes) enabled, never point by
// point, so refilling a sweep of 500 points costs one update of the view.
// User-interface thread only.

#include <QChartView>
#include <QList>
#include <QPointF>

class QChart;
class QGraphicsRectItem;
class QGraphicsSimpleTextItem;
class QValueAxis;
class QXYSeries;
class ChartView;

// One series of the chart and its list of points, kept in the order added.
class ChartSeries {
public:
    ChartSeries(ChartView &view, QXYSeries &series);

    void Clear();
    void Add(double x, double y);
    int Count() const { return static_cast<int>(m_points.size()); }
    const QList<QPointF> &points() const { return m_points; }

    // Pushes the list to the view if it changed since the last push; tells
    // whether it did.
    bool sync();

private:
    ChartView &m_view;
    QXYSeries &m_series;
    QList<QPointF> m_points;
    bool m_dirty = false;
};

class ChartView : public QChartView {
    Q_OBJECT

public:
    explicit ChartView(QWidget *parent = nullptr);
    ~ChartView() override;

    ChartSeries &waveform() { return *m_wave; }
    const ChartSeries &waveform() const { return *m_wave; }
    ChartSeries &triggerLine() { return *m_level; }
    ChartSeries &marker() { return *m_marker; }

    void setTimeAxisMax(double max);
    double timeAxisMax() const { return m_timeMax; }
    void setVoltAxisMax(double max);
    double voltAxisMax() const { return m_voltMax; }
    // Number of divisions of the voltage axis (10 or 5); the time axis has 20.
    void setVoltIntervals(int count);
    int voltIntervals() const { return m_voltIntervals; }

    // Drawing off: changes pile up in the series' lists and nothing paints.
    void suspendDrawing();
    // Drawing on: the series' lists reach the view and the chart paints now.
    void resumeDrawing();
    bool drawingSuspended() const { return m_suspended; }

    // The time axis's unit: microseconds (fast time bases) or milliseconds.
    // The measurements of the sweep on show depend on it.
    void setTimeUnitMicro(bool micro);
    bool timeUnitMicro() const { return m_micro; }

    // The measurement box in the plot area's top right corner: frequency,
    // period, duty, max, min, peak-to-peak and mean of the waveform on show,
    // redone whenever the waveform reaches the view.
    QString measurementText() const;

    // Called by a series whose points changed: brings the view up to date
    // before the next paint, unless drawing is suspended.
    void seriesChanged();

    static constexpr int kTimeIntervals = 20;

private:
    void syncSeries();
    void updateMeasurements();
    void placeMeasurementBox();
    void applyTicks(QValueAxis &axis, double max, int intervals);

    QChart *m_chart = nullptr;
    QValueAxis *m_timeAxis = nullptr;
    QValueAxis *m_voltAxis = nullptr;
    ChartSeries *m_wave = nullptr;
    ChartSeries *m_level = nullptr;
    ChartSeries *m_marker = nullptr;
    double m_timeMax = 499;
    double m_voltMax = 10;
    int m_voltIntervals = 10;
    bool m_suspended = false;
    bool m_micro = false;
    QGraphicsRectItem *m_measureBox = nullptr;
    QGraphicsSimpleTextItem *m_measureText = nullptr;
    bool m_syncQueued = false;
};
