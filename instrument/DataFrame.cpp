/*
 * Lays one finished sweep out as the block of 529 bytes that goes on the line, with no state kept
 * between calls.
 */
#include "DataFrame.h"

#include <algorithm>

DataFrame buildFrame(const FrameHeader &header,
                     std::span<const std::uint8_t, kSweepSamples> samples,
                     std::uint16_t triggerIndex, std::uint16_t frameNumber)
{
    DataFrame frame{};
    std::copy(kMarker.begin(), kMarker.end(), frame.begin());
    frame[kFrameOffTimeBase] = static_cast<std::uint8_t>(header.timeBaseCode);
    frame[kFrameOffModel] = static_cast<std::uint8_t>(header.modelDigit);
    frame[kFrameOffLevel] = header.triggerLevel;
    frame[kFrameOffEdge] = static_cast<std::uint8_t>(header.triggerEdge);
    frame[kFrameOffDuty] = header.dutyPercent;
    std::copy(samples.begin(), samples.end(), frame.begin() + kFrameOffSamples);
    // High byte first, whatever the host's byte order: the untriggered index 999 is 0x03E7 and
    // goes out as 03 E7.
    frame[kFrameOffTrigger] = static_cast<std::uint8_t>(triggerIndex >> 8);
    frame[kFrameOffTrigger + 1] = static_cast<std::uint8_t>(triggerIndex & 0xFF);
    frame[kFrameOffNumber] = static_cast<std::uint8_t>(frameNumber >> 8);
    frame[kFrameOffNumber + 1] = static_cast<std::uint8_t>(frameNumber & 0xFF);
    // With the padding the fields cover the whole array (4 + 5 + 500 + 2 + 2 + 16 = 529), so no
    // zero from the initialisation stays.
    std::fill_n(frame.begin() + kFrameOffPad, kPadLength, kPadByte);
    return frame;
}
