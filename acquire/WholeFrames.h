#pragma once
// When bytes gathered from the port may go to a decoder without cutting a
// frame in two. The decoders complete a frame begun in one read only from
// the next read, so bytes read as fast as they come (a few at a time) must
// be gathered first, then handed over just after a frame's last byte.
//
// Pure function; any thread.

#include <cstdint>
#include <span>

namespace acquire {

// True when `bytes` (everything received since the last hand-over) end
// with a whole frame: the last frame marker in them has a frame's length of
// bytes from its first byte on. Also true when they hold no marker but a
// frame's length or more (junk, or the rest of a frame whose start was
// passed over), and when they hold more than two frames' length (a marker
// among samples): the decoder passes over what is not a frame. False for no
// bytes.
bool endsWithWholeFrame(std::span<const std::uint8_t> bytes);

// How many more bytes `bytes` need before endsWithWholeFrame() holds: 0 when
// it holds already, a frame's length for no bytes. The line carries them at
// its own pace, so this says when the next read is worth making.
int bytesToWholeFrame(std::span<const std::uint8_t> bytes);

} // namespace acquire
