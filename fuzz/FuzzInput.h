#pragma once
// What both modes of the decoders' fuzz target share: the trap that reports
// a broken invariant, the reader of the input's bytes, and the totals
// printed at exit.

#include "acquire/FrameDecoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzing {

inline void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

class Input {
public:
    Input(const std::uint8_t *data, std::size_t size)
        : m_data(data)
        , m_left(size)
    {
    }

    bool empty() const { return m_left == 0; }
    std::uint8_t byte()
    {
        if (m_left == 0)
            return 0;
        --m_left;
        return *m_data++;
    }
    std::vector<std::uint8_t> bytes(std::size_t count)
    {
        count = count < m_left ? count : m_left;
        std::vector<std::uint8_t> out(m_data, m_data + count);
        m_data += count;
        m_left -= count;
        return out;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_left;
};

// Frames stream mode sent, how many were whole, how many of those it checked
// were not lost; printed with the decoders' counters at exit.
struct StreamTotals {
    std::uint64_t framesSent = 0;
    std::uint64_t framesWhole = 0;
    std::uint64_t framesRequired = 0;
};
StreamTotals &streamTotals();

// Adds a decoder's counters to the totals over every input run.
void addToTotals(const acquire::DecoderCounters &c);

// Stream mode (StreamMode.cpp): the input after its mode byte.
void streamMode(Input &in);
// Closing-split mode (StreamMode.cpp): stream mode's frames (three at
// most), without its read lengths: one whole frame, picked by the byte after
// them, split in two reads at every offset of its closing bytes, each split
// decoded afresh with stream mode's oracles.
void closingSplitMode(Input &in);

} // namespace fuzzing
