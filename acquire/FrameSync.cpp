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

// A trigger index cut by the previous read: below 999, with a sweep on the
// chart, stop without a marker. Needs a read of at least two bytes.
Flow splitTriggerCheck(ScopeState &state, DecoderHost &host, Read read)
{
    int t = 0;
    if (state.SplitState == kSplitAfterHigh)
        t = state.SplitTriggerHigh * 256 + read[0];
    else if (state.SplitState == kSplitAfterSamples)
        t = read[0] * 256 + read[1];
    else
        return Flow::Go;
    if (t >= kSplitTriggerLimit || host.waveCount() < 1)
        return Flow::Go;
    host.setToggleChecked(true);
    state.AcqMode = kAcqModeNoTrigger;
    host.setTimerEnabled(false);
    state.SplitState = kSplitNone;
    return Flow::End;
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
        ++counters.continuationsRefused;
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

// Marker search. Go: the search ran through the read or ended at a cut header.
Flow markerSearch(ScopeState &state, DecoderHost &host, SweepPlotter &plotter, Read read,
                  std::int64_t frameEnd, DecoderCounters &counters)
{
    const auto length = static_cast<std::int64_t>(read.size());
    std::size_t pos = 0;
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
        frameEnd = std::max<std::int64_t>(frameEnd, match->placement().at(kFrameLength));
        const FramePlacement frame = match->placement();
        if (state.StaleFrames > 0) {
            // Captured before the last settings command took effect: the
            // frame is passed over as if it were noise, and the search goes
            // on after its samples as it does after a frame drawn.
            --state.StaleFrames;
            ++counters.staleFramesPassed;
            pos += kSampleCount + 1;
            continue;
        }
        plotter.frameStart();
        const std::int64_t inRead =
            length - frame.sample(0); // samples from sample 0 to the read's end
        if (inRead == kSampleCount + 1) {
            state.SplitState = kSplitAfterHigh;
            state.SplitTriggerHigh = read.back();
        } else if (inRead == kSampleCount) {
            state.SplitState = kSplitAfterSamples;
        }
        if (inRead <= 0) {
            state.SampleIndex = static_cast<std::int32_t>(progressAtEnd(frame, read.size()));
            state.SyncSeen = kSyncSeen;
            return Flow::Go;
        }
        const auto samples =
            bytesAt(read, frame.sample(0), std::min<std::int64_t>(inRead, kSampleCount));
        if (!samples)
            return Flow::Go; // cannot happen: sample 0 lies in the read when inRead >= 1
        FrameInRead found;
        found.samples = *samples;
        found.triggerIndex = triggerIndexAt(read, frame);
        if (found.triggerIndex) {
            const auto first = static_cast<std::int64_t>(pos);
            found.resumeRange =
                bytesAt(read, first, frame.at(kResumeEndInRead) + 1 - first).value_or(Read{});
        }
        if (found.samples.size() == kSampleCount) {
            ++counters.framesShown;
            if (found.triggerIndex)
                host.frameCaptured(found.samples, *found.triggerIndex);
        }
        if (plotter.frameInRead(found) == Flow::End)
            return Flow::End;
        pos += kSampleCount + 1;
    }
    return Flow::Go;
}

} // namespace

void FrameInProgress::keep(Read samples)
{
    std::ranges::copy(samples.first(std::min<std::size_t>(samples.size(), kSampleCount)),
                      m_samples.begin());
}

bool FrameInProgress::complete(Read read, FramePlacement placement, int first)
{
    if (first < 0 || first >= kSampleCount)
        return false;
    const auto rest = bytesAt(read, placement.sample(first), kSampleCount - first);
    if (!rest)
        return false;
    std::ranges::copy(*rest, m_samples.begin() + first);
    return true;
}

void runDecoderCall(ScopeState &state, DecoderHost &host, FrameInProgress &kept,
                    SweepPlotter &plotter, DecoderCounters &counters)
{
    const std::vector<std::uint8_t> bytes = host.readReceived();
    if (bytes.size() < static_cast<std::size_t>(kMarkerLength))
        return;
    const Read read{bytes};
    if (splitTriggerCheck(state, host, read) == Flow::End)
        return;
    state.SplitState = kSplitNone;
    // Where the frame in progress ends in this read, if it goes on here.
    const std::int64_t continuedEnd = state.SampleIndex < kNoFrameInProgress
        ? continuationPlacement(state.SampleIndex).at(kFrameLength)
        : 0;
    if (continuation(state, host, kept, plotter, read, counters) == Flow::End)
        return;
    if (markerSearch(state, host, plotter, read, continuedEnd, counters) == Flow::End)
        return;
    std::ranges::copy(read.last(3), std::begin(state.TailBytes));
}

std::string countersText(const DecoderCounters &c)
{
    return "frames shown " + std::to_string(c.framesShown) + ", bytes skipped "
        + std::to_string(c.bytesSkipped) + ", continuations refused "
        + std::to_string(c.continuationsRefused) + ", trigger stops "
        + std::to_string(c.triggerStops) + ", stale frames passed "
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

void triggerStop(ScopeState &state, DecoderHost &host, double x, double y, Read resumeRange,
                 DecoderCounters &counters)
{
    ++counters.triggerStops;
    host.markerAppend(x, y);
    // Normal trigger mode: the sweep stays with its marker until the next
    // one replaces both, and acquisition goes on.
    if (state.KeepRunning)
        return;
    host.setToggleChecked(true);
    state.AcqMode = kAcqModeNoTrigger;
    host.setTimerEnabled(false);
    if (hasRun(resumeRange, kPadByte, kResumeRunLength)) {
        host.setToggleChecked(false);
        host.setTimerEnabled(true);
    }
}

} // namespace acquire
