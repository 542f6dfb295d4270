#pragma once
// The trend view of the analysis window: one measurement over time, as a
// strip chart that grows with every sweep (a data logger for signals slower
// than the slowest time base), zoomable as a ZoomPlot.
//
// The time axis runs from the trend's first sweep, in seconds, minutes or
// hours by its span; the value axis is in the quantity's unit with the SI
// prefix its values need ("frequency (kHz)"). Each point is the mean of the
// sweeps it holds; once the trend has merged points (MeasurementTrend), a
// light band shows their least to greatest value. A sweep without a value
// for the quantity breaks the line. While the whole trend is on show the
// view follows it as it grows; after a zoom or a pan it stays where the
// user put it until Home.
// User-interface thread only.

#include "analysis/MeasurementTrend.h"
#include "plot/ZoomPlot.h"

#include <QLineF>
#include <QList>
#include <QPointF>

class TrendPlot : public ZoomPlot {
    Q_OBJECT

public:
    explicit TrendPlot(QWidget *parent = nullptr);

    void setTrend(const analysis::MeasurementTrend &trend, analysis::Quantity quantity);

    // What is drawn, in the axes' units (tests): the means, and the bands.
    const QList<QPointF> &means() const { return m_means; }
    const QList<QLineF> &bands() const { return m_bands; }
    // Seconds per unit of the time axis (1, 60 or 3600) and the factor the
    // values were divided by for the value axis (1e3 for kHz).
    double secondsPerUnit() const { return m_secondsPerUnit; }
    double valueScale() const { return m_valueScale; }

protected:
    void paintData(QPainter &p, const QRectF &plot) override;

private:
    QList<QPointF> m_means;
    QList<QLineF> m_bands;
    analysis::Quantity m_quantity = analysis::Quantity::Frequency;
    double m_secondsPerUnit = 0;
    double m_valueScale = 0;
    QString m_note;
};
