#pragma once
// The windows of the multi-sweep display: a sweep of 500 samples cut into n
// equal windows of consecutive samples, numbered 1..n, each drawn from x = 0.

#include "acquire/FrameFormat.h"

namespace acquire {

class SweepWindows {
public:
    // n must divide 500; the decoders use 2, 5 and 10.
    explicit constexpr SweepWindows(int n)
        : m_count(n)
    {
    }

    constexpr int count() const { return m_count; }
    // Samples per window.
    constexpr int width() const { return kSampleCount / m_count; }
    // The first and last sample of window j.
    constexpr int first(int j) const { return (j - 1) * width(); }
    constexpr int last(int j) const { return j * width() - 1; }
    // The window that holds sample i.
    constexpr int holding(int i) const { return i / width() + 1; }
    constexpr bool contains(int j, int i) const { return first(j) <= i && i <= last(j); }

private:
    int m_count;
};

static_assert(SweepWindows(5).first(2) == 100 && SweepWindows(5).last(2) == 199);
static_assert(SweepWindows(10).holding(499) == 10 && SweepWindows(2).holding(250) == 2);

} // namespace acquire
