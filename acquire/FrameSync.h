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
// The previous read ended after the trigger index, inside the frame's last
// eighteen bytes: its closing bytes open the next read.
inline constexpr char kSplitInClosingBytes = '3';

enum class Flow { Go, End };

// What the decoders did with the bytes they read, since the decoder was made.
struct DecoderCounters {
    std::uint64_t framesShown = 0;          // frames whose 500 samples were all drawn
    std::uint64_t bytesSkipped = 0;         // bytes before a marker that belong to no frame
                                            // (junk, the rest of a frame whose start was lost)
    std::uint64_t continuationsRefused = 0; // frames in progress whose next read did not
                                            // continue them (pad bytes not in place)
    std::uint64_t framesCut = 0;            // frames found in a read whose closing bytes were
                                            // not theirs (cut short by another marker or by
                                            // junk): not drawn, not held, not published
    std::uint64_t triggerStops = 0;         // triggered sweeps shown with their marker
    std::uint64_t staleFramesPassed = 0;    // frames passed over after a settings command

    // Frames whose marker was seen, each once: drawn, cut, refused or passed
    // over. A sweep's number on the line.
    std::uint64_t framesSeen() const
    {
        return framesShown + framesCut + continuationsRefused + staleFramesPassed;
    }
};

// Time of the point drawn at position `i` (a sample number, or a number
// within a window; negative left of the axis): the integer i * TimeScale
// divided by 500.0.
constexpr double sampleTime(std::int64_t i, std::int32_t timeScale)
{
    return static_cast<double>(i * timeScale) / static_cast<double>(kSampleCount);
}

// The frame in progress, kept between calls. A continuation draws the marker
// at the trigger sample, which may have come with the previous read. A frame
// whose samples all came with a read but not all its closing bytes is held
// whole here until the next read brings them.
class FrameInProgress {
public:
    // Keep samples 0..size-1 (at most 500) as the frame in progress.
    void keep(Read samples);
    // Complete samples `first`..499 from a continuation read; returns false
    // (and keeps nothing) unless they all lie in the read.
    bool complete(Read read, FramePlacement placement, int first);
    // All 500 samples, indexed by sample number.
    Read samples() const { return Read{m_bytes}.subspan(kSampleOffset, kSampleCount); }

    // Hold the frame placed at `placement` in `read`, whose samples all lie in
    // the read and whose last bytes do not: its bytes through the read's end.
    // `firstInRead` is the frame offset of its first byte in the read (0, or
    // 1..3 after a marker split by the previous read).
    void hold(Read read, FramePlacement placement, int firstInRead);
    // Frame bytes of the held frame received so far (509..528), 0 if none.
    int held() const { return m_held; }
    // The held frame's remaining bytes open `read`: true, with the frame
    // complete, when they are all there with its sixteen 0xA0 bytes in
    // place. The frame is no longer held either way.
    bool close(Read read);
    void release() { m_held = 0; }
    // The held or completed frame's trigger index, and its bytes from the
    // first that lay in the read where its marker was found through frame
    // offset 510 (where the re-arm bytes are looked for).
    int triggerIndex() const;
    Read resumeRange() const;

private:
    FrameBytes m_bytes{};
    int m_held = 0;
    int m_firstInRead = 0;
};

// A frame begun in the previous read whose sixteen 0xA0 bytes are in this
// read. Its samples are completed in the FrameInProgress.
struct Continuation {
    std::int32_t previous; // SampleIndex at the start of the call: -6..498
    int first;             // first sample this read brings: max(previous + 1, 0)
    int triggerIndex;      // the frame's trigger index
    Read resumeRange;      // read positions 0 .. 501 - previous
};

// A frame whose marker was found in this read, with at least one sample in
// it: whole (500 samples) or cut at the read's end. Or a held frame that the
// read completed, drawn as if it had been found whole in this read.
struct FrameInRead {
    Read samples;                    // samples 0..c: 1 to 500 bytes
    std::optional<int> triggerIndex; // a whole frame's, unless the read that held its
                                     // samples ended right before or inside it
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
    // A frame begins in this read, or a held frame was completed by its
    // closing bytes. End stops the call.
    virtual Flow frameInRead(const FrameInRead &frame) = 0;
    // The frame in progress, cut after `sampleIndex` (-6..498) by an earlier
    // read, was not continued by this one: whatever was drawn of it goes.
    virtual void frameGivenUp(std::int32_t sampleIndex) = 0;

protected:
    ~SweepPlotter() = default;
};

// The counters as one line of text, as the fuzz target and the program's
// figures print them.
std::string countersText(const DecoderCounters &counters);

// One decoder call: read, the closing bytes of a held frame with a trigger
// index cut by the previous read, continuation, marker search, tail. `kept`
// holds the frame in progress between calls. A frame is drawn, its trigger
// index used and the host told of it only once all its bytes through the
// sixteen 0xA0 bytes are there and in place.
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
// at once re-armed if `resumeRange` holds eight 0xA0 bytes in a row; End,
// the call ends after it. In normal trigger mode (KeepRunning) only the
// marker is drawn and the read goes on (Go).
Flow triggerStop(ScopeState &state, DecoderHost &host, double x, double y, Read resumeRange,
                 DecoderCounters &counters);

} // namespace acquire
