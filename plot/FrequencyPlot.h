#pragma once
// The spectrum view of the analysis window: the magnitude of each bin in
// dBV (from -100 to +20 dBV, the span of a sweep of 0 to 10 V) over the
// frequency from 0 to the Nyquist frequency, in Hz when that is below
// 1 kHz and in kHz from there, zoomable as a ZoomPlot. The strongest peak
// is ringed and labelled with its frequency and level.
//
// A new spectrum keeps the view the user chose unless its frequency range
// changed (another time base): then the full range shows. An empty
// spectrum (fewer than 4 points on show) draws nothing but a note.
// User-interface thread only.

#include "analysis/FrequencyDomain.h"
#include "plot/ZoomPlot.h"

#include <QFont>
#include <QList>
#include <QPointF>
#include <QStaticText>

#include <optional>

class FrequencyPlot : public ZoomPlot {
    Q_OBJECT

public:
    explicit FrequencyPlot(QWidget *parent = nullptr);

    void setSpectrum(const analysis::Spectrum &spectrum,
                     const std::optional<analysis::SpectrumPeak> &peak);
    // Hz per unit of the frequency axis: 1 or 1000.
    double hzPerUnit() const { return m_hzPerUnit; }
    // The peak's label as drawn ("—" for none).
    QString peakLabel() const { return m_peakLabel.text(); }

protected:
    void paintData(QPainter &p, const QRectF &plot) override;

private:
    QList<QPointF> m_points; // (frequency in the axis unit, dBV) per bin
    std::optional<analysis::SpectrumPeak> m_peak;
    QStaticText m_peakLabel; // laid out again only when its text or font changes
    QFont m_peakFont;        // the font m_peakLabel was laid out in
    double m_hzPerUnit = 1;
    double m_nyquistHz = -1;
};
