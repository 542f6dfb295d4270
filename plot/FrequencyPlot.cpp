/*
 * Converts each spectrum to points in axis units when it arrives and paints from that copy.
 * setSpectrum stores the points, the peak and its laid-out label, then asks for a repaint;
 * paintData maps them through toPixel, so a repaint needs no new spectrum. Both divide hertz by
 * m_hzPerUnit, which keeps the trace, the peak and the axis in one unit.
 */
#include "plot/FrequencyPlot.h"

#include "analysis/AnalysisReadout.h"
#include "plot/paint/TraceDrawing.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

const QColor kSpectrumColour(0, 0, 255);
const QColor kPeakColour(255, 0, 0);
constexpr double kTopDbv = 20;
constexpr double kBottomDbv = -100;
constexpr double kPeakRadius = 5;

} // namespace

FrequencyPlot::FrequencyPlot(QWidget *parent)
    : ZoomPlot(parent)
{
    setFullRanges({0, 1}, {kBottomDbv, kTopDbv});
    setCaptions(QStringLiteral("frequency (Hz)"), QStringLiteral("dBV"));
    fit();
}

void FrequencyPlot::setSpectrum(const analysis::Spectrum &spectrum,
                                const std::optional<analysis::SpectrumPeak> &peak)
{
    const double nyquist = spectrum.nyquistHz();
    // Captions, ranges and view are reset only when the Nyquist frequency changes, which leaves a
    // zoomed view alone otherwise. The unit must be set here, before the points below are divided
    // by it.
    if (nyquist != m_nyquistHz) {
        m_nyquistHz = nyquist;
        m_hzPerUnit = nyquist >= 1000 ? 1000 : 1;
        setCaptions(m_hzPerUnit == 1 ? QStringLiteral("frequency (Hz)")
                                     : QStringLiteral("frequency (kHz)"),
                    QStringLiteral("dBV"));
        setFullRanges({0, nyquist / m_hzPerUnit}, {kBottomDbv, kTopDbv});
        fit();
    }
    m_points.resize(0);
    m_points.reserve(static_cast<qsizetype>(spectrum.dbv.size()));
    // Bin i lies at i times binHz: with bins of 500 Hz on a kHz axis, bin 3 goes to x = 1.5.
    for (std::size_t i = 0; i < spectrum.dbv.size(); ++i)
        m_points.append(
            QPointF(spectrum.binHz * static_cast<double>(i) / m_hzPerUnit, spectrum.dbv[i]));
    m_peak = peak;
    if (const QString text = AnalysisReadout::peakText(peak); text != m_peakLabel.text()) {
        m_peakLabel.setText(text);
        m_peakLabel.setTextFormat(Qt::PlainText);
        m_peakLabel.prepare({}, font());
        m_peakFont = font();
    }
    update();
}

void FrequencyPlot::paintData(QPainter &p, const QRectF &plot)
{
    if (m_points.isEmpty()) {
        p.setPen(palette().color(QPalette::Text));
        p.drawText(plot, Qt::AlignCenter,
                   QStringLiteral("No spectrum: fewer than 4 points on show"));
        return;
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    drawTrace(p, m_points, kSpectrumColour, 1, [this](QPointF d) { return toPixel(d); });
    if (m_peak && std::isfinite(m_peak->hz) && std::isfinite(m_peak->dbv)) {
        const QPointF at = toPixel({m_peak->hz / m_hzPerUnit, m_peak->dbv});
        QPen pen(kPeakColour, 1.5);
        pen.setCosmetic(true);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(at, kPeakRadius, kPeakRadius);
        const QFontMetrics metrics(font());
        // The font can change between two spectra, and the label width used below must belong to
        // the font being drawn.
        if (m_peakFont != font()) {
            m_peakLabel.prepare({}, font());
            m_peakFont = font();
        }
        // With the plot's right edge at 500, w = 80 and the peak at x = 470, the label starts at
        // 418 instead of 478.
        const double w = m_peakLabel.size().width() + 4;
        // Beside the ring, kept inside the plot area.
        const double x = std::max(plot.left() + 2, std::min(at.x() + 8, plot.right() - w - 2));
        const double y =
            std::max(plot.top() + 2,
                     std::min(at.y() - metrics.height() - 4, plot.bottom() - metrics.height()));
        p.setPen(kPeakColour.darker(130));
        p.drawStaticText(QPointF(x + 2, y), m_peakLabel);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
}
