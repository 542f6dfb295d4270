/*
 * Finds the last marker among the gathered bytes and counts from its first byte, to tell whether a
 * frame is complete and how many bytes it still lacks.
 */
#include "acquire/WholeFrames.h"

#include "acquire/FrameFormat.h"

#include <algorithm>

namespace acquire {

bool endsWithWholeFrame(std::span<const std::uint8_t> bytes)
{
    const std::size_t size = bytes.size();
    if (size > 2 * std::size_t(kFrameLength))
        return true;
    const auto marker = std::find_end(bytes.begin(), bytes.end(), kMarker.begin(),
                                      kMarker.end());
    if (marker == bytes.end())
        return size >= std::size_t(kFrameLength);
    return bytes.end() - marker >= kFrameLength;
}

int bytesToWholeFrame(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return kFrameLength;
    if (endsWithWholeFrame(bytes))
        return 0;
    const auto marker = std::find_end(bytes.begin(), bytes.end(), kMarker.begin(),
                                      kMarker.end());
    // Both cases leave begun below kFrameLength, because endsWithWholeFrame() was false. Without a
    // marker, all the bytes count as a frame already begun.
    const auto begun = marker == bytes.end() ? bytes.size() : std::size_t(bytes.end() - marker);
    return kFrameLength - static_cast<int>(begun);
}

} // namespace acquire
