#include "cli/ResponseRun.h"

#include "cli/Output.h"
#include "cli/Session.h"
#include "cli/StopRequest.h"
#include "link/SerialIo.h"
#include "response/CurveSummary.h"
#include "response/ResponseCsv.h"
#include "response/ResponsePlan.h"
#include "response/ResponseSequencer.h"

#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace cli {

namespace {

// The pause between looks at the port while nothing waits: short beside a
// frame's 23 ms on the line and the instrument's 4 ms chunks, so a point's
// last frame is taken within a few milliseconds of its arrival.
constexpr unsigned long kIdleSleepMs = 2;
// Progress on a terminal is redrawn at most this often.
constexpr qint64 kProgressEveryMs = 200;
// The run ends when no whole frame came for this long: the instrument
// answered its search but sends nothing a decoder can read (junk, a wrong
// line speed), and every point would be "no-sweep" to no purpose. The
// slowest point's sweep comes in a small part of it.
constexpr qint64 kRunNoFrameMs = 5000;

void sayResponse(const QString &line)
{
    std::fprintf(stderr, "scopelet-cli: response: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Rows of the response CSV for these points, without the header line.
QByteArray rowsOf(const std::vector<response::ResponsePoint> &points)
{
    const std::string text = response::responseCsv(points);
    const std::size_t headerEnd = text.find('\n') + 1;
    return QByteArray(text.data() + headerEnd, qsizetype(text.size() - headerEnd));
}

QByteArray headerLine()
{
    return QByteArray(response::kCsvHeader.data(), qsizetype(response::kCsvHeader.size())) + '\n';
}

} // namespace

std::optional<response::Calibration> readCalibration(const QString &path, QString *error)
{
    const response::CsvRead read = response::readResponseCsv(path);
    std::string why = read.error;
    std::optional<response::Calibration> calibration;
    if (read.ok())
        calibration = response::Calibration::fromPoints(read.points, &why);
    if (!calibration && error)
        *error = QStringLiteral("--calibration %1: %2").arg(path, QString::fromStdString(why));
    return calibration;
}

QString progressText(std::size_t done, std::size_t total, const response::ResponsePoint *last,
                     double elapsedSeconds, double leftSeconds)
{
    QString text = QStringLiteral("point %1 of %2").arg(done).arg(total);
    if (last) {
        text += QStringLiteral(", %1 Hz: ").arg(last->setFrequencyHz);
        text += last->gainDb ? QStringLiteral("%1 dB").arg(*last->gainDb, 0, 'f', 3)
                             : QStringLiteral("not measured");
        if (last->has(response::kUpperBound))
            text += QStringLiteral(" (upper bound)");
    }
    return text + QStringLiteral("; %1 s, about %2 s left")
                      .arg(elapsedSeconds, 0, 'f', 1)
                      .arg(leftSeconds, 0, 'f', 0);
}

int runResponse(Session &session, const CliOptions &options,
                const std::optional<response::Calibration> &calibration, Output &output)
{
    response::PlanRequest request;
    request.fromHz = options.fromHz;
    request.toHz = options.toHz;
    request.pointsPerDecade = options.pointsPerDecade;
    request.sweepsPerPoint = options.sweepsPerPoint;
    request.deviceModel = session.deviceModel();
    const int top = response::maxFrequencyHz(request.deviceModel);
    if (options.toHz > top)
        sayResponse(QStringLiteral("this instrument's fastest sample rate reaches %1 Hz: the run ends "
                           "there, not at %2 Hz")
                .arg(top)
                .arg(options.toHz));
    const response::Plan plan = response::makePlan(request);

    if (!output.write(headerLine())) {
        sayResponse(output.error());
        return kExitOutputFailed;
    }

    // Sweeps are handed to the run after the decoder's call, never from
    // inside it: a point recorded there would send the next point's command
    // while frames of the same read are still being cut out.
    std::vector<sweeps::Sweep> captured;
    QElapsedTimer clock;
    clock.start();
    qint64 lastFrameMs = 0;
    session.onSweep = [&](const sweeps::Sweep &sweep) {
        captured.push_back(sweep);
        lastFrameMs = clock.elapsed();
    };

    const auto now = [&clock] { return double(clock.nsecsElapsed()) / 1e9; };
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    qint64 progressShownMs = -kProgressEveryMs;
    std::size_t written = 0;
    int status = kExitDone;

    response::ResponseSequencer run(session);
    try {
        run.start(plan, calibration, now());
    } catch (const SerialError &error) {
        sayResponse(QString::fromUtf8(error.what()));
        run.lineLost(now());
        status = kExitPortFailed;
    }
    while (run.running()) {
        if (StopRequest::requested()) {
            run.stop(now());
            status = kExitSignalBase + StopRequest::signal();
            break;
        }
        bool lineLost = false;
        bool cameIn = false;
        try {
            cameIn = session.readFrames();
            std::vector<sweeps::Sweep> taken;
            taken.swap(captured);
            // Each in turn: one that completes a point applies the next, whose
            // own sweeps are only those published after its command.
            for (const sweeps::Sweep &sweep : taken) {
                if (!run.running())
                    break;
                run.takeSweep(sweep, now());
            }
            run.poll(now());
        } catch (const SerialError &error) {
            sayResponse(QString::fromUtf8(error.what()));
            lineLost = true;
        }
        const std::vector<response::ResponsePoint> &points = run.points();
        if (points.size() > written) {
            const std::vector<response::ResponsePoint> fresh(points.begin() + qsizetype(written),
                                                             points.end());
            written = points.size();
            if (!output.write(rowsOf(fresh))) {
                sayResponse(output.error());
                run.stop(now());
                status = kExitOutputFailed;
                break;
            }
        }
        if (lineLost || !session.portOpen()) {
            if (!lineLost)
                sayResponse(QStringLiteral("the port %1 closed: the instrument was unplugged or hung up")
                        .arg(session.portPath()));
            run.lineLost(now());
            status = kExitPortFailed;
            break;
        }
        if (clock.elapsed() - lastFrameMs >= kRunNoFrameMs) {
            sayResponse(QStringLiteral("no whole frame within %1 s: the instrument answered, but sends "
                               "nothing that reads as a sweep")
                    .arg(kRunNoFrameMs / 1000));
            run.stop(now());
            status = kExitNoFrame;
            break;
        }
        if (terminal && clock.elapsed() - progressShownMs >= kProgressEveryMs) {
            progressShownMs = clock.elapsed();
            const response::Progress p = run.progress(now());
            const QString text = progressText(p.pointsDone, p.pointsTotal,
                                              points.empty() ? nullptr : &points.back(),
                                              p.elapsedSeconds, p.estimatedLeftSeconds);
            std::fprintf(stderr, "\r\x1b[K%s", text.toLocal8Bit().constData());
            std::fflush(stderr);
        }
        if (run.running() && !cameIn)
            QThread::msleep(kIdleSleepMs);
    }
    if (terminal)
        std::fputs("\r\x1b[K", stderr);
    const response::Progress p = run.progress(now());
    sayResponse(response::durationSummary(p.pointsDone, p.pointsPlanned, p.pointsTotal, p.elapsedSeconds,
                                  p.minimumSeconds));
    // The curve of the whole plan only: part of it says nothing of the
    // passband's maximum.
    const QStringList curve = response::curveSummary(run.points());
    if (p.whole() && !curve.isEmpty())
        sayResponse(curve.join(QStringLiteral("; ")));
    return status;
}

} // namespace cli
