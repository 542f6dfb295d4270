/*
 * Places a sweep's samples on a time axis, either in record order or on a grid centred on the
 * trigger. The grid's x values depend on the settings and pretrigger alone, so sweeps triggered at
 * different samples can be combined slot by slot.
 */
#include "analysis/SweepPoints.h"

#include <limits>

namespace analysis {

namespace {

// Wide enough for a trigger at either end: at sample 0 the record fills the upper half from
// kTriggerSlot, at the last sample it starts at slot 0.
constexpr int kGridSlots = 2 * sweeps::kSamples - 1;
constexpr int kTriggerSlot = sweeps::kSamples - 1;

// The time of one sample spacing, in the settings' unit.
double spacing(const sweeps::CaptureSettings &s)
{
    return static_cast<double>(s.timeScale) / sweeps::kSamples;
}

} // namespace

QList<QPointF> sweepPoints(const sweeps::Sweep &sweep, double offset)
{
    QList<QPointF> points;
    points.reserve(sweeps::kSamples);
    for (int i = 0; i < sweeps::kSamples; ++i)
        points.append(QPointF(sweep.time(i) + offset, sweep.volts(i)));
    return points;
}

QList<QPointF> alignedGrid(const sweeps::Sweep &sweep, double pretrigger)
{
    QList<QPointF> grid;
    if (!sweep.trigger)
        return grid;
    const double place = pretrigger * sweep.settings.axisMax;
    const double step = spacing(sweep.settings);
    const int first = kTriggerSlot - *sweep.trigger; // slot of sample 0
    grid.reserve(kGridSlots);
    for (int k = 0; k < kGridSlots; ++k) {
        // Slots outside the record get NaN, which keeps the grid's length and x values unchanged.
        const int i = k - first;
        const double y = i >= 0 && i < sweeps::kSamples ? sweep.volts(i)
                                                        : std::numeric_limits<double>::quiet_NaN();
        grid.append(QPointF(place + (k - kTriggerSlot) * step, y));
    }
    return grid;
}

TimeSpan recordSpan(const sweeps::CaptureSettings &settings, std::optional<double> pretrigger)
{
    const double whole = static_cast<double>(settings.timeScale);
    if (!pretrigger)
        return {0.0, whole};
    // The trigger's place on the axis; the record can reach one whole length to either side of it.
    const double place = *pretrigger * settings.axisMax;
    return {place - whole, place + whole};
}

} // namespace analysis
