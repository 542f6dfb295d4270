#pragma once
// Stream synchronisation shared by both decoders: one decoder call reads the
// bytes waiting, settles a trigger index cut by the previous read, completes
// a frame begun in the previous read, searches the read for frame markers
// (also split across two reads) and keeps the read's tail. What is plotted
// for a frame is the decoder's: it gets the frame's bytes already cut out of
// the read and checked against its length.
//
// Also here: the two actions both decoders take at the same points, the
// stop-request check and the trigger stop.
//
// Everything runs on the user-interface thread. Bad input never throws and
// never reads outside the read; host calls may throw (a closed port), which
// ends the call where it stands.

#include "acquire/DecoderHost.h"
#include "acquire/FrameFormat.h"
#include "state/ScopeState.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace acquire {

using Read = std::span<const std::uint8_t>;

// SampleIndex when no frame is in progress.
inline constexpr std::int32_t kNoFrameInProgress = kLastSample;
// SampleIndex right after a bare marker: no header byte received yet.
inline constexpr std::int32_t kFirstHeaderProgress = -(kHeaderLength + 1);
// A trigger index cut by the previous read stops acquisition below this.
inline constexpr int kSplitTriggerLimit = 999;
// This many 0xA0 bytes in a row within a triggered frame re-arm at once.
inline constexpr int kResumeRunLength = 8;
// The last frame offset searched for the re-arm bytes: through the trigger
// index for a frame found in the read, one byte further for a continuation.
inline constexpr int kResumeEndInRead = kTriggerOffset + 1;
inline constexpr int kResumeEndContinued = kTriggerOffset + 2;

// Values of the one-character decoder state fields (the acquisition modes
// are the scope state's).
inline constexpr char kSyncSeen = 'X';
inline constexpr char kSplitNone = '%';
inline constexpr char kSplitAfterHigh = '1';
inline constexpr char kSplitAfterSamples = '2';

enum class Flow { Go, End };

// What the decoders did with the bytes they read, since the decoder was made.
struct DecoderCounters {
    std::uint64_t framesShown = 0;          // frames whose 500 samples were all drawn
    std::uint64_t bytesSkipped = 0;         // bytes before a marker that belong to no frame
                                            // (junk, the rest of a frame whose start was lost)
    std::uint64_t continuationsRefused = 0; // frames in progress whose next read did not
                                            // continue them (pad bytes not in place)
    std::uint64_t triggerStops = 0;         // triggered sweeps shown with their marker
    std::uint64_t staleFramesPassed = 0;    // frames passed over after a settings command
};

// Time of the point drawn at position `i` (a sample number, or a number
// within a window; negative left of the axis): the integer i * TimeScale
// divided by 500.0.
constexpr double sampleTime(std::int64_t i, std::int32_t timeScale)
{
    return static_cast<double>(i * timeScale) / static_cast<double>(kSampleCount);
}

// The samples of the frame in progress, kept between calls: a continuation
// draws the marker at the trigger sample, which may have come with the
// previous read.
class FrameInProgress {
public:
    // Keep samples 0..size-1 (at most 500) as the frame in progress.
    void keep(Read samples);
    // Complete samples `first`..499 from a continuation read; returns false
    // (and keeps nothing) unless they all lie in the read.
    bool complete(Read read, FramePlacement placement, int first);
    // All 500 samples, indexed by sample number.
    Read samples() const { return m_samples; }

private:
    std::array<std::uint8_t, kSampleCount> m_samples{};
};

// A frame begun in the previous read whose sixteen 0xA0 bytes are in this
// read. Its samples are completed in the FrameInProgress.
struct Continuation {
    std::int32_t previous; // SampleIndex at the start of the call: -6..498
    int first;             // first sample this read brings: max(previous + 1, 0)
    int triggerIndex;      // the frame's trigger index
    Read resumeRange;      // read positions 0 .. 501 - previous
};

// A frame whose marker was found in this read, with at least one sample in it.
struct FrameInRead {
    Read samples;                    // samples 0..c that the read holds: 1 to 500 bytes
    std::optional<int> triggerIndex; // when both of its bytes are in the read
    Read resumeRange;                // from the marker's first byte in the read through
                                     // frame offset 510; empty without a trigger index
};

// What a decoder does at the points the shared call hands over.
class SweepPlotter {
public:
    // A marker was found: before anything of its frame is looked at.
    virtual void frameStart() = 0;
    // The read continues the frame in progress. End stops the call.
    virtual Flow continueFrame(const Continuation &frame) = 0;
    // A frame begins in this read. End stops the call.
    virtual Flow frameInRead(const FrameInRead &frame) = 0;

protected:
    ~SweepPlotter() = default;
};

// The counters as one line of text, as the fuzz target and the program's
// figures print them.
std::string countersText(const DecoderCounters &counters);

// One decoder call: read, split trigger index, continuation, marker search,
// tail. `kept` holds the samples of the frame in progress between calls.
void runDecoderCall(ScopeState &state, DecoderHost &host, FrameInProgress &kept,
                    SweepPlotter &plotter, DecoderCounters &counters);

// After a settings command, whose sending discarded every byte received: no
// frame is in progress, no trigger index is cut, no marker began in the last
// read, and the next frame whose marker arrives is passed over, since the
// instrument may have captured it before the command took effect.
void forgetStream(ScopeState &state);

// Stop-request check, run once a sweep or a window is shown: a stop the user
// asked for ('X') switches the timer off, sets '%' and ends the call.
Flow stopRequestCheck(ScopeState &state, DecoderHost &host);

// Trigger stop: the marker at (x, y), the toggle pressed, the timer off, and
// at once re-armed if `resumeRange` holds eight 0xA0 bytes in a row. The
// call always ends after it. In normal trigger mode (KeepRunning) only the
// marker is drawn and acquisition goes on with the next tick.
void triggerStop(ScopeState &state, DecoderHost &host, double x, double y, Read resumeRange,
                 DecoderCounters &counters);

} // namespace acquire
