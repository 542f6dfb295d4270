// The time a frequency-response run takes against an instrument, beside
// the least time its plan needs on the line: the run's sequencer driven as
// fast as the line allows, on the panel's own settings command and
// decoders (cli::Session), without a window.
//
//   response_bench [FROM_HZ TO_HZ POINTS_PER_DECADE SWEEPS_PER_POINT]
//
// Finds the instrument in SCOPELET_PORT_DIR (never a port of the machine:
// it refuses to run without it), runs the plan (default 31 Hz to 20 kHz,
// 10 a decade, one sweep a point) and prints the points, the duration
// measured, the plan's least time and their ratio. Exit status 0 when the
// run completed, 1 otherwise, 3 without an instrument.

#include "cli/Session.h"
#include "link/SerialIo.h"
#include "response/ResponsePlan.h"
#include "response/ResponseSequencer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <vector>

namespace {

// How often the line is read before the run; during it, at the run's tick
// for the point's spacing, as the panel reads it (response::runTickMs).
constexpr int kReadEveryMs = 20;

class BenchHost final : public response::ResponseHost {
public:
    explicit BenchHost(cli::Session &session)
        : m_session(session)
    {
        m_session.onSweep = [this](const sweeps::Sweep &s) {
            ++m_count;
            m_waiting.push_back(s);
        };
    }

    std::uint64_t applyPoint(const response::PlannedPoint &point) override
    {
        cli::RunSettings r;
        r.timeBase = static_cast<TimeBase>(point.timeBase);
        r.frequency = point.frequencyHz;
        r.duty = point.dutyPercent;
        r.edge = point.triggerEdge;
        m_session.start(r); // level 110: no trigger
        m_session.tick();   // sends the command now
        m_tickMs = response::runTickMs(point.samplePeriodSeconds);
        return m_count;
    }
    void restore() override
    {
        m_session.start(cli::RunSettings{});
        m_session.tick();
    }

    int tickMs() const { return m_tickMs; }
    // The sweeps captured by the last tick, handed over outside it.
    std::vector<sweeps::Sweep> take()
    {
        std::vector<sweeps::Sweep> out;
        out.swap(m_waiting);
        return out;
    }

private:
    cli::Session &m_session;
    std::uint64_t m_count = 0;
    int m_tickMs = kReadEveryMs;
    std::vector<sweeps::Sweep> m_waiting;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("SCOPELET_PORT_DIR")) {
        std::fprintf(stderr, "response_bench: set SCOPELET_PORT_DIR to the virtual instrument's "
                             "port directory\n");
        return 2;
    }
    response::PlanRequest request;
    request.sweepsPerPoint = 1;
    if (argc == 5) {
        request.fromHz = std::atoi(argv[1]);
        request.toHz = std::atoi(argv[2]);
        request.pointsPerDecade = std::atoi(argv[3]);
        request.sweepsPerPoint = std::atoi(argv[4]);
    }
    try {
        cli::Session session;
        const cli::Connection c = session.connect(QString());
        if (!c.found) {
            std::fprintf(stderr, "response_bench: no instrument: %s\n", qPrintable(c.problem));
            return 3;
        }
        request.deviceModel = session.deviceModel();
        const response::Plan plan = response::makePlan(request);
        BenchHost host(session);
        response::ResponseSequencer run(host);
        // The panel's start first, its first command sent and a sweep of it
        // seen, so that the run begins on a line in its steady state.
        session.start(cli::RunSettings{});
        QElapsedTimer clock;
        clock.start();
        while (host.take().empty() && clock.elapsed() < 10000) {
            session.tick();
            QThread::msleep(kReadEveryMs);
        }
        const auto now = [&] { return clock.nsecsElapsed() / 1e9; };
        run.start(plan, std::nullopt, now());
        while (run.running()) {
            session.tick();
            for (const sweeps::Sweep &s : host.take()) {
                run.takeSweep(s, now());
            }
            run.poll(now());
            QThread::msleep(static_cast<unsigned long>(host.tickMs()));
        }
        const response::Progress p = run.progress(now());
        for (const response::ResponsePoint &pt : run.points()) {
            std::printf("%7d Hz  %8.2f dB  %s\n", pt.setFrequencyHz, pt.gainDb.value_or(0.0),
                        response::flagWords(pt.flags).c_str());
        }
        std::printf("model %d, %zu points of %zu, %d a decade, %d sweep(s) a point, %d sweeps "
                    "passed over\n",
                    request.deviceModel, p.pointsDone, p.pointsTotal, request.pointsPerDecade,
                    plan.sweepsPerPoint, run.sweepsPassedOver());
        std::printf("measured %.3f s, least %.3f s, ratio %.3f (target <= 1.2)\n",
                    p.elapsedSeconds, p.minimumSeconds, p.elapsedSeconds / p.minimumSeconds);
        session.finish();
        return run.end() == response::RunEnd::Completed ? 0 : 1;
    } catch (const SerialError &e) {
        std::fprintf(stderr, "response_bench: %s\n", e.what());
        return 1;
    }
}
