/*
 * Produces the faulty byte sequences for the line, with each random choice drawn from the one
 * generator the object refers to, so a given seed and call order repeat the same faults. Marker
 * pieces are planted in the junk on purpose, and a last pass spoils each whole marker that came
 * out of it.
 */
#include "LineFaults.h"

#include "DataFrame.h"

#include <algorithm>
#include <array>

LineFaults::LineFaults(std::mt19937 &random)
    : m_random(random)
{
}

std::vector<std::uint8_t> LineFaults::junk(std::size_t count, std::span<const std::uint8_t> before)
{
    // The bytes of the marker, in pieces that the front panel may take for
    // the start or the end of a split marker.
    static constexpr std::array<std::size_t, 6> kPieceStart{0, 0, 0, 1, 2, 3};
    static constexpr std::array<std::size_t, 6> kPieceLength{1, 2, 3, 3, 2, 1};
    std::uniform_int_distribution<int> byte(0, 255);
    // Draws run from 0 to 17 and only 0 to 5 name a piece, so about one draw in three plants a
    // marker piece and the others add one random byte. Picks 0 to 2 are beginnings of the marker,
    // 3 to 5 are endings.
    std::uniform_int_distribution<std::size_t> piece(0, 3 * kPieceStart.size() - 1);

    const std::size_t kept = std::min<std::size_t>(before.size(), kMarker.size() - 1);
    std::vector<std::uint8_t> line(before.end() - static_cast<std::ptrdiff_t>(kept), before.end());
    while (line.size() < kept + count) {
        const std::size_t pick = piece(m_random);
        if (pick >= kPieceStart.size()) {
            line.push_back(static_cast<std::uint8_t>(byte(m_random)));
            continue;
        }
        for (std::size_t i = 0; i < kPieceLength[pick] && line.size() < kept + count; ++i)
            line.push_back(kMarker[kPieceStart[pick] + i]);
    }

    // Break every whole marker at its last byte; that byte always lies in
    // the new junk, since at most three bytes of before are kept.
    for (std::size_t p = 0; p + kMarker.size() <= line.size(); ++p) {
        // The search also covers the kept bytes: if before ended in the marker's first three bytes
        // and the junk began with its fourth, that fourth byte is changed.
        if (std::equal(kMarker.begin(), kMarker.end(),
                       line.begin() + static_cast<std::ptrdiff_t>(p)))
            line[p + kMarker.size() - 1] = kMarker.back() - 1;
    }
    return {line.begin() + static_cast<std::ptrdiff_t>(kept), line.end()};
}

std::size_t LineFaults::garbageLength()
{
    return std::uniform_int_distribution<std::size_t>(0, kMaxGarbageLength)(m_random);
}

std::size_t LineFaults::keptLength(std::size_t frameLength)
{
    // A frame under 2 bytes has no shorter non-empty length, and the range 1 to frameLength - 1
    // would be invalid.
    if (frameLength < 2 || std::uniform_int_distribution<int>(0, 3)(m_random) != 0)
        return frameLength;
    return std::uniform_int_distribution<std::size_t>(1, frameLength - 1)(m_random);
}

std::vector<std::uint8_t> LineFaults::resetNoise(std::size_t count)
{
    std::uniform_int_distribution<int> byte(0, 0xFE);
    std::vector<std::uint8_t> noise(count);
    for (auto &b : noise)
        b = static_cast<std::uint8_t>(byte(m_random));
    return noise;
}

void insertRearmRun(std::span<std::uint8_t> samples, std::uint16_t triggerIndex)
{
    if (samples.size() < kRearmRunLength || triggerIndex >= samples.size())
        return;
    // With the trigger at 20 the run fills samples 12 to 19; with it at 5 the run fills 0 to 7 and
    // covers the trigger sample too.
    const std::size_t first = triggerIndex >= kRearmRunLength ? triggerIndex - kRearmRunLength : 0;
    std::fill_n(samples.begin() + static_cast<std::ptrdiff_t>(first), kRearmRunLength, kPadByte);
}
