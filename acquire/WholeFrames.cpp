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

} // namespace acquire
