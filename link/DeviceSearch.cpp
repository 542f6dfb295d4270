#include "link/DeviceSearch.h"

#include "link/HexText.h"

#include <QSet>

namespace {

// The search gives up once the tries counter exceeds this.
constexpr int kMaxTries = 10;
// Pause of a pass that found no port.
constexpr int kEmptyListPauseMs = 100;
// Polls for the instrument's first byte, kPollPauseMs apart: about 2 s.
constexpr int kPollTests = 201;
constexpr int kPollPauseMs = 10;
// Rest after the first byte, so that the rest of the burst arrives.
constexpr int kBurstRestMs = 50;
// Reads of the drain after opening. The drain normally ends at the first or
// second read; a port that streams without pause (an instrument already
// sending frames) would never let it end.
constexpr int kMaxDrainReads = 100;

const QString kMarkerText = QStringLiteral("FF 55 F5 5F");
// The model digit's two hex digits start 12 characters after the marker text.
constexpr qsizetype kModelDigitOffset = 12;
const QString kModel2Digit = QStringLiteral("32");
const QString kModel3Digit = QStringLiteral("33");

// A port that hung up is closed by the serial layer; the search then reads
// nothing more from it instead of running into the closed-port error.
void drain(SerialIo &port)
{
    for (int read = 0; read < kMaxDrainReads && port.isOpen(); ++read) {
        if (port.readReceived().isEmpty())
            return;
    }
}

void waitForFirstByte(SerialIo &port, Waits &waits)
{
    for (int test = 1; !port.hasReceived() && test < kPollTests; ++test) {
        waits.processEvents();
        waits.sleepMs(kPollPauseMs);
    }
}

// The handshake on a port just opened: drain, about 2 s for the first byte,
// a rest for the burst, then the burst as hex text (empty if the port hung
// up meanwhile).
QString listenForAnnouncement(SerialIo &port, Waits &waits)
{
    drain(port);
    waitForFirstByte(port, waits);
    waits.sleepMs(kBurstRestMs);
    return port.isOpen() ? hexText(port.readReceived()) : QString();
}

// Looks for the announcement in the hex text of a burst; sets DeviceModel and
// shows the duty controls for a known model digit. True when the marker was
// there, whatever followed it.
bool takeAnnouncement(const QString &hex, ScopeState &state, SearchPanel &panel)
{
    const qsizetype marker = hex.indexOf(kMarkerText);
    if (marker < 0)
        return false;
    const QString digit = hex.mid(marker + kModelDigitOffset, 2);
    if (digit == kModel2Digit) {
        panel.showDutyControls();
        state.DeviceModel = 2;
    } else if (digit == kModel3Digit) {
        panel.showDutyControls();
        state.DeviceModel = 3;
    }
    return true;
}

QString attemptLine(const PortAttempt &attempt)
{
    switch (attempt.result) {
    case PortAttempt::Result::Answered:
        return attempt.name + QStringLiteral(": answered");
    case PortAttempt::Result::CouldNotOpen:
        if (attempt.reason.isEmpty())
            return attempt.name + QStringLiteral(": could not open");
        return attempt.name + QStringLiteral(": could not open: ") + attempt.reason;
    case PortAttempt::Result::NoAnswer:
        break;
    }
    if (attempt.bytesCame)
        return attempt.name + QStringLiteral(": ") + noAnnouncementText();
    return attempt.name + QStringLiteral(": no answer");
}

// Memo lines for the ports that could not be opened before the find.
void logOpenFailures(const QList<PortAttempt> &attempts, SearchPanel &panel)
{
    QList<PortAttempt> failures;
    for (const PortAttempt &attempt : attempts) {
        if (attempt.result == PortAttempt::Result::CouldNotOpen)
            failures.append(attempt);
    }
    const QStringList lines = attemptLines(failures);
    for (const QString &line : lines)
        panel.memoAppend(line);
}

} // namespace

const PortAttempt *SearchReport::firstOpenFailure() const
{
    for (const PortAttempt &attempt : attempts) {
        if (attempt.result == PortAttempt::Result::CouldNotOpen)
            return &attempt;
    }
    return nullptr;
}

QString noAnnouncementText() { return QStringLiteral("bytes came but no announcement among them"); }

QStringList attemptLines(const QList<PortAttempt> &attempts)
{
    QStringList lines;
    QSet<QString> seen;
    for (const PortAttempt &attempt : attempts) {
        const QString line = attemptLine(attempt);
        if (!seen.contains(line)) {
            seen.insert(line);
            lines.append(line);
        }
    }
    return lines;
}

SearchReport runDeviceSearch(ScopeState &state, SerialIo &port, Waits &waits, SearchPanel &panel)
{
    state.Searching = true;
    SearchReport report;
    int tries = 0;
    bool stop = false;
    bool found = false;
    for (;;) {
        // A skip lets the pass run but ends it after its first port.
        if (!state.Searching)
            stop = true;
        const QList<PortInfo> ports = panel.ports();
        if (ports.isEmpty()) {
            waits.sleepMs(kEmptyListPauseMs);
            ++tries;
        }
        for (const PortInfo &entry : ports) {
            PortAttempt attempt;
            attempt.name = entry.name;
            attempt.path = entry.devicePath;
            port.setDevice(entry.devicePath);
            try {
                // Does nothing on a port left open before the search: that
                // port is probed under this entry's name.
                port.openPort();
            } catch (const SerialError &error) {
                // A stale link or a busy port listed before the instrument
                // must not end the search: it costs its try, and the next
                // port is probed.
                ++tries;
                attempt.result = PortAttempt::Result::CouldNotOpen;
                attempt.message = QString::fromUtf8(error.what());
                attempt.reason = error.reason();
                report.attempts.append(attempt);
                if (stop || tries > kMaxTries)
                    break;
                waits.processEvents();
                continue;
            }
            const QString hex = listenForAnnouncement(port, waits);
            ++tries;
            attempt.bytesCame = !hex.isEmpty();
            if (takeAnnouncement(hex, state, panel)) {
                found = true;
                attempt.result = PortAttempt::Result::Answered;
                logOpenFailures(report.attempts, panel);
                panel.memoAppend(entry.name);
                panel.memoAppend(hex);
                stop = true;
            }
            report.attempts.append(attempt);
            if (stop || tries > kMaxTries)
                break;
            port.closePort();
            // Closing lets pending events run, as polling does.
            waits.processEvents();
        }
        if (stop || tries > kMaxTries)
            break;
    }
    if (found)
        report.outcome = SearchOutcome::Found;
    else
        report.outcome = tries > kMaxTries ? SearchOutcome::OutOfTries : SearchOutcome::Skipped;
    return report;
}

PortAttempt probePort(ScopeState &state, SerialIo &port, Waits &waits, SearchPanel &panel,
                      const PortInfo &entry)
{
    PortAttempt attempt;
    attempt.name = entry.name;
    attempt.path = entry.devicePath;
    port.setDevice(entry.devicePath);
    try {
        port.openPort();
    } catch (const SerialError &error) {
        attempt.result = PortAttempt::Result::CouldNotOpen;
        attempt.message = QString::fromUtf8(error.what());
        attempt.reason = error.reason();
        return attempt;
    }
    const QString hex = listenForAnnouncement(port, waits);
    attempt.bytesCame = !hex.isEmpty();
    if (takeAnnouncement(hex, state, panel)) {
        attempt.result = PortAttempt::Result::Answered;
        panel.memoAppend(entry.name);
        panel.memoAppend(hex);
        return attempt;
    }
    port.closePort();
    return attempt;
}
