#pragma once
// Faults the instrument can put on the line to exercise the front panel's
// stream synchronisation: junk between frames, frames cut short, the re-arm
// run of 0xA0 bytes inside a triggered frame, and the noise a board emits
// while it resets.

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

// Longest run of junk put between two frames.
inline constexpr std::size_t kMaxGarbageLength = 96;
// Length of the run of 0xA0 bytes that asks the front panel to re-arm.
inline constexpr std::size_t kRearmRunLength = 8;

class LineFaults {
public:
    // random must outlive this object.
    explicit LineFaults(std::mt19937 &random);

    // count random bytes mixed with pieces of the frame marker. They never
    // hold a whole marker, not even together with the (up to three) bytes in
    // before, which are the last bytes put on the line ahead of them.
    std::vector<std::uint8_t> junk(std::size_t count, std::span<const std::uint8_t> before);

    // Length of the junk to put between two frames: 0..kMaxGarbageLength.
    std::size_t garbageLength();

    // How much of a frame of frameLength bytes to send: usually all of it,
    // about one frame in four only 1..frameLength-1 bytes.
    std::size_t keptLength(std::size_t frameLength);

    // count bytes of reset noise: random, but never 0xFF, so they cannot
    // start a marker ahead of the announcement.
    std::vector<std::uint8_t> resetNoise(std::size_t count);

private:
    std::mt19937 &m_random;
};

// Overwrites kRearmRunLength samples of a triggered sweep with 0xA0: the run
// ends just before the trigger sample when there is room, else it starts at
// sample 0. Leaves sweeps shorter than the run, or without a trigger
// (triggerIndex not below samples.size()), unchanged.
void insertRearmRun(std::span<std::uint8_t> samples, std::uint16_t triggerIndex);
