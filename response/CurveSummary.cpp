/*
 * Puts a response's features and a run's timing into finished phrases. curveSummary takes corners,
 * slopes, and the band with its peak from the curve analysis, adds a phrase for each one found,
 * and ends with counts of the points that are only bounded or not measured. durationSummary needs
 * only counts and times. The helpers choose the decimals by the size of the number.
 */
#include "response/CurveSummary.h"

#include "response/ResponseCurve.h"

#include <algorithm>
#include <cmath>

namespace response {

namespace {

QString trimmed(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    // Only zeros after a decimal point may go; without this test "100" would shrink to "1".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

// A located feature's frequency to the resolution its doubt allows.
QString locatedText(double hz, double relative)
{
    // Zeros are kept here, unlike in frequencyText: 1810 Hz reads "1.810 kHz", 250 Hz "250.0 Hz"
    // and 31 Hz "31.00 Hz".
    const int decimals = hz >= 1000 ? 3 : (hz >= 100 ? 1 : 2);
    const double value = hz >= 1000 ? hz / 1000 : hz;
    return QStringLiteral("%1 %2 ±%3 %")
        .arg(value, 0, 'f', decimals)
        .arg(hz >= 1000 ? QStringLiteral("kHz") : QStringLiteral("Hz"))
        .arg(100 * relative, 0, 'f', relative < 0.1 ? 1 : 0);
}

QString coarseText(double lowHz, double highHz)
{
    return QStringLiteral(" (grid too coarse: between %1 and %2)")
        .arg(frequencyText(lowHz), frequencyText(highHz));
}

QString seconds(double s) { return QStringLiteral("%1 s").arg(s, 0, 'f', s < 10 ? 2 : 1); }

} // namespace

QString frequencyText(double hz)
{
    // 1810 Hz becomes "1.810" and is trimmed to "1.81 kHz"; 20000 Hz becomes "20.00" and then "20
    // kHz".
    if (hz >= 1000)
        return trimmed(hz / 1000, hz >= 10000 ? 2 : 3) + QStringLiteral(" kHz");
    return trimmed(hz, hz >= 100 ? 0 : 1) + QStringLiteral(" Hz");
}

QStringList curveSummary(const std::vector<ResponsePoint> &points)
{
    QStringList parts;
    if (stillRisingAtAnEnd(points))
        parts << QStringLiteral("the gain still rises at an end of the span: no −3 dB level "
                                "(the passband lies beyond it)");
    for (const Corner &c : corners(points)) {
        QString text = QStringLiteral("−3 dB at %1").arg(locatedText(c.frequencyHz, c.relativeUncertainty));
        if (!c.located)
            text += coarseText(c.lowHz, c.highHz);
        parts << text;
    }
    for (const Slope &s : slopes(points)) {
        parts << QStringLiteral("slope %1 ± %2 dB/decade (%3 to %4)")
                     .arg(s.dbPerDecade, 0, 'f', 1)
                     .arg(s.stdErrorDbPerDecade, 0, 'f', 1)
                     .arg(frequencyText(s.fromHz), frequencyText(s.toHz));
    }
    // The peak is mentioned only together with a band, since the phrase also gives the band's Q.
    if (const std::optional<Band> b = band(points)) {
        const std::optional<Peak> top = peak(points);
        QString text = QStringLiteral("peak %1 dB at %2, Q %3 ±%4 %")
                           .arg(top->gainDb, 0, 'f', 2)
                           .arg(locatedText(top->frequencyHz, top->relativeUncertainty))
                           .arg(b->q, 0, 'f', 2)
                           .arg(100 * b->relativeUncertainty, 0, 'f', 0);
        // When the peak itself is located, only the corners are in doubt; otherwise the
        // frequencies that enclose the peak are given.
        if (!b->located)
            text += top->located ? QStringLiteral(" (grid too coarse at the corners)")
                                 : coarseText(top->lowHz, top->highHz);
        parts << text;
    }
    // Both counts go by the flags, not by whether a gain is present.
    const auto bounded = std::count_if(points.begin(), points.end(), [](const ResponsePoint &p) {
        return p.has(kUpperBound);
    });
    const auto missing = std::count_if(points.begin(), points.end(), [](const ResponsePoint &p) {
        return (p.flags & kNotMeasured) != 0;
    });
    if (bounded > 0)
        parts << QStringLiteral("%1 below the noise floor (upper bounds)").arg(bounded);
    if (missing > 0)
        parts << QStringLiteral("%1 not measured").arg(missing);
    return parts;
}

QString durationSummary(std::size_t done, std::size_t planned, std::size_t total,
                        double elapsedSeconds, double minimumSeconds)
{
    // A partial run returns here, so the comparison with the least time is never made for it.
    if (done < planned)
        return QStringLiteral("stopped after %1 of %2 points, in %3")
            .arg(done)
            .arg(planned)
            .arg(seconds(elapsedSeconds));
    QString text = QStringLiteral("%1 points").arg(done);
    // With 31 planned and 40 done, this reports 9 added.
    if (done > planned)
        text += QStringLiteral(" (%1 planned, %2 added to locate the curve)")
                    .arg(planned)
                    .arg(done - planned);
    text += QStringLiteral(" in %1").arg(seconds(elapsedSeconds));
    // The test for a minimum above zero also protects the division: 12 s against 8 s reads "1.50
    // x".
    if (done == total && minimumSeconds > 0)
        text += QStringLiteral("; their least time on the line %1 (%2 x)")
                    .arg(seconds(minimumSeconds))
                    .arg(elapsedSeconds / minimumSeconds, 0, 'f', 2);
    return text;
}

} // namespace response
