// libFuzzer target with two modes, chosen by the input's first byte.
//
// Raw mode (any first byte but 0xA5): arbitrary bytes, cut into arbitrary
// reads, fed to both frame decoders from an arbitrary decoder state, with the
// front panel played as the window plays it (the toggle's handler, the
// acquisition tick's settings resend, the user's clicks while events run).
//
// Stream mode (first byte 0xA5): the input chooses a list of frames the
// instrument sends (random samples, triggered or not, the re-arm bytes, cut
// short or whole), junk between them and where the reads fall; one decoder
// decodes the stream from a running start, and the stream's truth is checked
// against what the panel saw. See streamMode() for its layout and oracles.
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

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

class Input {
public:
    Input(const std::uint8_t *data, std::size_t size)
        : m_data(data)
        , m_left(size)
    {
    }

    bool empty() const { return m_left == 0; }
    std::uint8_t byte()
    {
        if (m_left == 0)
            return 0;
        --m_left;
        return *m_data++;
    }
    std::vector<std::uint8_t> bytes(std::size_t count)
    {
        count = count < m_left ? count : m_left;
        std::vector<std::uint8_t> out(m_data, m_data + count);
        m_data += count;
        m_left -= count;
        return out;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_left;
};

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
// mode the call ends right after the marker.
void checkMarkers(const std::vector<RecorderHost::Call> &calls, bool keepRunning)
{
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].op != Op::Marker)
            continue;
        const std::size_t rest = calls.size() - i - 1;
        if (keepRunning) {
            check(rest == 0);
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

static acquire::DecoderCounters g_total;
static std::uint64_t g_streamFramesSent = 0;
static std::uint64_t g_streamFramesWhole = 0;
static std::uint64_t g_streamFramesRequired = 0;

static void printTotals()
{
    std::fprintf(stderr, "decoder counters over all inputs: %s\n",
                 acquire::countersText(g_total).c_str());
    std::fprintf(stderr,
                 "stream mode: %llu frames sent, %llu of them whole, %llu checked not lost\n",
                 static_cast<unsigned long long>(g_streamFramesSent),
                 static_cast<unsigned long long>(g_streamFramesWhole),
                 static_cast<unsigned long long>(g_streamFramesRequired));
}

static void addToTotals(const acquire::DecoderCounters &c)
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

static void addToTotals(const acquire::DecoderCounters &c);

namespace {
void streamMode(Input &in);
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 0 && data[0] == kStreamMode) {
        Input in(data + 1, size - 1);
        streamMode(in);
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

namespace {

// Stream mode.
//
// Layout after the mode byte (bytes past the end count as zero):
//   0     bits 0-1 decoder: single sweep, n = 2, 5, 10; bit 2 normal trigger
//         mode (KeepRunning); bits 3-5 TimeScale, an index into kStreamScales
//   1     frames to send: 1 + b % 12
// then per frame:
//   control  bit 0 triggered; bit 1 the re-arm bytes before the trigger
//            sample; bit 2 cut short; bits 3-7 junk after it: 3 bytes a step
//   seed     two bytes for its samples, header and junk
//   trigger  two bytes, the trigger sample (% 500), when triggered
//   kept     two bytes, how much of it is sent (1 + v % 528), when cut
// then read lengths, two bytes each (% 1200, so reads of 0 to 3 bytes come
// too), until the input ends; the rest of the stream is the last read.
//
// What the instrument cannot send is left out, so that every check below is
// exact: samples, header and the two bytes after the trigger index are never
// 0xFF (no marker inside a frame) nor 0xA0 (no sixteen 0xA0 but a pad), save
// the eight re-arm bytes; junk is never 0xA0 and never completes a marker
// with the bytes before it.
//
// Oracles, checked with __builtin_trap():
// - every frame the decoder publishes (frameCaptured) is a frame sent whole,
//   each at most once, in the order sent;
// - every picture shown (drawing resumed) is the last published frame: its
//   500 samples, or in the multi-sweep display one of its windows (the last
//   window-width points);
// - a marker is set only for a published frame with a trigger below 500, at
//   its trigger sample on the window shown; a stop without a marker only
//   after a published frame with a trigger index below 999;
// - no frame sent whole is lost: one lying in at most two reads of 4 bytes or
//   more is published by the call that reads its last byte, unless a stop or
//   a settings resend came before, or a trigger ended a call (which drops the
//   rest of its read) that read some of its bytes.

constexpr std::int32_t kStreamScales[] = {20, 40, 100, 200, 1000, 10000, 20000, 7};

struct SentFrame {
    std::size_t start = 0;
    std::size_t length = 0; // bytes sent: 529 unless cut
    std::array<std::uint8_t, acquire::kSampleCount> samples{};
    int trigger = 0;
    bool whole() const { return length == static_cast<std::size_t>(acquire::kFrameLength); }
};

class Random {
public:
    explicit Random(std::uint32_t seed)
        : m_state(seed * 2654435761u + 0x9E3779B9u)
    {
    }
    std::uint8_t byte()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return static_cast<std::uint8_t>(m_state >> 7);
    }
    // A byte the instrument may put in a frame's samples or header.
    std::uint8_t frameByte()
    {
        std::uint8_t b = byte();
        if (b == 0xFF)
            b = 0xFE;
        if (b == acquire::kPadByte)
            b = acquire::kPadByte + 1;
        return b;
    }

private:
    std::uint32_t m_state;
};

void appendJunk(std::vector<std::uint8_t> &stream, Random &random, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t pick = random.byte() % 4;
        if (pick == 0) {
            // A piece of the marker: one to three of its bytes.
            const std::size_t from = random.byte() % 4;
            const std::size_t length = 1 + random.byte() % 3;
            for (std::size_t k = from; k < std::min<std::size_t>(from + length, 4) && i < count;
                 ++k, ++i)
                stream.push_back(acquire::kMarker[k]);
            --i;
            continue;
        }
        std::uint8_t b = random.byte();
        if (b == acquire::kPadByte)
            b = 0x00;
        stream.push_back(b);
        // Never a whole marker ending here, with the bytes before or not.
        const std::size_t n = stream.size();
        if (n >= 4
            && std::equal(acquire::kMarker.begin(), acquire::kMarker.end(), stream.end() - 4))
            stream.back() = 0x5E;
    }
    const std::size_t n = stream.size();
    if (n >= 4 && std::equal(acquire::kMarker.begin(), acquire::kMarker.end(), stream.end() - 4))
        stream.back() = 0x5E;
}

// The recorder with the stream's truth: checks every publication, picture
// and marker as it happens.
class StreamHost : public RecorderHost {
public:
    StreamHost(ScopeState &state, const std::vector<SentFrame> &sent, int n)
        : RecorderHost(state)
        , m_state(state)
        , m_sent(sent)
        , m_windows(n == 1 ? 1 : n)
    {
        published.assign(sent.size(), false);
    }

    void frameCaptured(std::span<const std::uint8_t> samples, int triggerIndex) override
    {
        std::size_t j = m_nextToPublish;
        while (j < m_sent.size()
               && !(m_sent[j].whole() && m_sent[j].trigger == triggerIndex
                    && std::equal(samples.begin(), samples.end(), m_sent[j].samples.begin(),
                                  m_sent[j].samples.end())))
            ++j;
        check(j < m_sent.size());
        published[j] = true;
        m_last = static_cast<int>(j);
        m_nextToPublish = j + 1;
    }

    void resumeDrawing() override
    {
        RecorderHost::resumeDrawing();
        m_shownFirst = shownWindowStart();
    }

    void markerAppend(double x, double y) override
    {
        RecorderHost::markerAppend(x, y);
        check(m_last >= 0);
        const SentFrame &f = m_sent[static_cast<std::size_t>(m_last)];
        check(f.trigger < acquire::kSampleCount);
        check(m_shownFirst >= 0);
        check(y == acquire::sampleVolts(f.samples[static_cast<std::size_t>(f.trigger)]));
        check(x == acquire::sampleTime(f.trigger - m_shownFirst, m_state.TimeScale));
        markersInCall = true;
    }

    void setToggleChecked(bool checked) override
    {
        if (checked && !markersInCall) {
            // A stop without a marker: a split trigger index below 999 of the
            // frame just published.
            check(m_last >= 0 && m_sent[static_cast<std::size_t>(m_last)].trigger < 999);
        }
        RecorderHost::setToggleChecked(checked);
    }

    std::vector<bool> published;
    bool markersInCall = false;

private:
    // The picture on show must be the last frame published, whole or one of
    // its windows: the first sample of what is shown.
    int shownWindowStart() const
    {
        check(m_last >= 0);
        const SentFrame &f = m_sent[static_cast<std::size_t>(m_last)];
        const int width = m_windows.width();
        check(wave.size() >= static_cast<std::size_t>(width));
        const std::size_t tail = wave.size() - static_cast<std::size_t>(width);
        for (int j = 1; j <= m_windows.count(); ++j) {
            bool same = true;
            for (int i = 0; i < width && same; ++i) {
                const int sample = m_windows.first(j) + i;
                const Point &p = wave[tail + static_cast<std::size_t>(i)];
                same = p.x == acquire::sampleTime(i, m_state.TimeScale)
                    && p.y == acquire::sampleVolts(f.samples[static_cast<std::size_t>(sample)]);
            }
            if (same)
                return m_windows.first(j);
        }
        check(false);
        return -1;
    }

    ScopeState &m_state;
    const std::vector<SentFrame> &m_sent;
    acquire::SweepWindows m_windows;
    std::size_t m_nextToPublish = 0;
    int m_last = -1;
    int m_shownFirst = -1;
};

void streamMode(Input &in)
{
    const std::uint8_t flags = in.byte();
    const int kind = flags & 3;
    const int n = kind == 0 ? 1 : kind == 1 ? 2 : kind == 2 ? 5 : 10;
    const int frames = 1 + in.byte() % 12;

    std::vector<std::uint8_t> stream;
    std::vector<SentFrame> sent;
    for (int f = 0; f < frames; ++f) {
        const std::uint8_t control = in.byte();
        // The frame's number in its random seed: no two frames of a stream are alike,
        // so a publication names the one frame it can be.
        const std::uint32_t seed = static_cast<std::uint32_t>(in.byte()) * 256 + in.byte();
        Random random(seed | static_cast<std::uint32_t>(f) << 16);
        SentFrame frame;
        frame.trigger = 999;
        if (control & 1)
            frame.trigger = (in.byte() * 256 + in.byte()) % acquire::kSampleCount;
        std::size_t kept = acquire::kFrameLength;
        if (control & 4)
            kept = 1
                + static_cast<std::size_t>(in.byte() * 256 + in.byte())
                    % (acquire::kFrameLength - 1);
        for (std::uint8_t &v : frame.samples)
            v = random.frameByte();
        if ((control & 2) && frame.trigger < acquire::kSampleCount) {
            const int first = std::max(frame.trigger - 8, 0);
            std::fill_n(frame.samples.begin() + first, 8, acquire::kPadByte);
        }
        std::array<std::uint8_t, acquire::kHeaderLength> header{};
        for (std::uint8_t &b : header)
            b = random.frameByte();
        const acquire::FrameBytes bytes =
            acquire::encodeFrame(frame.samples, static_cast<std::uint16_t>(frame.trigger), header,
                                 {random.frameByte(), random.frameByte()});
        frame.start = stream.size();
        frame.length = kept;
        stream.insert(stream.end(), bytes.begin(),
                      bytes.begin() + static_cast<std::ptrdiff_t>(kept));
        sent.push_back(frame);
        appendJunk(stream, random, static_cast<std::size_t>(control >> 3) * 3);
    }

    // The reads: [start, end) of the stream.
    std::vector<std::pair<std::size_t, std::size_t>> reads;
    std::size_t at = 0;
    while (!in.empty() && at < stream.size()) {
        const std::size_t length = std::min<std::size_t>(
            static_cast<std::size_t>(in.byte() * 256 + in.byte()) % 1200, stream.size() - at);
        reads.emplace_back(at, at + length);
        at += length;
    }
    if (at < stream.size())
        reads.emplace_back(at, stream.size());

    ScopeState state;
    state.Ready = true;
    state.SampleIndex = 499;
    state.SplitState = '%';
    state.TimeScale = kStreamScales[(flags >> 3) % std::size(kStreamScales)];
    state.TriggerLevel = 110;
    state.TriggerEdge = 'R';
    state.VoltRange = 10;
    state.AcqMode = '%';
    state.DeviceModel = 2;
    state.KeepRunning = (flags & 4) != 0;
    StreamHost host(state, sent, n);
    FrameDecoder decoder;

    // The read that holds each stream position, to tell which frames lie in
    // at most two reads of 4 bytes or more.
    const auto readOf = [&](std::size_t position) {
        std::size_t r = 0;
        while (r + 1 < reads.size() && reads[r].second <= position)
            ++r;
        return r;
    };
    std::vector<bool> required(sent.size(), false);
    std::vector<std::size_t> lastRead(sent.size(), 0);
    for (std::size_t f = 0; f < sent.size(); ++f) {
        if (!sent[f].whole())
            continue;
        ++g_streamFramesWhole;
        const std::size_t first = readOf(sent[f].start);
        const std::size_t last = readOf(sent[f].start + sent[f].length - 1);
        lastRead[f] = last;
        bool fits = last - first <= 1;
        for (std::size_t r = first; r <= last && fits; ++r)
            fits = reads[r].second - reads[r].first >= 4;
        required[f] = fits;
    }
    g_streamFramesSent += sent.size();

    bool lossChecks = true;
    for (std::size_t r = 0; r < reads.size(); ++r) {
        host.queue({stream.begin() + static_cast<std::ptrdiff_t>(reads[r].first),
                    stream.begin() + static_cast<std::ptrdiff_t>(reads[r].second)});
        host.markersInCall = false;
        if (n == 1)
            decoder.singleSweep(state, host);
        else
            decoder.multiSweep(state, host, n);
        check(state.SampleIndex >= -6 && state.SampleIndex <= 499);

        const bool stopped = !host.timerEnabled || host.toggleChecked;
        if (host.markersInCall || stopped || state.SettingsDirty) {
            // The rest of this read was dropped: frames with bytes in it may
            // be lost; after a stop or a resend, so may every later one.
            for (std::size_t f = 0; f < sent.size(); ++f) {
                if (sent[f].start < reads[r].second
                    && sent[f].start + sent[f].length > reads[r].first)
                    required[f] = false;
            }
            if (stopped || state.SettingsDirty)
                lossChecks = false;
        }
        if (lossChecks) {
            for (std::size_t f = 0; f < sent.size(); ++f) {
                if (required[f] && lastRead[f] == r) {
                    ++g_streamFramesRequired;
                    check(host.published[f]);
                }
            }
        }
        if (stopped)
            break;
        if (state.SettingsDirty) {
            // The next tick sends the settings: the chart is cleared and the
            // stream forgotten.
            host.waveClear();
            acquire::forgetStream(state);
            state.SettingsDirty = false;
        }
    }
    addToTotals(decoder.counters());
}

} // namespace
