/*
 * Runs the instrument over its serial port without a window, acting as host to both the port
 * search and the frame decoder. One shared state, m_state, carries the settings, the device model
 * and the decoder's position. connect() finds the instrument and start() fills in the settings;
 * after that tick(), pace() or readFrames() with applyPoint() send commands and take in bytes. The
 * decoder fetches bytes through readReceived() and hands each captured frame to frameCaptured(),
 * which passes it to onSweep as a sweep. finish() sends the reset values before it closes the
 * port.
 */
#include "cli/Session.h"

#include "acquire/FrameSync.h"
#include "acquire/WholeFrames.h"
#include "cli/StopRequest.h"
#include "control/DecoderChoice.h"
#include "control/RunStop.h"
#include "control/SettingsCommand.h"
#include "link/PortList.h"

#include <QStringList>

#include <algorithm>

namespace cli {

namespace {

// The start values the panel gives after a search, and the reset values of
// its close.
constexpr std::int32_t kNoTriggerLevel = 110;
constexpr std::int32_t kResetFrequency = 1000;
constexpr char kResetTimeBaseCode = '0';
constexpr std::int32_t kNoFrameInProgress = 499;

// The search's pauses, cut short by a stop request: the search and its
// probes hold no state that an early end would break.
class SearchWaits final : public Waits {
public:
    // The stop is looked for before the wait, so a wait already begun runs to its end. connect()
    // and probe() do not catch Interrupted.
    void sleepMs(int ms) override
    {
        if (StopRequest::requested())
            throw Interrupted();
        m_waits.sleepMs(ms);
    }
    void processEvents() override
    {
        if (StopRequest::requested())
            throw Interrupted();
        m_waits.processEvents();
    }

private:
    QtWaits m_waits;
};

} // namespace

Session::Session() { m_clock.start(); }

Session::~Session() { close(); }

// A named port is probed alone; an empty name searches the listed ports. Only a port that could
// not be opened sets portFailed, which lets the caller tell it from a silent one.
Connection Session::connect(const QString &givenPort)
{
    SearchWaits waits;
    Connection connection;
    if (!givenPort.isEmpty()) {
        const PortAttempt attempt =
            probePort(m_state, m_port, waits, *this, PortInfo{givenPort, QString(), givenPort});
        switch (attempt.result) {
        case PortAttempt::Result::Answered:
            connection.found = true;
            break;
        case PortAttempt::Result::CouldNotOpen:
            connection.portFailed = true;
            connection.problem = attempt.reason.isEmpty()
                ? attempt.message
                : attempt.message + QStringLiteral(": ") + attempt.reason;
            break;
        case PortAttempt::Result::NoAnswer:
            connection.problem = attempt.bytesCame
                ? QStringLiteral("no instrument answered on %1: %2").arg(givenPort, noAnnouncementText())
                : QStringLiteral("no instrument answered on %1 (no announcement within 2 s)")
                      .arg(givenPort);
            break;
        }
        return connection;
    }
    if (const QString problem = portDirectoryProblem(); !problem.isEmpty()) {
        connection.problem = problem;
        return connection;
    }
    const SearchReport report = runDeviceSearch(m_state, m_port, waits, *this);
    if (report.outcome == SearchOutcome::Found) {
        connection.found = true;
        return connection;
    }
    // The search leaves the port probed last open; nothing more is read there.
    m_port.closePort();
    QStringList lines = attemptLines(report.attempts);
    if (lines.isEmpty())
        lines.append(noPortsText());
    connection.problem = QStringLiteral("no instrument found: ") + lines.join(QStringLiteral("; "));
    return connection;
}

// The model is cleared first so that one found on an earlier port cannot pass for this one's. The
// port is closed whatever the attempt's result.
PortAttempt Session::probe(const PortInfo &entry)
{
    SearchWaits waits;
    m_state.DeviceModel = 0;
    const PortAttempt attempt = probePort(m_state, m_port, waits, *this, entry);
    m_port.closePort();
    return attempt;
}

// Sends nothing itself: SettingsDirty makes the next tick() or pace() send the command. The device
// model must be known by now, since the time base row depends on it.
void Session::start(const RunSettings &settings)
{
    m_state.Ready = true;
    m_state.SampleIndex = kNoFrameInProgress;
    m_state.GenFrequency = settings.frequency;
    m_state.GenDuty = static_cast<std::uint8_t>(settings.duty);
    m_state.TriggerLevel = settings.levelTenths.value_or(kNoTriggerLevel);
    m_state.TriggerEdge = settings.edge;
    m_timeBase = settings.timeBase;
    const TimeBaseRow row = timeBaseRow(m_timeBase, m_state.DeviceModel);
    m_state.TimeBaseCode = row.code;
    m_state.TimeScale = row.timeScale;
    m_state.VoltRange = settings.voltRange;
    m_state.KeepRunning = settings.keepRunning;
    m_tickMs = row.timerMs;
    // Acquisition starts as the panel's toggle released does.
    m_toggleChecked = false;
    // Worked out from the trigger level and volt range, so both must be set above.
    m_state.AcqMode = acqModeOnStart(m_state.TriggerLevel, m_state.VoltRange);
    m_state.SettingsDirty = true;
    m_timerEnabled = true;
}

// One call either sends the pending settings or decodes, never both.
void Session::tick()
{
    if (!m_state.Ready || !m_timerEnabled)
        return;
    if (m_state.SettingsDirty) {
        sendAsTick();
        return;
    }
    decode();
}

// Pending settings hold back reading until the pacer lets the command leave, and such a call
// returns false even when it sent. A silent line only marks the settings as pending, so the repeat
// goes out on a later call.
bool Session::pace()
{
    if (!m_state.Ready || !m_timerEnabled)
        return false;
    if (m_state.SettingsDirty) {
        if (m_pacer.mayLeave(m_clock.elapsed(), m_tickMs))
            sendAsTick();
        return false;
    }
    const bool came = readFrames();
    const std::int64_t now = m_clock.elapsed();
    m_silence.afterRead(came, m_decoder.counters().staleFramesPassed, now);
    if (m_silence.rearmNow(m_state.KeepRunning, now, frameMs()))
        m_state.SettingsDirty = true;
    return came;
}

std::uint64_t Session::wholeFrames() const
{
    const acquire::DecoderCounters &c = m_decoder.counters();
    return c.framesShown + c.staleFramesPassed;
}

// Uses the settings last sent, not those pending. At 40 µs a sample, 500 samples take 20 ms, and
// the transfer time is added; a fraction of a millisecond is cut off.
std::int64_t Session::frameMs() const
{
    return static_cast<std::int64_t>(
        (m_inForce.samplePeriodSeconds() * sweeps::kSamples + acquire::kFrameTransferSeconds)
        * 1000.0);
}

void Session::sendAsTick()
{
    sendSettingsNow();
    waveClear();
    m_state.SampleIndex = kNoFrameInProgress;
    // Cleared last: if sending throws, the settings stay pending.
    m_state.SettingsDirty = false;
}

// Bytes pile up in m_gathered until they end with a whole frame, and only then does the decoder
// run. True means that bytes came, not that a frame was complete.
bool Session::readFrames()
{
    if (!m_state.Ready)
        return false;
    const QByteArray fresh = m_port.readReceived();
    m_gathered += fresh;
    const auto *data = reinterpret_cast<const std::uint8_t *>(m_gathered.constData());
    if (acquire::endsWithWholeFrame(std::span(data, std::size_t(m_gathered.size()))))
        decode();
    return !fresh.isEmpty();
}

void Session::decode()
{
    const TimeBaseRow row = timeBaseRow(m_timeBase, m_state.DeviceModel);
    const DecoderChoice choice = chooseDecoder(row.axisMax, row.caption, m_state.DeviceModel);
    if (choice.multi)
        m_decoder.multiSweep(m_state, *this, choice.n);
    else
        m_decoder.singleSweep(m_state, *this);
}

// Sends at once, without asking the pacer. Sweep numbers only rise, so those above the returned
// number were published after this point's command. Volt range and KeepRunning stay as start() set
// them.
std::uint64_t Session::applyPoint(const response::PlannedPoint &point)
{
    m_timeBase = static_cast<TimeBase>(point.timeBase);
    const TimeBaseRow row = timeBaseRow(m_timeBase, m_state.DeviceModel);
    m_state.TimeBaseCode = point.timeBaseCode;
    m_state.TimeScale = row.timeScale;
    m_tickMs = row.timerMs;
    m_state.GenFrequency = point.frequencyHz;
    m_state.GenDuty = static_cast<std::uint8_t>(point.dutyPercent);
    m_state.TriggerLevel = point.triggerLevel;
    m_state.TriggerEdge = point.triggerEdge;
    m_state.AcqMode = acqModeOnStart(m_state.TriggerLevel, m_state.VoltRange);
    sendAsTick();
    return m_sweeps;
}

void Session::restore() {}

// A session never started, or already closed, has Ready false and sends nothing.
void Session::finish()
{
    if (m_state.Ready && m_port.isOpen()) {
        m_state.SettingsDirty = true;
        m_state.TimeBaseCode = kResetTimeBaseCode;
        m_state.GenFrequency = kResetFrequency;
        m_state.TriggerLevel = kNoTriggerLevel;
        // Sent even while acquisition is held, as the window's close does.
        sendSettingsNow();
        m_state.SettingsDirty = false;
    }
    close();
}

void Session::close()
{
    m_state.Ready = false;
    m_port.closePort();
}

void Session::sendSettingsNow()
{
    // Bytes gathered before the command are thrown away with those the
    // command's sending drains.
    m_gathered.clear();
    // The spacing runs from the command's first byte.
    const std::int64_t now = m_clock.elapsed();
    sendSettings(m_state, m_port, m_waits);
    acquire::forgetStream(m_state);
    m_pacer.sent(now);
    const sweeps::CaptureSettings after = settingsNow();
    // A re-arm after a silent line repeats the settings in force: the frame
    // that answers it was captured with them and is not passed over.
    if (m_silence.commandSent(now) && after == m_inForce)
        m_state.StaleFrames = 0;
    // Replaced only after the comparison above, which needs the old value. From here
    // frameCaptured() labels sweeps with these settings.
    m_inForce = after;
}

sweeps::CaptureSettings Session::settingsNow() const
{
    return captureSettings(m_timeBase, m_state);
}

// ---- DecoderHost ----

std::vector<std::uint8_t> Session::readReceived()
{
    // The swap empties m_gathered, so no byte is decoded twice. With nothing gathered, as when
    // tick() decodes directly, the port is read here.
    QByteArray bytes;
    bytes.swap(m_gathered);
    if (bytes.isEmpty())
        bytes = m_port.readReceived();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Nothing is drawn; only the number of points is kept, for waveCount().
void Session::waveClear() { m_waveCount = 0; }
void Session::waveAppend(double, double) { ++m_waveCount; }
int Session::waveCount() const { return m_waveCount; }
void Session::markerAppend(double, double) {}
void Session::suspendDrawing() {}
void Session::resumeDrawing() {}
void Session::processEvents() { m_waits.processEvents(); }

// An unchanged toggle does nothing. Checking it only sets the stop mode, while releasing it also
// makes the settings pending and the timer run again.
void Session::setToggleChecked(bool checked)
{
    if (checked == m_toggleChecked)
        return;
    m_toggleChecked = checked;
    // What the panel's run/stop handler does on a change of the toggle.
    if (checked) {
        m_state.AcqMode = kAcqModeStop;
        return;
    }
    m_state.AcqMode = acqModeOnStart(m_state.TriggerLevel, m_state.VoltRange);
    m_state.SettingsDirty = true;
    m_timerEnabled = true;
}

void Session::setTimerEnabled(bool enabled) { m_timerEnabled = enabled; }

void Session::frameCaptured(std::span<const std::uint8_t> samples, int triggerIndex)
{
    sweeps::Sweep sweep;
    std::copy_n(samples.begin(), std::min<std::size_t>(samples.size(), sweeps::kSamples),
                sweep.samples.begin());
    // An index outside 0 to 499 leaves the sweep without a trigger.
    if (triggerIndex >= 0 && triggerIndex < sweeps::kSamples)
        sweep.trigger = triggerIndex;
    sweep.settings = m_inForce;
    // Follows the decoder's count but always rises: after sweep 4, a count of 7 gives 7, and a
    // count still at 4 gives 5.
    m_sweeps = std::max(m_decoder.counters().framesSeen(), m_sweeps + 1);
    sweep.number = m_sweeps;
    m_silence.frame(sweep.trigger.has_value(), m_clock.elapsed());
    // Runs inside the decoder's call, so a handler should keep the sweep and send commands later,
    // as runResponse() does.
    if (onSweep)
        onSweep(sweep);
}

// ---- SearchPanel ----

QList<PortInfo> Session::ports() { return listPorts(); }
// The search's messages are dropped; connect() puts its own account in Connection::problem.
void Session::memoAppend(const QString &) {}
void Session::showDutyControls() {}

} // namespace cli
