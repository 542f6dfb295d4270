#include "acquire/FrameSync.h"

#include <algorithm>
#include <vector>

namespace acquire {
namespace {

// The `count` bytes from read position `first`, when all of them lie in the
// read. Every position the call derives from the frame table goes through here.
std::optional<Read> bytesAt(Read read, std::int64_t first, std::int64_t count)
{
    const auto size = static_cast<std::int64_t>(read.size());
    if (first < 0 || count < 0 || first > size || count > size - first)
        return std::nullopt;
    return read.subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(count));
}

std::optional<int> triggerIndexAt(Read read, FramePlacement frame)
{
    const auto bytes = bytesAt(read, frame.at(kTriggerOffset), kTriggerLength);
    if (!bytes)
        return std::nullopt;
    return (*bytes)[0] * 256 + (*bytes)[1];
}

bool hasRun(Read bytes, std::uint8_t value, int length)
{
    int run = 0;
    for (const std::uint8_t b : bytes) {
        run = b == value ? run + 1 : 0;
        if (run >= length)
            return true;
    }
    return false;
}

bool equalBytes(Read bytes, std::span<const std::uint8_t> expected)
{
    return std::ranges::equal(bytes, expected);
}

// A marker, or the part of it that lies in the read, found at position pos.
struct MarkerMatch {
    std::size_t pos = 0;
    int firstOffset = 0; // frame offset of position pos: 0, or 3, 2, 1 for a split marker

    FramePlacement placement() const { return {static_cast<std::int64_t>(pos) - firstOffset}; }
};

// Whole marker at `pos`; at position 0 only, also a marker whose first
// `inTail` bytes ended the previous read (3+1, 2+2, 1+3, tested in that order).
std::optional<MarkerMatch> markerAt(Read read, std::size_t pos, const std::uint8_t (&tail)[3])
{
    const std::span<const std::uint8_t> marker{kMarker};
    if (const auto here = bytesAt(read, static_cast<std::int64_t>(pos), kMarkerLength);
        here && equalBytes(*here, marker))
        return MarkerMatch{pos, 0};
    if (pos != 0)
        return std::nullopt;
    const std::span<const std::uint8_t> previous{tail};
    for (int inTail = 3; inTail >= 1; --inTail) {
        const auto inRead = static_cast<std::size_t>(kMarkerLength - inTail);
        const auto head = bytesAt(read, 0, static_cast<std::int64_t>(inRead));
        const auto tailPart = static_cast<std::size_t>(inTail);
        if (head && equalBytes(previous.last(tailPart), marker.first(tailPart))
            && equalBytes(*head, marker.last(inRead)))
            return MarkerMatch{0, inTail};
    }
    return std::nullopt;
}

// Frame bytes a held frame has received when the previous read ended as
// SplitState says; 0 when no frame is held.
int heldBytes(const ScopeState &state, const FrameInProgress &kept)
{
    const int held = kept.held();
    switch (state.SplitState) {
    case kSplitAfterSamples:
        return held == kTriggerOffset ? held : 0;
    case kSplitAfterHigh:
        return held == kTriggerOffset + 1 ? held : 0;
    case kSplitInClosingBytes:
        return held > kTriggerOffset + 1 && held < kFrameLength ? held : 0;
    default:
        return 0;
    }
}

// A frame held with all its samples: its closing bytes must open this read.
// In place, the frame is published and drawn as a whole frame found here;
// a trigger index that was cut right after its samples ('2') or inside
// itself ('1') then stops without a marker when below 999, with a sweep on
// the chart. Not in place, the frame is given up and nothing stops.
// `consumed` is how many bytes of the read were the frame's.
Flow closeHeldFrame(ScopeState &state, DecoderHost &host, FrameInProgress &kept,
                    SweepPlotter &plotter, Read read, DecoderCounters &counters,
                    std::size_t &consumed)
{
    consumed = 0;
    const char split = state.SplitState;
    const int held = heldBytes(state, kept);
    if (held == 0) {
        kept.release();
        return Flow::Go;
    }
    if (!kept.close(read)) {
        ++counters.continuationsRefused;
        return Flow::Go;
    }
    state.SplitState = kSplitNone;
    consumed = static_cast<std::size_t>(kFrameLength - held);
    const int trigger = kept.triggerIndex();
    ++counters.framesShown;
    host.frameCaptured(kept.samples(), trigger);
    plotter.frameStart();
    const bool triggerCut = split != kSplitInClosingBytes;
    FrameInRead found;
    found.samples = kept.samples();
    if (!triggerCut) {
        found.triggerIndex = trigger;
        found.resumeRange = kept.resumeRange();
    }
    if (plotter.frameInRead(found) == Flow::End)
        return Flow::End;
    // Normal trigger mode holds no sweep, as at a trigger stop.
    if (!triggerCut || trigger >= kSplitTriggerLimit || host.waveCount() < 1 || state.KeepRunning)
        return Flow::Go;
    host.setToggleChecked(true);
    state.AcqMode = kAcqModeNoTrigger;
    host.setTimerEnabled(false);
    state.SplitState = kSplitNone;
    return Flow::End;
}

// Whether a frame found in the read is its own: its sixteen 0xA0 bytes all
// there (Whole), one of those there wrong (Wrong), or not all there yet and
// those there right (NotYet).
enum class Closing { Whole, Wrong, NotYet };

Closing closingOf(Read read, FramePlacement frame)
{
    const auto size = static_cast<std::int64_t>(read.size());
    const std::int64_t first = std::max<std::int64_t>(frame.at(kPadOffset), 0);
    const std::int64_t end = frame.at(kFrameLength);
    for (std::int64_t z = first; z < std::min(end, size); ++z) {
        if (read[static_cast<std::size_t>(z)] != kPadByte)
            return Closing::Wrong;
    }
    return end <= size ? Closing::Whole : Closing::NotYet;
}

// The first whole marker at or after `from`.
std::optional<std::size_t> nextMarker(Read read, std::size_t from)
{
    const std::span<const std::uint8_t> marker{kMarker};
    for (std::size_t p = from; p + kMarkerLength <= read.size(); ++p) {
        if (equalBytes(read.subspan(p, kMarkerLength), marker))
            return p;
    }
    return std::nullopt;
}

// The frame in progress goes on in this read if its sixteen 0xA0 bytes are
// where they must be; a read too short to hold them all fails the test.
Flow continuation(ScopeState &state, DecoderHost &host, FrameInProgress &kept,
                  SweepPlotter &plotter, Read read, DecoderCounters &counters)
{
    const std::int32_t k = state.SampleIndex;
    if (k >= kNoFrameInProgress)
        return Flow::Go;
    const FramePlacement frame = continuationPlacement(k);
    const auto pad = bytesAt(read, frame.at(kPadOffset), kPadLength);
    if (!pad || !std::ranges::all_of(*pad, [](std::uint8_t b) { return b == kPadByte; })) {
        // The bytes of this read are not the frame's: the rest of it is
        // lost, and a later read cannot bring it either.
        ++counters.continuationsRefused;
        plotter.frameGivenUp(k);
        state.SampleIndex = kNoFrameInProgress;
        return Flow::Go;
    }
    // The pad follows the samples and the trigger index, so with the pad in the
    // read they are in it too; the checks below cannot fail then.
    const int first = std::max(k + 1, 0);
    const auto trigger = triggerIndexAt(read, frame);
    const auto resume = bytesAt(read, 0, frame.at(kResumeEndContinued) + 1);
    if (!trigger || !resume || !kept.complete(read, frame, first))
        return Flow::Go;
    ++counters.framesShown;
    host.frameCaptured(kept.samples(), *trigger);
    return plotter.continueFrame({k, first, *trigger, *resume});
}

// Marker search from `from`. Go: the search ran through the read or ended at
// a frame in progress. A frame is drawn when it is whole in the read; one
// whose closing bytes are wrong, or which another marker cuts before the
// read ends, is counted and the search goes on inside its bytes; the last
// frame of the read, if its closing bytes are still to come, is left in
// progress.
Flow markerSearch(ScopeState &state, DecoderHost &host, FrameInProgress &kept,
                  SweepPlotter &plotter, Read read, std::size_t from, std::int64_t frameEnd,
                  DecoderCounters &counters)
{
    const auto length = static_cast<std::int64_t>(read.size());
    std::size_t pos = from;
    while (pos + kMarkerLength <= read.size()) {
        const auto match = markerAt(read, pos, state.TailBytes);
        if (!match) {
            // Bytes of a frame (one continued or found in this read) are
            // searched too, but only those outside every frame are junk.
            if (static_cast<std::int64_t>(pos) >= frameEnd)
                ++counters.bytesSkipped;
            ++pos;
            continue;
        }
        const FramePlacement frame = match->placement();
        frameEnd = std::max<std::int64_t>(frameEnd, frame.at(kFrameLength));
        const Closing closing = closingOf(read, frame);
        const std::optional<std::size_t> cutBy =
            closing == Closing::NotYet ? nextMarker(read, pos + 1) : std::nullopt;
        const auto afterFrame = static_cast<std::size_t>(frame.at(kFrameLength));
        if (state.StaleFrames > 0) {
            // Captured before the last settings command took effect: the
            // frame is passed over as if it were noise.
            --state.StaleFrames;
            ++counters.staleFramesPassed;
            pos = closing == Closing::Whole ? afterFrame : pos + 1;
            continue;
        }
        if (closing == Closing::Wrong || cutBy) {
            ++counters.framesCut;
            pos = cutBy.value_or(pos + 1);
            continue;
        }
        plotter.frameStart();
        const std::int64_t inRead =
            length - frame.sample(0); // samples from sample 0 to the read's end
        if (inRead <= 0) {
            kept.release();
            state.SampleIndex = static_cast<std::int32_t>(progressAtEnd(frame, read.size()));
            state.SyncSeen = kSyncSeen;
            return Flow::Go;
        }
        const auto samples =
            bytesAt(read, frame.sample(0), std::min<std::int64_t>(inRead, kSampleCount));
        if (!samples)
            return Flow::Go; // cannot happen: sample 0 lies in the read when inRead >= 1
        if (closing == Closing::NotYet && inRead >= kSampleCount) {
            // Every sample is here but not the closing bytes: the frame is
            // held, undrawn, until the next read brings them.
            if (inRead == kSampleCount + 1) {
                state.SplitState = kSplitAfterHigh;
                state.SplitTriggerHigh = read.back();
            } else {
                state.SplitState =
                    inRead == kSampleCount ? kSplitAfterSamples : kSplitInClosingBytes;
            }
            state.SampleIndex = kNoFrameInProgress;
            kept.hold(read, frame, match->firstOffset);
            return Flow::Go;
        }
        kept.release();
        FrameInRead found;
        found.samples = *samples;
        if (closing == Closing::Whole) {
            found.triggerIndex = triggerIndexAt(read, frame);
            const auto first = static_cast<std::int64_t>(pos);
            found.resumeRange =
                bytesAt(read, first, frame.at(kResumeEndInRead) + 1 - first).value_or(Read{});
            ++counters.framesShown;
            host.frameCaptured(found.samples, found.triggerIndex.value_or(kTriggerNone));
        }
        if (plotter.frameInRead(found) == Flow::End)
            return Flow::End;
        if (closing == Closing::NotYet)
            return Flow::Go; // cut inside its samples: in progress to the read's end
        // A whole frame's bytes are its own: no marker begins inside them.
        pos = afterFrame;
    }
    return Flow::Go;
}

} // namespace

void FrameInProgress::keep(Read samples)
{
    const auto to = m_bytes.begin() + kSampleOffset;
    // A frame completed here is drawn from these very bytes.
    if (samples.data() == &*to)
        return;
    std::ranges::copy(samples.first(std::min<std::size_t>(samples.size(), kSampleCount)), to);
}

bool FrameInProgress::complete(Read read, FramePlacement placement, int first)
{
    if (first < 0 || first >= kSampleCount)
        return false;
    const auto rest = bytesAt(read, placement.sample(first), kSampleCount - first);
    if (!rest)
        return false;
    std::ranges::copy(*rest, m_bytes.begin() + kSampleOffset + first);
    return true;
}

void FrameInProgress::hold(Read read, FramePlacement placement, int firstInRead)
{
    std::ranges::copy(kMarker, m_bytes.begin());
    const std::int64_t from = placement.at(firstInRead);
    const auto count = static_cast<std::int64_t>(read.size()) - from;
    m_held = 0;
    if (from < 0 || firstInRead < 0 || firstInRead >= kMarkerLength
        || count > kFrameLength - firstInRead || count < kTriggerOffset - firstInRead)
        return;
    std::ranges::copy(read.subspan(static_cast<std::size_t>(from)), m_bytes.begin() + firstInRead);
    m_held = static_cast<int>(firstInRead + count);
    m_firstInRead = firstInRead;
}

bool FrameInProgress::close(Read read)
{
    const int held = m_held;
    m_held = 0;
    if (held <= 0 || held >= kFrameLength
        || read.size() < static_cast<std::size_t>(kFrameLength - held))
        return false;
    const Read rest = read.first(static_cast<std::size_t>(kFrameLength - held));
    std::ranges::copy(rest, m_bytes.begin() + held);
    return std::all_of(m_bytes.begin() + kPadOffset, m_bytes.end(),
                       [](std::uint8_t b) { return b == kPadByte; });
}

int FrameInProgress::triggerIndex() const
{
    return m_bytes[kTriggerOffset] * 256 + m_bytes[kTriggerOffset + 1];
}

Read FrameInProgress::resumeRange() const
{
    return Read{m_bytes}.subspan(static_cast<std::size_t>(m_firstInRead),
                                 static_cast<std::size_t>(kResumeEndInRead + 1 - m_firstInRead));
}

void runDecoderCall(ScopeState &state, DecoderHost &host, FrameInProgress &kept,
                    SweepPlotter &plotter, DecoderCounters &counters)
{
    const std::vector<std::uint8_t> bytes = host.readReceived();
    if (bytes.size() < static_cast<std::size_t>(kMarkerLength))
        return;
    const Read read{bytes};
    std::size_t closed = 0;
    if (closeHeldFrame(state, host, kept, plotter, read, counters, closed) == Flow::End)
        return;
    state.SplitState = kSplitNone;
    // Where the frame in progress ends in this read, if it goes on here.
    std::int64_t continuedEnd = static_cast<std::int64_t>(closed);
    if (state.SampleIndex < kNoFrameInProgress)
        continuedEnd = continuationPlacement(state.SampleIndex).at(kFrameLength);
    if (continuation(state, host, kept, plotter, read, counters) == Flow::End)
        return;
    if (markerSearch(state, host, kept, plotter, read, closed, continuedEnd, counters) == Flow::End)
        return;
    std::ranges::copy(read.last(3), std::begin(state.TailBytes));
}

std::string countersText(const DecoderCounters &c)
{
    return "frames shown " + std::to_string(c.framesShown) + ", bytes skipped "
        + std::to_string(c.bytesSkipped) + ", continuations refused "
        + std::to_string(c.continuationsRefused) + ", frames cut " + std::to_string(c.framesCut)
        + ", trigger stops " + std::to_string(c.triggerStops) + ", stale frames passed "
        + std::to_string(c.staleFramesPassed);
}

void forgetStream(ScopeState &state)
{
    state.SampleIndex = kNoFrameInProgress;
    state.SplitState = kSplitNone;
    std::ranges::fill(state.TailBytes, std::uint8_t{0});
    state.StaleFrames = 1;
}

Flow stopRequestCheck(ScopeState &state, DecoderHost &host)
{
    if (state.AcqMode != kAcqModeStop)
        return Flow::Go;
    host.setTimerEnabled(false);
    state.AcqMode = kAcqModeNoTrigger;
    return Flow::End;
}

Flow triggerStop(ScopeState &state, DecoderHost &host, double x, double y, Read resumeRange,
                 DecoderCounters &counters)
{
    ++counters.triggerStops;
    host.markerAppend(x, y);
    // Normal trigger mode: the sweep stays with its marker until the next
    // one replaces both, and the read goes on: every triggered frame that
    // follows in it is taken as it comes.
    if (state.KeepRunning)
        return Flow::Go;
    host.setToggleChecked(true);
    state.AcqMode = kAcqModeNoTrigger;
    host.setTimerEnabled(false);
    if (hasRun(resumeRange, kPadByte, kResumeRunLength)) {
        host.setToggleChecked(false);
        host.setTimerEnabled(true);
    }
    return Flow::End;
}

} // namespace acquire
