#include "cli/Commands.h"

#include "cli/MeasureText.h"
#include "cli/Output.h"
#include "cli/ResponseRun.h"
#include "cli/Session.h"
#include "cli/StopRequest.h"
#include "cli/SweepText.h"
#include "link/PortList.h"
#include "link/SerialIo.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <functional>

namespace cli {

namespace {

// How long the loop sleeps between looks at the clock, the stop request and
// the port: short beside a tick (300 ms) and a row interval (100 ms or more).
constexpr unsigned long kLoopSleepMs = 5;

void say(const QString &line)
{
    QString text = line;
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "scopelet-cli: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

int stopStatus() { return kExitSignalBase + StopRequest::signal(); }

QString closedPortText(const Session &session)
{
    return QStringLiteral("the port %1 closed: the instrument was unplugged or hung up")
        .arg(session.portPath());
}

// The end of a run that had the instrument: the window's close (the reset
// command, the port closed) unless the port itself failed.
int endRun(Session &session, int status)
{
    if (status == kExitPortFailed) {
        session.close();
        return status;
    }
    try {
        session.finish();
    } catch (const SerialError &error) {
        session.close();
        say(QStringLiteral("the reset at the end was not sent: %1").arg(QString::fromUtf8(error.what())));
        if (status == kExitDone)
            return kExitPortFailed;
    }
    return status;
}

// The end of the output, after the run's end: the rows still queued written
// (waiting for a slow reader), and the blocks dropped while it did not read
// said. A failure of the output or dropped blocks turn a clean end into
// their statuses; any other status stays.
int finishOutput(Output &output, int status, const QString &blocks)
{
    if (!output.finish() && status != kExitOutputFailed) {
        say(output.error());
        if (status == kExitDone)
            status = kExitOutputFailed;
    }
    if (output.dropped() > 0) {
        say(QStringLiteral("%1 %2 dropped: the output was not read fast enough to take them")
                .arg(output.dropped())
                .arg(blocks));
        if (status == kExitDone)
            status = kExitSweepsDropped;
    }
    return status;
}

// Finds the instrument; kExitDone when found, else the status to exit with.
int connectSession(Session &session, const CliOptions &options)
{
    Connection connection;
    try {
        connection = session.connect(options.port);
    } catch (const Interrupted &) {
        session.close();
        return stopStatus();
    } catch (const SerialError &error) {
        session.close();
        say(QString::fromUtf8(error.what()));
        return kExitPortFailed;
    }
    if (connection.found)
        return kExitDone;
    say(connection.problem);
    return connection.portFailed ? kExitPortFailed : kExitNoInstrument;
}

RunSettings runSettings(const CliOptions &options)
{
    RunSettings settings;
    settings.timeBase = options.timeBase;
    settings.voltRange = options.voltRange;
    settings.levelTenths = options.levelTenths;
    settings.edge = options.edge;
    settings.frequency = options.frequency;
    settings.duty = options.duty;
    settings.keepRunning = !options.hold;
    return settings;
}

// The acquisition: the settings command at the panel's spacing and the
// frames read as they come, until finished() says so, the time is up, a stop
// is asked for or the port fails. between() runs at every look with the time
// elapsed and returns a status to end with (having said why), or nothing to
// go on; the rows waiting for the output go out as it takes them. Returns
// the status.
int runTicks(Session &session, std::optional<double> seconds, const std::function<bool()> &finished,
             const std::function<std::optional<int>(qint64 elapsedMs)> &between, Output &output)
{
    QElapsedTimer clock;
    clock.start();
    const qint64 endMs = seconds ? static_cast<qint64>(std::llround(*seconds * 1000.0)) : -1;
    for (;;) {
        if (StopRequest::requested())
            return stopStatus();
        try {
            session.pace();
        } catch (const SerialError &error) {
            say(QString::fromUtf8(error.what()));
            return kExitPortFailed;
        }
        const qint64 now = clock.elapsed();
        if (const std::optional<int> status = between(std::min(now, endMs >= 0 ? endMs : now)))
            return *status;
        if (!output.pump()) {
            say(output.error());
            return kExitOutputFailed;
        }
        if (finished())
            return kExitDone;
        if (!session.portOpen()) {
            say(closedPortText(session));
            return kExitPortFailed;
        }
        if (endMs >= 0 && now >= endMs)
            return kExitDone;
        QThread::msleep(kLoopSleepMs);
    }
}

// The output failed: said, and its status.
std::optional<int> outputFailed(const Output &output)
{
    say(output.error());
    return kExitOutputFailed;
}

int runPorts(const CliOptions &options)
{
    if (!options.port.isEmpty())
        setGivenPort(options.port);
    if (const QString problem = portDirectoryProblem(); !problem.isEmpty()) {
        say(problem);
        return kExitNoInstrument;
    }
    Output output;
    Session session;
    bool answered = false;
    const QList<PortInfo> ports = listPorts();
    for (const PortInfo &port : ports) {
        if (StopRequest::requested())
            return stopStatus();
        QString line = port.name + QLatin1Char('\t') + port.devicePath + QLatin1Char('\t')
            + port.description;
        if (options.probe) {
            PortAttempt attempt;
            try {
                attempt = session.probe(port);
            } catch (const Interrupted &) {
                session.close();
                return stopStatus();
            }
            switch (attempt.result) {
            case PortAttempt::Result::Answered:
                answered = true;
                line += session.deviceModel() > 0
                    ? QStringLiteral("\tmodel %1").arg(session.deviceModel())
                    : QStringLiteral("\tanswered (model unknown)");
                break;
            case PortAttempt::Result::NoAnswer:
                line += attempt.bytesCame ? QLatin1Char('\t') + noAnnouncementText()
                                          : QStringLiteral("\tno answer");
                break;
            case PortAttempt::Result::CouldNotOpen:
                line += QStringLiteral("\tcould not open: ")
                    + (attempt.reason.isEmpty() ? attempt.message : attempt.reason);
                break;
            }
        }
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (!output.write(line.toLocal8Bit() + '\n')) {
            say(output.error());
            return kExitOutputFailed;
        }
    }
    int status = kExitDone;
    if (options.probe && !answered) {
        say(ports.isEmpty() ? noPortsText() : QStringLiteral("no instrument answered on any port"));
        status = kExitNoInstrument;
    }
    return finishOutput(output, status, QStringLiteral("lines"));
}

// What a capture waits for before it gives up: a whole frame (the line
// carries several a second at every time base), and with a trigger level and
// no --seconds, a triggered sweep.
constexpr qint64 kNoFrameMs = 5000;
constexpr qint64 kNoTriggerMs = 10000;

QString secondsText(qint64 ms) { return QString::number(ms / 1000.0, 'g', 4); }

int runCapture(Session &session, const CliOptions &options, Output &output)
{
    const bool csv = options.format == Format::Csv;
    if (csv && !output.write(captureCsvHeader())) {
        say(output.error());
        return kExitOutputFailed;
    }
    // With a trigger level only triggered sweeps are taken.
    const bool triggeredOnly = options.levelTenths.has_value();
    const int wanted = options.seconds ? -1 : options.count;
    int taken = 0;
    bool failed = false;
    qint64 nowMs = 0;
    qint64 lastTakenMs = 0;
    session.onSweep = [&](const sweeps::Sweep &sweep) {
        if (failed || (wanted >= 0 && taken >= wanted) || (triggeredOnly && !sweep.trigger))
            return;
        ++taken;
        lastTakenMs = nowMs;
        const QByteArray text = csv ? captureCsvRows(sweep, sweep.number)
                                    : captureJsonLine(sweep, sweep.number,
                                                      QDateTime::currentDateTime());
        failed = !output.write(text);
    };
    std::uint64_t frames = 0;
    qint64 lastFrameMs = 0;
    const auto noFrame = [](qint64 ms) {
        say(QStringLiteral("no whole frame within %1 s").arg(secondsText(ms)));
        return kExitNoFrame;
    };
    const auto noTrigger = [](qint64 ms) {
        say(QStringLiteral("no sweep triggered within %1 s").arg(secondsText(ms)));
        return kExitNoTrigger;
    };
    const auto between = [&](qint64 elapsedMs) -> std::optional<int> {
        nowMs = elapsedMs;
        if (failed)
            return outputFailed(output);
        if (session.wholeFrames() != frames) {
            frames = session.wholeFrames();
            lastFrameMs = elapsedMs;
        }
        // A held sweep stops the reading on purpose.
        if (!session.held() && elapsedMs - lastFrameMs >= kNoFrameMs)
            return noFrame(kNoFrameMs);
        if (triggeredOnly && !options.seconds && elapsedMs - lastTakenMs >= kNoTriggerMs)
            return noTrigger(kNoTriggerMs);
        return std::nullopt;
    };
    const int status = runTicks(
        session, options.seconds, [&] { return wanted >= 0 && taken >= wanted; }, between, output);
    if (session.rearms() > 0)
        say(QStringLiteral("%1 re-arms after the line fell silent after a triggered sweep")
                .arg(session.rearms()));
    if (status != kExitDone || taken > 0 || !options.seconds)
        return status;
    const auto seconds = static_cast<qint64>(std::llround(*options.seconds * 1000.0));
    if (frames == 0)
        return noFrame(seconds);
    return triggeredOnly ? noTrigger(seconds) : status;
}

int runMeasure(Session &session, const CliOptions &options, Output &output)
{
    const bool csv = options.format == Format::Csv;
    const auto text = [csv](const MeasureRow &row) {
        return csv ? measureCsvRow(row) : measureJsonLine(row);
    };
    if (csv && !output.write(measureCsvHeader())) {
        say(output.error());
        return kExitOutputFailed;
    }
    bool failed = false;
    std::optional<sweeps::Sweep> newest;
    std::uint64_t lastWritten = 0;
    session.onSweep = [&](const sweeps::Sweep &sweep) {
        if (failed)
            return;
        if (options.every) {
            newest = sweep;
            return;
        }
        failed = !output.write(text(measureRow(sweep, sweep.number, QDateTime::currentDateTime())));
    };
    // Row k is due k intervals after the start, whatever the rows before
    // cost, so their times do not drift.
    qint64 rowsWritten = 0;
    const auto between = [&](qint64 elapsedMs) -> std::optional<int> {
        if (failed)
            return outputFailed(output);
        if (!options.every)
            return std::nullopt;
        const double everyMs = *options.every * 1000.0;
        while (!failed && elapsedMs >= std::llround((rowsWritten + 1) * everyMs)) {
            ++rowsWritten;
            const QDateTime now = QDateTime::currentDateTime();
            MeasureRow row = newest && newest->number > lastWritten
                ? measureRow(*newest, newest->number, now)
                : noSweepRow(now, session.settingsInForce());
            if (newest)
                lastWritten = newest->number;
            failed = !output.write(text(row));
        }
        return failed ? outputFailed(output) : std::nullopt;
    };
    return runTicks(session, options.seconds, [] { return false; }, between, output);
}

int runGenerator(Session &session)
{
    try {
        // The command goes out at the first tick, as at the panel's start.
        session.tick();
    } catch (const SerialError &error) {
        say(QString::fromUtf8(error.what()));
        session.close();
        return kExitPortFailed;
    }
    // Left running: the port closes without the reset.
    session.close();
    return StopRequest::requested() ? stopStatus() : kExitDone;
}

} // namespace

int runCommand(const CliOptions &options)
{
    if (!options.portDir.isEmpty())
        qputenv("SCOPELET_PORT_DIR", QFile::encodeName(options.portDir));
    switch (options.command) {
    case Command::Ports:
        return runPorts(options);
    case Command::Response:
    case Command::Capture:
    case Command::Measure:
    case Command::Generator:
        break;
    }
    // A calibration that cannot serve is a bad command line: refused before
    // the output and the port are opened.
    std::optional<response::Calibration> calibration;
    if (options.command == Command::Response && !options.calibration.isEmpty()) {
        QString problem;
        calibration = readCalibration(options.calibration, &problem);
        if (!calibration) {
            say(QStringLiteral("response: ") + problem);
            return kExitUsage;
        }
    }
    Output output;
    if (const QString problem = output.open(options.output); !problem.isEmpty()) {
        say(problem);
        return kExitUsage;
    }
    Session session;
    if (const int status = connectSession(session, options); status != kExitDone)
        return status;
    // The file named with --output is emptied only now that the instrument
    // answered.
    if (!output.begin()) {
        say(output.error());
        session.close();
        return kExitOutputFailed;
    }
    session.start(runSettings(options));
    if (options.command == Command::Generator)
        return runGenerator(session);
    if (options.command == Command::Response)
        return finishOutput(output, endRun(session, runResponse(session, options, calibration, output)),
                            QStringLiteral("rows"));
    const bool capture = options.command == Command::Capture;
    const int status = capture ? runCapture(session, options, output) : runMeasure(session, options, output);
    return finishOutput(output, endRun(session, status),
                        capture ? QStringLiteral("sweeps") : QStringLiteral("measurement rows"));
}

} // namespace cli
