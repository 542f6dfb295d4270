/*
 * Judges whether received bytes end with a whole frame by measuring from the last marker to the
 * end.
 */
#include "cli/WholeFrames.h"

#include "acquire/FrameFormat.h"

#include <algorithm>

namespace cli {

bool endsWithWholeFrame(std::span<const std::uint8_t> bytes)
{
    const std::size_t size = bytes.size();
    // Beyond two frames' length the answer is yes without a search.
    if (size > 2 * std::size_t(acquire::kFrameLength))
        return true;
    const auto marker = std::find_end(bytes.begin(), bytes.end(), acquire::kMarker.begin(),
                                      acquire::kMarker.end());
    if (marker == bytes.end())
        return size >= std::size_t(acquire::kFrameLength);
    return bytes.end() - marker >= acquire::kFrameLength;
}

} // namespace cli
