#pragma once
// The data frame the instrument streams, written once.
//
// Offsets count from the first marker byte (frame offset 0); multi-byte
// values are big-endian.
//
// | Offset | Length | Content                                                   |
// |--------|--------|-----------------------------------------------------------|
// |      0 |      4 | marker FF 55 F5 5F                                        |
// |      4 |      5 | header, never interpreted                                 |
// |      9 |    500 | samples 0..499, one unsigned byte each, in time order      |
// |    509 |      2 | trigger index, high byte first; below 500: trigger sample |
// |    511 |      2 | not interpreted                                           |
// |    513 |     16 | sixteen 0xA0 bytes, checked only to continue a cut frame  |
//
// Nothing after offset 528 is interpreted; the next frame is found by its
// marker wherever it begins.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace acquire {

inline constexpr std::array<std::uint8_t, 4> kMarker{0xFF, 0x55, 0xF5, 0x5F};
inline constexpr int kMarkerLength = 4;
inline constexpr int kHeaderOffset = 4;
inline constexpr int kHeaderLength = 5;
inline constexpr int kSampleOffset = 9;
inline constexpr int kSampleCount = 500;
inline constexpr int kLastSample = kSampleCount - 1;
inline constexpr int kTriggerOffset = 509;
inline constexpr int kTriggerLength = 2;
inline constexpr int kPadOffset = 513;
inline constexpr int kPadLength = 16;
inline constexpr std::uint8_t kPadByte = 0xA0;
inline constexpr int kFrameLength = 529;
// A frame's time on the line: 230400 baud, ten bits a byte (8N1).
inline constexpr double kFrameTransferSeconds = kFrameLength * 10 / 230400.0;

static_assert(kHeaderOffset == kMarkerLength);
static_assert(kSampleOffset == kHeaderOffset + kHeaderLength);
static_assert(kTriggerOffset == kSampleOffset + kSampleCount);
static_assert(kPadOffset == kTriggerOffset + kTriggerLength + 2);
static_assert(kFrameLength == kPadOffset + kPadLength);

// A trigger index below this names the sample at which the instrument
// triggered; anything else means no trigger.
inline constexpr int kTriggerNone = kSampleCount;

// Volts a sample byte stands for, whatever range the chart shows: the
// integer v * 10 divided by 255.0.
constexpr double sampleVolts(std::uint8_t v) { return static_cast<double>(v * 10) / 255.0; }

using FrameBytes = std::array<std::uint8_t, kFrameLength>;

// One frame as the instrument sends it: the samples and the trigger index
// in their places, the header and the two bytes after the trigger index as
// given, the sixteen 0xA0 bytes at the end.
constexpr FrameBytes encodeFrame(std::span<const std::uint8_t, kSampleCount> samples,
                                 std::uint16_t triggerIndex,
                                 std::array<std::uint8_t, kHeaderLength> header = {},
                                 std::array<std::uint8_t, 2> afterTrigger = {})
{
    FrameBytes frame{};
    std::ranges::copy(kMarker, frame.begin());
    std::ranges::copy(header, frame.begin() + kHeaderOffset);
    std::ranges::copy(samples, frame.begin() + kSampleOffset);
    frame[kTriggerOffset] = static_cast<std::uint8_t>(triggerIndex >> 8);
    frame[kTriggerOffset + 1] = static_cast<std::uint8_t>(triggerIndex & 0xFF);
    std::ranges::copy(afterTrigger, frame.begin() + kTriggerOffset + kTriggerLength);
    std::fill(frame.begin() + kPadOffset, frame.end(), kPadByte);
    return frame;
}

// Where a frame lies in one read: the read position of frame offset 0.
// Negative when the frame began in an earlier read. Positions are 64-bit so
// that no decoder state, however odd, can overflow the arithmetic.
struct FramePlacement {
    std::int64_t origin = 0;

    constexpr std::int64_t at(int frameOffset) const { return origin + frameOffset; }
    constexpr std::int64_t sample(std::int64_t i) const { return origin + kSampleOffset + i; }
};

// Frame received up to SampleIndex (-6..498: the next read begins at frame
// offset SampleIndex + 10): position z of the next read is frame offset
// z + 10 + SampleIndex, so sample i lies at i - SampleIndex - 1.
constexpr FramePlacement continuationPlacement(std::int64_t sampleIndex)
{
    return {-(sampleIndex + kSampleOffset + 1)};
}

// The SampleIndex that records a frame placed at `placement` in a read of
// `length` bytes that ends before the frame's last sample: one less than the
// number of frame bytes received past offset 9 (-6 after a bare marker).
constexpr std::int64_t progressAtEnd(FramePlacement placement, std::size_t length)
{
    return static_cast<std::int64_t>(length) - placement.origin - (kSampleOffset + 1);
}

} // namespace acquire
