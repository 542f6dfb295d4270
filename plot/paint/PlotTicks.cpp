#include "plot/paint/PlotTicks.h"

#include <algorithm>
#include <cmath>

namespace {

// Labels of more decimals than this carry no information at a double's
// precision for the ranges a sweep has.
constexpr int kMaxDecimals = 12;
// Bounds the ticks of a step that is tiny next to the values it labels.
constexpr int kMaxTicks = 200;
// Steps tried below the first when a range falls between two ticks; a range
// too narrow for a double to tell its ends apart gets no ticks.
constexpr int kMaxFiner = 12;

// The 1-2-5 step next below step.
double smallerStep(double step)
{
    const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double mantissa = std::round(step / power);
    return mantissa >= 5 ? 2 * power : mantissa >= 2 ? power : power / 2;
}

std::vector<double> ticksOf(double lo, double hi, double step)
{
    std::vector<double> values;
    const double first = std::ceil(lo / step - 1e-9);
    for (int i = 0; i < kMaxTicks; ++i) {
        // Each tick from its own index, so errors do not add up along the axis.
        const double v = (first + i) * step;
        if (v > hi + step * 1e-9)
            break;
        values.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
    }
    return values;
}

} // namespace

AxisTicks niceTicks(double lo, double hi, int wanted)
{
    AxisTicks ticks;
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo))
        return ticks;
    const double rough = (hi - lo) / std::max(wanted, 2);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = 10 * power;
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * power >= rough * (1 - 1e-9)) {
            step = m * power;
            break;
        }
    }
    if (!std::isfinite(step) || step <= 0)
        return ticks;
    ticks.values = ticksOf(lo, hi, step);
    // A range that falls between two ticks of that step still gets two.
    for (int finer = 0; ticks.values.size() < 2 && finer < kMaxFiner; ++finer) {
        step = smallerStep(step);
        ticks.values = ticksOf(lo, hi, step);
    }
    ticks.step = step;
    ticks.decimals =
        std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, kMaxDecimals);
    return ticks;
}

QString tickText(double value, int decimals)
{
    QString text = QString::number(value, 'f', std::clamp(decimals, 0, kMaxDecimals));
    // A value that rounds to zero from below prints as "-0.00".
    bool allZero = true;
    for (const QChar c : text) {
        if (c.isDigit() && c != QLatin1Char('0'))
            allZero = false;
    }
    if (allZero && text.startsWith(QLatin1Char('-')))
        text.remove(0, 1);
    return text;
}
