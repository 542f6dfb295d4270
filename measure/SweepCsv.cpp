#include "measure/SweepCsv.h"

#include <charconv>
#include <system_error>

namespace {

// The shortest plain notation of a double needs at most 327 characters (a
// sign, "0." and 324 decimals for the smallest subnormal); the exponent form
// is kept only as a fallback that this size never needs.
constexpr int kNumberBuffer = 400;

void appendNumber(QByteArray &out, double value)
{
    char buffer[kNumberBuffer];
    auto result = std::to_chars(buffer, buffer + kNumberBuffer, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        result = std::to_chars(buffer, buffer + kNumberBuffer, value);
    out.append(buffer, result.ptr - buffer);
}

} // namespace

QByteArray sweepCsv(const QList<QPointF> &points, sweeps::TimeUnit unit)
{
    QByteArray out(unit == sweeps::TimeUnit::Microseconds ? "time_us,volts\n" : "time_ms,volts\n");
    out.reserve(out.size() + points.size() * 32);
    for (const QPointF &p : points) {
        appendNumber(out, p.x());
        out.append(',');
        appendNumber(out, p.y());
        out.append('\n');
    }
    return out;
}
