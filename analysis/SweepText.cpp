/*
 * Writes a sweep or a plotted trace as CSV bytes, and a time as short text. sweepCsv builds the
 * comment line from the sweep's number, time scale and trigger, then passes sweepPoints with no
 * offset to traceCsv, which writes the header and rows.
 */
#include "analysis/SweepText.h"

#include "analysis/NumberText.h"
#include "analysis/SweepPoints.h"

#include <cmath>

namespace analysis {

namespace {

const char *unitName(sweeps::TimeUnit unit)
{
    return unit == sweeps::TimeUnit::Microseconds ? "us" : "ms";
}

} // namespace

QString timeText(double value, sweeps::TimeUnit unit)
{
    QByteArray number;
    appendPlainNumber(number, value);
    return QString::fromLatin1(number) + QLatin1Char(' ') + QLatin1String(unitName(unit));
}

QByteArray traceCsv(const QList<QPointF> &points, sweeps::TimeUnit unit, const QString &about)
{
    QByteArray out = "# " + about.toUtf8() + '\n';
    out += QByteArray("time_") + unitName(unit) + ",volts\n";
    out.reserve(out.size() + points.size() * 32);
    for (const QPointF &p : points) {
        // Empty grid slots hold NaN and get no row, so the time column can skip a step.
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            continue;
        appendPlainNumber(out, p.x());
        out.append(',');
        appendPlainNumber(out, p.y());
        out.append('\n');
    }
    return out;
}

QByteArray sweepCsv(const sweeps::Sweep &sweep)
{
    QString about = QStringLiteral("sweep %1: %2 samples").arg(sweep.number).arg(sweeps::kSamples);
    // Dividing as double keeps the fraction: 10 ms over 500 samples gives "0.02 ms".
    if (sweep.settings.timeScale > 0)
        about += QStringLiteral(", sample period ")
            + timeText(double(sweep.settings.timeScale) / sweeps::kSamples, sweep.settings.unit);
    about += sweep.trigger ? QStringLiteral(", trigger at sample %1").arg(*sweep.trigger)
                           : QStringLiteral(", untriggered");
    return traceCsv(sweepPoints(sweep), sweep.settings.unit, about);
}

} // namespace analysis
