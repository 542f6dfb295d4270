/*
 * Looks up the sample spacing for a time-base code in one of two tables, chosen by the model
 * digit.
 */
#include "TimeBase.h"

#include <array>

namespace {
constexpr std::array<int, 5> kFastSpacingUs{20, 40, 80, 200, 400};
constexpr std::array<int, 4> kSlowSpacingUs{40, 80, 200, 400};
} // namespace

std::optional<int> sampleSpacingUs(char timeBaseCode, char modelDigit)
{
    if (timeBaseCode < '0')
        return std::nullopt;
    const auto index = static_cast<std::size_t>(timeBaseCode - '0');
    // Code '2' gives 80 us on model '3' but 200 us on model '1'; an index past the chosen table
    // gives nullopt.
    if (modelDigit == '2' || modelDigit == '3')
        return index < kFastSpacingUs.size() ? std::optional<int>(kFastSpacingUs[index])
                                             : std::nullopt;
    return index < kSlowSpacingUs.size() ? std::optional<int>(kSlowSpacingUs[index]) : std::nullopt;
}
