#pragma once
// The data frame the instrument sends for every sweep, 529 bytes:
//
//   offset  length  content
//   0       4       marker FF 55 F5 5F
//   4       1       time-base code of the sweep, '0'..'4'
//   5       1       model digit
//   6       1       trigger level in tenths of a volt
//   7       1       trigger edge 'R' or 'F'
//   8       1       duty cycle in percent
//   9       500     samples, 0..255 standing for 0..10 V, in time order
//   509     2       trigger index, high byte first: the sample where the
//                   sweep triggered, 999 when it did not
//   511     2       frame number since the board's last reset, high byte
//                   first, wrapping at 65536
//   513     16      0xA0 each
//
// The front panel reads only the marker, the samples, the trigger index and
// the 0xA0 tail; the header and the frame number are there for people and
// tests reading the stream.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::array<std::uint8_t, 4> kMarker{0xFF, 0x55, 0xF5, 0x5F};
inline constexpr std::size_t kSweepSamples = 500;
inline constexpr std::size_t kFrameLength = 529;
inline constexpr std::uint8_t kPadByte = 0xA0;
inline constexpr std::size_t kPadLength = 16;

inline constexpr std::size_t kFrameOffTimeBase = 4;
inline constexpr std::size_t kFrameOffModel = 5;
inline constexpr std::size_t kFrameOffLevel = 6;
inline constexpr std::size_t kFrameOffEdge = 7;
inline constexpr std::size_t kFrameOffDuty = 8;
inline constexpr std::size_t kFrameOffSamples = 9;
inline constexpr std::size_t kFrameOffTrigger = 509;
inline constexpr std::size_t kFrameOffNumber = 511;
inline constexpr std::size_t kFrameOffPad = 513;

using DataFrame = std::array<std::uint8_t, kFrameLength>;

struct FrameHeader {
    char timeBaseCode = '0';
    char modelDigit = '3';
    std::uint8_t triggerLevel = 0;
    char triggerEdge = 'R';
    std::uint8_t dutyPercent = 0;
};

DataFrame buildFrame(const FrameHeader &header,
                     std::span<const std::uint8_t, kSweepSamples> samples,
                     std::uint16_t triggerIndex, std::uint16_t frameNumber);
