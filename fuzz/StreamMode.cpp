// Stream mode of the decoders' fuzz target: a stream of frames as the
// instrument sends them, with junk and cuts, decoded from a running start and
// checked against what the panel saw (its layout and oracles below). Its
// closing-split variant decodes such a stream in two reads, once for each
// place among one whole frame's closing bytes (trigger index to the last
// 0xA0) where the first read can end.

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
#include <cstring>
#include <vector>

namespace fuzzing {

namespace {

// Stream mode.
//
// Layout after the mode byte (bytes past the end count as zero):
//   0     bits 0-1 decoder: single sweep, n = 2, 5, 10; bit 2 normal trigger
//         mode (KeepRunning); bits 3-5 TimeScale, an index into kStreamScales
//   1     frames to send: 1 + b % 12 (closing-split mode: 1 + b % 3)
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

} // namespace

namespace {

// What the instrument sends, as the input chose it, and how it is decoded.
struct SentStream {
    std::uint8_t flags = 0;
    int n = 1;
    std::vector<std::uint8_t> stream;
    std::vector<SentFrame> sent;
};

// The reads: [start, end) of the stream.
using Reads = std::vector<std::pair<std::size_t, std::size_t>>;

// maxFrames: at most 12; the closing-split mode, which decodes its stream
// once per cut, sends fewer.
SentStream buildStream(Input &in, int maxFrames)
{
    SentStream built;
    const std::uint8_t flags = in.byte();
    const int kind = flags & 3;
    built.flags = flags;
    built.n = kind == 0 ? 1 : kind == 1 ? 2 : kind == 2 ? 5 : 10;
    const int frames = 1 + in.byte() % maxFrames;

    std::vector<std::uint8_t> &stream = built.stream;
    std::vector<SentFrame> &sent = built.sent;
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
    return built;
}

// Decodes the stream in these reads from a running start, with every oracle.
void decodeInReads(const SentStream &built, const Reads &reads)
{
    const std::uint8_t flags = built.flags;
    const int n = built.n;
    const std::vector<std::uint8_t> &stream = built.stream;
    const std::vector<SentFrame> &sent = built.sent;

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
        ++streamTotals().framesWhole;
        const std::size_t first = readOf(sent[f].start);
        const std::size_t last = readOf(sent[f].start + sent[f].length - 1);
        lastRead[f] = last;
        bool fits = last - first <= 1;
        for (std::size_t r = first; r <= last && fits; ++r)
            fits = reads[r].second - reads[r].first >= 4;
        required[f] = fits;
    }
    streamTotals().framesSent += sent.size();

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
                    ++streamTotals().framesRequired;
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

void streamMode(Input &in)
{
    const SentStream built = buildStream(in, 12);
    const std::size_t size = built.stream.size();
    Reads reads;
    std::size_t at = 0;
    while (!in.empty() && at < size) {
        const std::size_t length = std::min<std::size_t>(
            static_cast<std::size_t>(in.byte() * 256 + in.byte()) % 1200, size - at);
        reads.emplace_back(at, at + length);
        at += length;
    }
    if (at < size)
        reads.emplace_back(at, size);
    decodeInReads(built, reads);
}

void closingSplitMode(Input &in)
{
    SentStream built = buildStream(in, 3);
    // The frame split: the byte after the frames picks one of the whole ones.
    std::vector<std::size_t> whole;
    for (const SentFrame &frame : built.sent) {
        if (frame.whole())
            whole.push_back(frame.start);
    }
    if (whole.empty())
        return;
    const std::size_t start = whole[in.byte() % whole.size()];
    // Four bytes after the last frame, so that a cut anywhere in its
    // closing bytes leaves a read the decoders look at.
    built.stream.insert(built.stream.end(), 4, 0x00);
    const std::size_t size = built.stream.size();
    for (std::size_t offset = acquire::kTriggerOffset;
         offset < static_cast<std::size_t>(acquire::kFrameLength); ++offset) {
        const std::size_t cut = start + offset;
        decodeInReads(built, Reads{{0, cut}, {cut, size}});
    }
}

} // namespace fuzzing
