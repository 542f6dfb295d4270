#include "analysis/NumberText.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace analysis {

namespace {

// The longest plain notation of a finite double: a sign, "0." and 324
// decimals for the smallest subnormal.
constexpr int kNumberBuffer = 400;

} // namespace

void appendPlainNumber(QByteArray &out, double value)
{
    if (!std::isfinite(value))
        return;
    char buffer[kNumberBuffer];
    auto result = std::to_chars(buffer, buffer + kNumberBuffer, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        result = std::to_chars(buffer, buffer + kNumberBuffer, value);
    out.append(buffer, result.ptr - buffer);
}

} // namespace analysis
