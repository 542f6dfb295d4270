/*
 * Turns cursor readings, sweep measurements and the spectrum's peak into display text. Numbers go
 * through the formatters of analysis, except the peak's dBV level, which is formatted here.
 * cursorLines() takes its differences from deltaLines(), and peakLine() adds an aliasing note to
 * peakText().
 */
#include "analysis/AnalysisReadout.h"

#include <cmath>

using analysis::Quantity;

namespace AnalysisReadout {

QString timeText(double axisValue, sweeps::TimeUnit unit)
{
    // Period serves here as the format for any time: 5 on a millisecond axis becomes 0.005 s and
    // reads "5.000 ms".
    return analysis::formatQuantity(Quantity::Period, axisValue * sweeps::secondsPerUnit(unit));
}

QString voltText(std::optional<double> volts)
{
    return analysis::formatQuantity(Quantity::Max, volts);
}

QString peakText(const std::optional<analysis::SpectrumPeak> &peak)
{
    // The level goes straight to QString::number(), which would print "inf" or "nan", so both
    // values are checked first.
    if (!peak || !std::isfinite(peak->hz) || !std::isfinite(peak->dbv))
        return QStringLiteral("—");
    return analysis::formatQuantity(Quantity::Frequency, peak->hz) + QLatin1Char(' ')
        + QString::number(peak->dbv, 'f', 1) + QStringLiteral(" dBV");
}

QStringList cursorLines(const analysis::CursorReadout &r, sweeps::TimeUnit unit)
{
    // The indices below rely on the order of deltaLines(): ΔT, 1/ΔT, ΔV. A change there must be
    // matched here.
    const QStringList deltas = deltaLines(r, unit, true, true);
    return {
        QStringLiteral("A ") + timeText(r.timeA, unit) + QLatin1Char(' ') + voltText(r.voltsAtA),
        QStringLiteral("B ") + timeText(r.timeB, unit) + QLatin1Char(' ') + voltText(r.voltsAtB),
        deltas.at(0),
        deltas.at(1),
        QStringLiteral("V1 ") + voltText(r.voltA),
        QStringLiteral("V2 ") + voltText(r.voltB),
        deltas.at(2),
    };
}

QStringList deltaLines(const analysis::CursorReadout &r, sweeps::TimeUnit unit, bool timesPlaced,
                       bool voltsPlaced)
{
    const QString unknown = QStringLiteral("—");
    return {
        QStringLiteral("ΔT ") + (timesPlaced ? timeText(r.deltaT, unit) : unknown),
        QStringLiteral("1/ΔT ")
            + (timesPlaced ? analysis::formatQuantity(Quantity::Frequency, r.inverseDeltaTHz)
                           : unknown),
        QStringLiteral("ΔV ") + (voltsPlaced ? voltText(r.deltaV) : unknown),
    };
}

QStringList measurementLines(const analysis::Reading &reading)
{
    QStringList lines;
    for (const Quantity q : analysis::kQuantities)
        lines << analysis::quantityName(q) + QLatin1Char(' ') + analysis::formatReading(q, reading);
    return lines;
}

QString peakLine(const std::optional<analysis::SpectrumPeak> &peak, const SamplingContext &sampling)
{
    QString line = QStringLiteral("peak ") + peakText(peak);
    const std::optional<double> rate = sampling.sampleRateHz;
    // The note needs a known rate and generator frequency: at 50 kHz sampling, a 30 kHz generator
    // gets it, one at exactly 25 kHz does not.
    if (peak && rate && sampling.generatorHz && *sampling.generatorHz > *rate / 2.0)
        line += QLatin1Char(' ') + analysis::aboveHalfRateNote();
    return line;
}

} // namespace AnalysisReadout
