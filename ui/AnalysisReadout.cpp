/*
 * Turns analysis results into the lines of text shown to the user. Number formatting is left to
 * analysis::formatQuantity(), so the functions here mainly choose the quantity, convert axis
 * values to seconds and put labels in front.
 */
#include "ui/AnalysisReadout.h"

#include "analysis/SweepUnits.h"

#include <cmath>

using analysis::Quantity;

namespace AnalysisReadout {

QString timeText(double axisValue, bool micro)
{
    return analysis::formatQuantity(Quantity::Period,
                                    axisValue * analysis::secondsPerAxisUnit(micro));
}

QString voltText(std::optional<double> volts)
{
    // Max stands in for any voltage here, cursor levels and differences included; an empty
    // optional is passed on for formatQuantity() to handle.
    return analysis::formatQuantity(Quantity::Max, volts);
}

QString peakText(const std::optional<analysis::SpectrumPeak> &peak)
{
    // A peak without a finite frequency and level is shown as a dash, never as "inf" or "nan".
    if (!peak || !std::isfinite(peak->hz) || !std::isfinite(peak->dbv))
        return QStringLiteral("—");
    // The level keeps one decimal, so -12.34 reads "-12.3 dBV".
    return analysis::formatQuantity(Quantity::Frequency, peak->hz) + QLatin1Char(' ')
        + QString::number(peak->dbv, 'f', 1) + QStringLiteral(" dBV");
}

QStringList cursorLines(const analysis::CursorReadout &r, bool micro)
{
    return {
        QStringLiteral("A ") + timeText(r.timeA, micro) + QLatin1Char(' ') + voltText(r.voltsAtA),
        QStringLiteral("B ") + timeText(r.timeB, micro) + QLatin1Char(' ') + voltText(r.voltsAtB),
        QStringLiteral("ΔT ") + timeText(r.deltaT, micro),
        QStringLiteral("1/ΔT ") + analysis::formatQuantity(Quantity::Frequency, r.inverseDeltaTHz),
        QStringLiteral("V1 ") + voltText(r.voltA),
        QStringLiteral("V2 ") + voltText(r.voltB),
        QStringLiteral("ΔV ") + voltText(r.deltaV),
    };
}

QStringList measurementLines(const analysis::MeasurementValues &values)
{
    QStringList lines;
    for (const Quantity q : analysis::kQuantities) {
        // The enum value is the index into the values, so the two must keep the same order.
        lines << analysis::quantityName(q) + QLatin1Char(' ')
                + analysis::formatQuantity(q, values[static_cast<std::size_t>(q)]);
    }
    return lines;
}

QString peakLine(const std::optional<analysis::SpectrumPeak> &peak)
{
    return QStringLiteral("peak ") + peakText(peak);
}

} // namespace AnalysisReadout
