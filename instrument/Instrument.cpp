/*
 * Simulates the oscilloscope board at the master end of a terminal, with one poll loop and a stage
 * that says what the board is doing. While the port is open, serve() calls advance(), which goes
 * from the reset announcement to acquiring a sweep, sending it and starting the next. Commands
 * read from the port wait in m_nextSettings until startSweep() takes them over. Sweeps become
 * bytes in queueSweep(), wait in m_pacer until they are due and reach the terminal in writeDue().
 * Steps are timed from the previous deadline or the pacer's end time, so late wake-ups do not add
 * up.
 */
#include "Instrument.h"

#include "DataFrame.h"
#include "TimeBase.h"
#include "Trigger.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <poll.h>

namespace {
// How often a closed port is looked at for the front panel opening it.
constexpr double kClosedPollSeconds = 0.01;
// Bytes go to the terminal in chunks of about this much line time.
constexpr double kChunkSeconds = 0.004;
// Pause between hanging up and publishing a fresh port.
constexpr double kRepublishSeconds = 1.0;
// Longest sleep; nothing depends on it but the loop's liveliness.
constexpr double kLongestSleepSeconds = 1.0;
constexpr std::size_t kReadChunk = 4096;
// Three bytes are the most a marker can have on the line without being complete.
constexpr std::size_t kLineTailLength = kMarker.size() - 1;

// The steady clock keeps deadlines in place when the system's time of day is changed.
double monotonicSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int timeoutMs(double seconds)
{
    // Rounded up, because rounding down would turn a wait of 0.4 ms into 0 and make the loop spin
    // until the deadline. A deadline already past gives 0, not a negative number, which poll()
    // takes as waiting for ever.
    return static_cast<int>(
        std::clamp(std::ceil(seconds * 1000.0), 0.0, kLongestSleepSeconds * 1000.0));
}
} // namespace

Instrument::Instrument(const Options &options, Recorder &recorder, int stopFd)
    : m_options(options)
    , m_recorder(recorder)
    , m_stopFd(stopFd)
    , m_random(options.seed ? *options.seed : std::random_device{}())
    , m_input(m_random, options.circuit)
    , m_faults(m_random)
    , m_spacingUs(
          sampleSpacingUs(InstrumentSettings{}.timeBaseCode, options.modelDigit).value_or(0))
{
}

// Losses are reported here as well, so that a stop while the port is open does not leave them
// unmentioned.
int Instrument::run()
{
    const int status = serve();
    reportLosses();
    return status;
}

// Returns 0 when asked to stop or when the port closes after the last frame, and 1 when publishing
// or poll() fails.
int Instrument::serve()
{
    if (!publish())
        return 1;
    while (true) {
        const double now = monotonicSeconds();
        if (!m_published) {
            if (now >= m_republishAt) {
                if (!publish())
                    return 1;
            } else if (waitForStop(m_republishAt - now)) {
                return 0;
            }
            // The time is taken anew on each pass, since the wait may have ended early.
            continue;
        }
        if (m_stage == Stage::Closed) {
            if (m_terminal.slaveOpen())
                onOpened(now);
            else if (waitForStop(kClosedPollSeconds))
                return 0;
            continue;
        }

        advance(now);
        // After the last frame the board falls quiet and ends once the port
        // is closed: closing the master earlier would take the frame's
        // unread bytes away from the reader.
        if (frameLimitReached()) {
            m_stage = Stage::Silent;
        } else if (m_options.hangupAfter && !m_hungUp && m_framesSent >= *m_options.hangupAfter) {
            // m_hungUp lets this happen once per run, although m_framesSent stays at or above the
            // limit afterwards.
            hangUp(now);
            continue;
        }

        std::array<pollfd, 2> fds{{{m_stopFd, POLLIN, 0}, {m_terminal.masterFd(), POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), timeoutMs(nextWake(now) - now)) < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "scopelet-instrument: poll: %s\n", std::strerror(errno));
            return 1;
        }
        if (fds[0].revents != 0)
            return 0;
        const double woke = monotonicSeconds();
        // poll() reports POLLHUP and POLLERR without being asked for them. Bytes can still be
        // waiting then, so POLLIN is looked at separately.
        const bool hungUp = (fds[1].revents & (POLLHUP | POLLERR)) != 0;
        bool open = true;
        if ((fds[1].revents & POLLIN) != 0) {
            // Sweeps due to start before these bytes came start with the
            // settings in effect before them.
            if (!hungUp)
                advance(woke);
            open = readInput(woke);
        }
        if (!open || hungUp) {
            onClosed(woke);
            if (frameLimitReached())
                return 0;
        }
    }
}

bool Instrument::publish()
{
    std::string error;
    // The order matters: the link needs the slave path that create() provides.
    if (!m_terminal.create(error)
        || !m_link.publish(m_options.portDir, m_options.name, m_terminal.slavePath(), error)) {
        std::fprintf(stderr, "scopelet-instrument: %s\n", error.c_str());
        m_terminal.close();
        return false;
    }
    m_published = true;
    m_stage = Stage::Closed;
    std::printf("READY %s\n", m_link.path().c_str());
    // Standard output to a pipe is buffered in blocks; without the flush a program waiting for
    // READY could wait for ever.
    std::fflush(stdout);
    return true;
}

void Instrument::hangUp(double now)
{
    m_recorder.event(now, "HANGUP");
    m_hungUp = true;
    reportLosses();
    // The link goes before the terminal, so that the name does not lead to a port already closed.
    m_link.remove();
    m_terminal.close();
    m_published = false;
    m_stage = Stage::Closed;
    m_pacer.clear(now);
    m_republishAt = now + kRepublishSeconds;
}

// Each opening acts as a board reset: default settings, no pending command, frame numbers from 0.
// m_framesSent and m_hungUp are kept, so the frame limit and the hang-up count across openings.
void Instrument::onOpened(double now)
{
    m_recorder.event(now, "OPEN");
    m_settings = InstrumentSettings{};
    m_nextSettings.reset();
    m_spacingUs = sampleSpacingUs(m_settings.timeBaseCode, m_options.modelDigit).value_or(0);
    m_input.setWave(m_settings.frequencyHz, m_settings.dutyPercent, now);
    m_scanner.reset();
    m_pacer.clear(now);
    m_lineTail.clear();
    m_frameNumber = 0;
    m_stage = m_options.silent ? Stage::Silent : Stage::Resetting;
    m_deadline = now + m_options.announceDelayMs / 1000.0;
}

void Instrument::onClosed(double now)
{
    // Takes in what was sent just before the close, so it is recorded ahead of CLOSE. It has to
    // come before the stage is set, because a command can start a sweep and set the stage to
    // Acquiring.
    readInput(now);
    m_recorder.event(now, "CLOSE");
    reportLosses();
    m_pacer.clear(now);
    m_stage = Stage::Closed;
    m_terminal.discardUnread();
}

// Reads until nothing is left and returns whether the port is still open. An interrupted read also
// returns true; bytes left over wake the next poll().
bool Instrument::readInput(double now)
{
    std::array<std::uint8_t, kReadChunk> buffer{};
    while (true) {
        const ssize_t count = m_terminal.read(buffer);
        if (count > 0) {
            const auto received =
                std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(count));
            m_recorder.bytes(now, received);
            if (const auto command = m_scanner.feed(received))
                takeCommand(*command, now);
            continue;
        }
        // EIO (or end of file) on the master means no slave is open.
        return count < 0 && (errno == EAGAIN || errno == EINTR);
    }
}

void Instrument::takeCommand(const InstrumentSettings &command, double now)
{
    // Only the latest command counts; taking the same settings again
    // changes nothing, so a repeated command needs no check.
    InstrumentSettings next = command;
    // A time base this model lacks does not void the command: the code pending, or else the one in
    // effect, stays and the other settings are taken.
    if (!sampleSpacingUs(next.timeBaseCode, m_options.modelDigit))
        next.timeBaseCode = m_nextSettings.value_or(m_settings).timeBaseCode;
    m_nextSettings = next;
    // The sweep under way was taken with the settings before: it is dropped
    // and begun anew, as a board does. A frame on the line goes on.
    if (m_stage == Stage::Acquiring && next != m_settings)
        startSweep(now);
}

// Carries out, in order, each step due by now, so a late call catches up. With an announcement due
// at 10.500 s and a sweep of 10 ms, a call at 10.513 s queues the announcement for 10.500 and the
// sweep for 10.510.
void Instrument::advance(double now)
{
    while (true) {
        if (m_stage == Stage::Resetting && now >= m_deadline) {
            std::vector<std::uint8_t> announcement = m_faults.resetNoise(m_options.noiseBytes);
            announcement.insert(announcement.end(), kMarker.begin(), kMarker.end());
            announcement.push_back(static_cast<std::uint8_t>(m_options.modelDigit));
            queueBytes(announcement, m_deadline);
            startSweep(m_deadline);
            continue;
        }
        if (m_stage == Stage::Acquiring && now >= m_deadline) {
            queueSweep(m_deadline);
            continue;
        }
        // Has to come before the idle check below, since taking the last due bytes is what empties
        // the pacer.
        writeDue(now);
        // Any accepted command ends the hold, even one that repeats the settings in effect.
        if (m_stage == Stage::Holding && m_nextSettings) {
            startSweep(now);
            continue;
        }
        if (m_stage == Stage::Sending && m_pacer.idle()) {
            // A frame counts once its bytes have left the pacer, even if the terminal had no room
            // for some of them.
            ++m_framesSent;
            ++m_frameNumber;
            if (frameLimitReached()
                || (m_options.hangupAfter && m_framesSent >= *m_options.hangupAfter && !m_hungUp))
                return;
            if (m_options.holdAfterTrigger && m_lastTriggered) {
                m_stage = Stage::Holding;
                return;
            }
            startSweep(m_pacer.endTime());
            continue;
        }
        return;
    }
}

// Pending settings take effect only here, at the start of a sweep, so the samples and the header
// of one frame come from the same settings.
void Instrument::startSweep(double start)
{
    if (m_nextSettings) {
        m_settings = *m_nextSettings;
        m_nextSettings.reset();
        m_spacingUs =
            sampleSpacingUs(m_settings.timeBaseCode, m_options.modelDigit).value_or(m_spacingUs);
        m_input.setWave(m_settings.frequencyHz, m_settings.dutyPercent, start);
    }
    m_stage = Stage::Acquiring;
    m_sweepStart = start;
    m_deadline = start + sweepSeconds();
}

void Instrument::queueSweep(double acquiredAt)
{
    std::vector<std::uint8_t> block;
    if (m_options.randomBytes) {
        block = m_faults.junk(kFrameLength, m_lineTail);
    } else {
        std::array<std::uint8_t, kSweepSamples> samples{};
        m_input.sample(samples, m_sweepStart, m_spacingUs * 1e-6);
        const std::uint16_t trigger =
            findTrigger(samples, m_settings.triggerLevel, m_settings.triggerEdge);
        // The trigger is searched before insertRearmRun() gets the samples, so the result
        // describes the sweep as sampled.
        m_lastTriggered = trigger != kNoTrigger;
        if (m_options.rearm)
            insertRearmRun(samples, trigger);
        const FrameHeader header{m_settings.timeBaseCode, m_options.modelDigit,
                                 m_settings.triggerLevel, m_settings.triggerEdge,
                                 std::min<std::uint8_t>(m_settings.dutyPercent, 100)};
        const DataFrame frame = buildFrame(header, samples, trigger, m_frameNumber);
        const std::size_t kept = m_options.cut ? m_faults.keptLength(frame.size()) : frame.size();
        if (m_options.garbage)
            block = m_faults.junk(m_faults.garbageLength(), m_lineTail);
        // A cut frame loses its end: 300 bytes kept are the marker, the header and 291 samples,
        // without trigger index or padding.
        block.insert(block.end(), frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(kept));
    }
    queueBytes(block, acquiredAt);
    m_stage = Stage::Sending;
}

void Instrument::queueBytes(std::span<const std::uint8_t> bytes, double notBefore)
{
    m_pacer.enqueue(bytes, notBefore);
    // Follows the order of queueing, not of writing, so the next block's junk is made knowing what
    // will precede it. After 01 02 03, queueing FF leaves 02 03 FF.
    m_lineTail.insert(m_lineTail.end(), bytes.begin(), bytes.end());
    if (m_lineTail.size() > kLineTailLength)
        m_lineTail.erase(m_lineTail.begin(),
                         m_lineTail.end() - static_cast<std::ptrdiff_t>(kLineTailLength));
}

void Instrument::writeDue(double now)
{
    const auto due = m_pacer.takeDue(now);
    if (due.empty())
        return;
    // When the front panel stops reading, the terminal fills up and what it
    // has no room for is lost, as on a line without flow control whose
    // receiver overruns: the board never waits for the host, nor sends late.
    const ssize_t written = m_terminal.write(due);
    if (written < 0 && errno != EAGAIN)
        return; // the port is closing; the loop sees that next
    // EAGAIN counts as nothing written, so the whole chunk is lost; with 40 bytes due and 25
    // written, 15 are.
    const std::size_t lost = due.size() - static_cast<std::size_t>(std::max<ssize_t>(written, 0));
    if (lost == 0)
        return;
    // Warns at the first loss only; reportLosses() gives the sum and sets the count back to 0,
    // which arms the warning again.
    if (m_bytesLost == 0)
        std::fprintf(stderr,
                     "scopelet-instrument: the port is not read; bytes that do not fit are lost\n");
    m_bytesLost += lost;
}

void Instrument::reportLosses()
{
    if (m_bytesLost > 0)
        std::fprintf(stderr, "scopelet-instrument: %llu bytes lost (the port was full)\n",
                     static_cast<unsigned long long>(m_bytesLost));
    m_bytesLost = 0;
}

double Instrument::sweepSeconds() const
{
    // A sweep of no length is due the moment it starts, which leaves the line's pace as the only
    // limit.
    if (m_options.flood || m_options.randomBytes)
        return 0.0;
    // At a spacing of 20 us, 500 samples take 0.01 s.
    return static_cast<double>(kSweepSamples) * m_spacingUs * 1e-6;
}

double Instrument::nextWake(double now) const
{
    double wake = now + kLongestSleepSeconds;
    if (m_stage == Stage::Resetting || m_stage == Stage::Acquiring)
        wake = std::min(wake, m_deadline);
    if (!m_pacer.idle())
        wake = std::min(wake, std::max(m_pacer.nextDueTime(), now + kChunkSeconds));
    return wake;
}

bool Instrument::waitForStop(double seconds) const
{
    pollfd fd{m_stopFd, POLLIN, 0};
    // A timeout and an interrupted poll() both give false; the callers then look at the clock or
    // the port again.
    return ::poll(&fd, 1, timeoutMs(seconds)) > 0;
}

bool Instrument::frameLimitReached() const
{
    return m_options.frames && m_framesSent >= *m_options.frames;
}
