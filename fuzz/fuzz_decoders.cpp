// libFuzzer target with two modes, chosen by the input's first byte.
//
// Raw mode (any first byte but 0xA5 and 0xA6): arbitrary bytes, cut into arbitrary
// reads, fed to both frame decoders from an arbitrary decoder state, with the
// front panel played as the window plays it (the toggle's handler, the
// acquisition tick's settings resend, the user's clicks while events run).
//
// Stream mode (first byte 0xA5): the input chooses a list of frames the
// instrument sends (random samples, triggered or not, the re-arm bytes, cut
// short or whole), junk between them and where the reads fall; one decoder
// decodes the stream from a running start, and the stream's truth is checked
// against what the panel saw. StreamMode.cpp gives its layout and oracles.
//
// Closing-split mode (first byte 0xA6): stream mode's frames (three at
// most), one whole one (picked by the byte after them) split in two reads at
// every offset of its closing bytes, each split decoded afresh and checked
// as stream mode checks.
//
// Raw input layout (bytes past the end count as zero):
//   0-1   SampleIndex, as (b0 * 256 + b1) % 506 - 6: -6..499
//   2     SplitState: 0, '%', '1', '2'
//   3     SplitTriggerHigh
//   4-6   TailBytes
//   7     bit 0 SyncSeen 'X'; bits 1-2 AcqMode 0, 'X', '%', 'T'; bit 3 toggle checked;
//         bit 4 normal trigger mode (KeepRunning)
//   8     TimeScale, an index into kTimeScales
//   9     TriggerLevel = b9 % 111; bit 7 VoltRange 5 instead of 10
// then ticks, each:
//   control  bits 0-1 decoder: single sweep, n = 2, 5, 10
//            bits 2-4 at which processEvents (1-7, 0 none) the user acts
//            bits 5-6 what the user does: stop, start, change the time base,
//                     start another decoder call (a tick firing inside)
//            bit 7    when the tick finds the timer off, the user starts again
//   length   two bytes, big-endian, cut to what is left
//   bytes    the read
//
// Invariants, checked with __builtin_trap(): SampleIndex within -6..499 after
// every call; never more than 500 waveform points; a marker appended only as
// the first step of a trigger stop (then only the stop's own steps follow);
// a nested call reads nothing; a read under 4 bytes changes nothing.
//
// At exit it prints the decoders' counters summed over every input run.

#include "FuzzInput.h"
#include "RecorderHost.h"
#include "acquire/FrameDecoder.h"

#include "acquire/FrameFormat.h"
#include "acquire/SweepWindows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

using namespace fuzzing;

namespace {

constexpr std::int32_t kTimeScales[] = {
    20,
    40,
    100,
    200,
    10000,
    20000,
    1,
    0,
    -1,
    std::numeric_limits<std::int32_t>::max(),
    std::numeric_limits<std::int32_t>::min(),
};
constexpr char kModes[] = {0, 'X', '%', 'T'};
constexpr char kSplits[] = {0, '%', '1', '2', '3'};
constexpr std::uint8_t kStreamMode = 0xA5;
constexpr std::uint8_t kClosingSplitMode = 0xA6;


// The recorder, with the invariants that can be checked call by call.
class FuzzHost : public RecorderHost {
public:
    using RecorderHost::RecorderHost;

    void waveAppend(double x, double y) override
    {
        RecorderHost::waveAppend(x, y);
        check(wave.size() <= 500);
        check(std::isfinite(x) && y >= 0.0 && y <= 10.0);
    }
};

using Op = RecorderHost::Op;

// A marker is the first step of a trigger stop: after it come the toggle
// pressed, the timer off, and at most the re-arm (toggle released, its
// handler's steps, timer on); then the call has ended. In normal trigger
// mode the read goes on after a marker (every triggered frame is taken) and
// a trigger never presses the toggle (a stop asked for may still end it).
void checkMarkers(const std::vector<RecorderHost::Call> &calls, bool keepRunning)
{
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].op != Op::Marker)
            continue;
        const std::size_t rest = calls.size() - i - 1;
        if (keepRunning) {
            for (std::size_t j = i + 1; j < calls.size(); ++j)
                check(!(calls[j].op == Op::Toggle && calls[j].on));
            return;
        }
        check(rest == 2 || rest == 7);
        check(calls[i + 1].op == Op::Toggle && calls[i + 1].on);
        check(calls[i + 2].op == Op::Timer && !calls[i + 2].on);
        if (rest == 7) {
            check(calls[i + 3].op == Op::Toggle && !calls[i + 3].on);
            check(calls[i + 4].op == Op::MarkerClear);
            check(calls[i + 5].op == Op::Resume);
            check(calls[i + 6].op == Op::Timer && calls[i + 6].on);
            check(calls[i + 7].op == Op::Timer && calls[i + 7].on);
        }
        return;
    }
}

bool sameDecoderState(const ScopeState &a, const ScopeState &b)
{
    return a.SampleIndex == b.SampleIndex && a.SyncSeen == b.SyncSeen
        && a.SplitState == b.SplitState && a.SplitTriggerHigh == b.SplitTriggerHigh
        && a.AcqMode == b.AcqMode && std::memcmp(a.TailBytes, b.TailBytes, sizeof a.TailBytes) == 0;
}

ScopeState startState(Input &in, FuzzHost &host)
{
    ScopeState s;
    s.Ready = true;
    const int index = in.byte() * 256;
    s.SampleIndex = (index + in.byte()) % 506 - 6;
    s.SplitState = kSplits[in.byte() % std::size(kSplits)];
    s.SplitTriggerHigh = in.byte();
    for (std::uint8_t &b : s.TailBytes)
        b = in.byte();
    const std::uint8_t flags = in.byte();
    s.SyncSeen = flags & 1 ? 'X' : 0;
    s.AcqMode = kModes[(flags >> 1) % 4];
    host.toggleChecked = (flags & 8) != 0;
    s.KeepRunning = (flags & 16) != 0;
    s.TimeScale = kTimeScales[in.byte() % std::size(kTimeScales)];
    const std::uint8_t level = in.byte();
    s.TriggerLevel = level % 111;
    s.VoltRange = level & 0x80 ? 5 : 10;
    s.DeviceModel = 2;
    return s;
}

} // namespace

namespace fuzzing {

namespace {
acquire::DecoderCounters g_total;

void printTotals()
{
    const StreamTotals &s = streamTotals();
    std::fprintf(stderr, "decoder counters over all inputs: %s\n",
                 acquire::countersText(g_total).c_str());
    std::fprintf(stderr,
                 "stream mode: %llu frames sent, %llu of them whole, %llu checked not lost\n",
                 static_cast<unsigned long long>(s.framesSent),
                 static_cast<unsigned long long>(s.framesWhole),
                 static_cast<unsigned long long>(s.framesRequired));
}
} // namespace

StreamTotals &streamTotals()
{
    static StreamTotals totals;
    return totals;
}

void addToTotals(const acquire::DecoderCounters &c)
{
    static const bool registered = std::atexit(printTotals) == 0;
    (void)registered;
    g_total.framesShown += c.framesShown;
    g_total.bytesSkipped += c.bytesSkipped;
    g_total.continuationsRefused += c.continuationsRefused;
    g_total.framesCut += c.framesCut;
    g_total.triggerStops += c.triggerStops;
    g_total.staleFramesPassed += c.staleFramesPassed;
}

} // namespace fuzzing

using namespace fuzzing;


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 0 && data[0] == kStreamMode) {
        Input in(data + 1, size - 1);
        streamMode(in);
        return 0;
    }
    if (size > 0 && data[0] == kClosingSplitMode) {
        Input in(data + 1, size - 1);
        closingSplitMode(in);
        return 0;
    }
    Input in(data, size);
    ScopeState state;
    FuzzHost host(state);
    state = startState(in, host);
    FrameDecoder decoder;
    int decoderKind = -1;

    while (!in.empty()) {
        const std::uint8_t control = in.byte();
        const std::size_t length = static_cast<std::size_t>(in.byte()) * 256 + in.byte();
        std::vector<std::uint8_t> read = in.bytes(length);
        const int kind = control & 3;
        const int n = kind == 0 ? 1 : kind == 1 ? 2 : kind == 2 ? 5 : 10;
        const int actAt = (control >> 2) & 7;
        const int action = (control >> 5) & 3;

        // The acquisition tick: nothing while the timer is off, unless the
        // user starts again first; a changed time base marks the settings
        // dirty while running; dirty settings are sent, which drains the
        // input, clears the waveform and forgets any partial sweep.
        if (!host.timerEnabled) {
            if (!(control & 0x80))
                continue;
            if (host.toggleChecked)
                host.userToggle(false);
            else
                host.timerEnabled = true;
        }
        if (kind != decoderKind) {
            if (decoderKind >= 0 && !host.toggleChecked)
                state.SettingsDirty = true;
            decoderKind = kind;
        }
        if (state.SettingsDirty) {
            host.waveClear();
            acquire::forgetStream(state);
            state.SettingsDirty = false;
            continue;
        }

        host.calls.clear();
        host.eventsCount = 0;
        host.onEvents = [&](int count) {
            if (count != actAt)
                return;
            switch (action) {
            case 0:
                host.userToggle(true);
                break;
            case 1:
                host.userToggle(false);
                break;
            case 2:
                state.TimeScale =
                    kTimeScales[static_cast<std::size_t>(count + n) % std::size(kTimeScales)];
                if (!host.toggleChecked)
                    state.SettingsDirty = true;
                break;
            default: {
                const std::size_t calls = host.calls.size();
                decoder.singleSweep(state, host);
                decoder.multiSweep(state, host, 5);
                check(host.calls.size() == calls);
                break;
            }
            }
        };
        const ScopeState before = state;
        const std::size_t readLength = read.size();
        host.queue(std::move(read));
        if (n == 1)
            decoder.singleSweep(state, host);
        else
            decoder.multiSweep(state, host, n);
        host.onEvents = nullptr;

        check(state.SampleIndex >= -6 && state.SampleIndex <= 499);
        check(!host.calls.empty() && host.calls.front().op == Op::Read);
        checkMarkers(host.calls, state.KeepRunning);
        if (readLength < 4) {
            check(host.calls.size() == 1);
            check(sameDecoderState(state, before));
        } else {
            check(state.SplitState == '%' || state.SplitState == '1' || state.SplitState == '2'
                  || state.SplitState == '3');
        }
    }
    addToTotals(decoder.counters());
    return 0;
}

