// The run of a plan against a fake panel and a fake clock: the sweeps that
// count for a point and those passed over, averaging, the end (completed,
// stopped, line lost) restoring the panel, points that time out, and the
// progress estimate.

#include "SquareThroughCircuit.h"
#include "tests/common/SettingsAt.h"
#include "rules/TimeBaseTable.h"
#include "response/ResponseCurve.h"
#include "response/ResponseSequencer.h"

#include <QTest>

#include <cmath>
#include <functional>

using namespace response;
using bench::Circuit;

namespace {

constexpr int kModel = 3;

// The panel as the sequencer sees it, with the sweep feed's count, and the
// instrument behind it: every sweep is the board's square wave through a
// circuit, captured with the settings of the point last applied.
class FakePanel final : public ResponseHost {
public:
    explicit FakePanel(Circuit circuit)
        : m_circuit(circuit)
    {
    }

    std::uint64_t published = 0;
    std::uint64_t publishedAtApply = 0; // what the last applyPoint returned
    std::vector<PlannedPoint> applied;
    int restores = 0;
    std::vector<ResponsePoint> recorded;
    std::optional<RunEnd> ended;
    std::function<void()> onApply;
    std::function<void()> onRecorded;

    std::uint64_t applyPoint(const PlannedPoint &point) override
    {
        applied.push_back(point);
        publishedAtApply = published;
        if (onApply)
            onApply();
        return published;
    }
    void restore() override { ++restores; }
    void pointRecorded(std::size_t index, const ResponsePoint &point) override
    {
        QCOMPARE(index, recorded.size());
        recorded.push_back(point);
        if (onRecorded)
            onRecorded();
    }
    void finished(RunEnd end) override
    {
        QCOMPARE(restores, 1); // restored first
        ended = end;
    }

    // Forgets the last run's calls.
    void newRun()
    {
        applied.clear();
        restores = 0;
        recorded.clear();
        ended.reset();
    }

    // The settings a sweep carries when captured at that point.
    static sweeps::CaptureSettings settingsOf(const PlannedPoint &p)
    {
        return settingsAt(static_cast<TimeBase>(p.timeBase), kModel, p.frequencyHz, p.dutyPercent,
                          p.triggerLevel, p.triggerEdge);
    }

    // The next sweep published, captured with `settings`.
    sweeps::Sweep capture(const sweeps::CaptureSettings &settings)
    {
        const bench::SquareThroughCircuit wave(m_circuit, settings.genFrequency > 0 ? settings.genFrequency : 1000);
        const auto codes = bench::sampleCodes(wave, settings.samplePeriodSeconds(), 0.001 * published, m_random);
        return bench::sweepOf(codes, settings, ++published);
    }
    sweeps::Sweep captureAtLastPoint() { return capture(settingsOf(applied.back())); }

private:
    Circuit m_circuit;
    std::mt19937 m_random{42};
};

Plan smallPlan(int sweeps = 2) { return makePlan({100, 10000, 2, sweeps, kModel}); }

// Feeds sweeps of each point applied until the run ends; the clock moves on
// by each sweep's least time.
void runToTheEnd(ResponseSequencer &run, FakePanel &panel, double &now)
{
    for (int guard = 0; run.running() && guard < 1000; ++guard) {
        now += sweepSeconds(panel.applied.back().samplePeriodSeconds);
        run.takeSweep(panel.captureAtLastPoint(), now);
    }
}

double lowPassDb(double f) { return -10 * std::log10(1 + (f / 1000) * (f / 1000)); }

} // namespace

class TestSequencer : public QObject {
    Q_OBJECT

private slots:
    void runsThePlan();
    void calibratedRun();
    void sweepsPassedOver_data();
    void sweepsPassedOver();
    void averagesThePlansSweeps();
    void stopRestoresThePanel();
    void lineLostKeepsThePoints();
    void pointShortOfSweeps_data();
    void pointShortOfSweeps();
    void reentrantHost();
    void progress();
    void startRefused();
};

// Every point applied in order, measured from its own sweeps, recorded; the
// panel restored once at the end.
void TestSequencer::runsThePlan()
{
    FakePanel panel({Circuit::LowPass, 1000, 0, 0});
    ResponseSequencer run(panel);
    const Plan plan = smallPlan();
    double now = 0;
    QVERIFY(run.start(plan, std::nullopt, now));
    runToTheEnd(run, panel, now);
    QCOMPARE(run.end(), std::optional<RunEnd>(RunEnd::Completed));
    QCOMPARE(panel.ended, std::optional<RunEnd>(RunEnd::Completed));
    QCOMPARE(panel.restores, 1);
    // The plan's points, then those that locate the corner its coarse grid
    // (two a decade) leaves between 1 and 3.2 kHz.
    QVERIFY(panel.applied.size() > plan.points.size());
    QVERIFY(panel.applied.size() <= plan.points.size() + kMaxRefinementPoints);
    QCOMPARE(run.points().size(), panel.applied.size());
    QCOMPARE(run.plan().points.size(), panel.applied.size());
    for (std::size_t i = 0; i < run.points().size(); ++i) {
        const ResponsePoint &p = run.points()[i];
        QCOMPARE(p.setFrequencyHz, panel.applied[i].frequencyHz);
        if (i < plan.points.size())
            QCOMPARE(p.setFrequencyHz, plan.points[i].frequencyHz);
        else
            QVERIFY(p.setFrequencyHz > 300 && p.setFrequencyHz < 3200);
        QVERIFY(p.has(kUncalibrated));
        QVERIFY(!p.has(kUpperBound));
        QVERIFY2(std::abs(*p.gainDb - lowPassDb(p.setFrequencyHz)) < 0.2,
                 qPrintable(QStringLiteral("%1 Hz: %2 dB").arg(p.setFrequencyHz).arg(*p.gainDb)));
    }
    QCOMPARE(run.sweepsPassedOver(), 0);
    const std::vector<Corner> cs = corners(run.points());
    QCOMPARE(cs.size(), std::size_t(1));
    QVERIFY(cs[0].located);
    // 1010 Hz is 3 dB below the gain at 100 Hz (−0.04 dB), the largest measured.
    QVERIFY2(std::abs(cs[0].frequencyHz / 1010 - 1) < 0.01, qPrintable(QString::number(cs[0].frequencyHz)));
}

// A through run kept as the calibration; the low-pass measured against it.
void TestSequencer::calibratedRun()
{
    FakePanel throughPanel({});
    ResponseSequencer calibrate(throughPanel);
    double now = 0;
    QVERIFY(calibrate.start(smallPlan(), std::nullopt, now));
    runToTheEnd(calibrate, throughPanel, now);
    const std::optional<Calibration> calibration = Calibration::fromPoints(calibrate.points());
    QVERIFY(calibration);

    FakePanel panel({Circuit::LowPass, 1000, 0, 0});
    ResponseSequencer run(panel);
    QVERIFY(run.start(smallPlan(), calibration, now));
    runToTheEnd(run, panel, now);
    QVERIFY(run.points().size() >= smallPlan().points.size());
    for (const ResponsePoint &p : run.points()) {
        QVERIFY(!p.has(kUncalibrated));
        QVERIFY(std::abs(*p.gainDb - lowPassDb(p.setFrequencyHz)) < *p.uncertaintyDb + 0.05);
    }
}

// A sweep that is not the point's own is passed over, and the point is
// measured from its own sweeps alone: with the stray one counted it would
// be recorded a sweep early.
void TestSequencer::sweepsPassedOver_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("published before the command") << "before";
    QTest::newRow("the last published at the command") << "at";
    QTest::newRow("the point before's frequency") << "frequency";
    QTest::newRow("another time-base code") << "code";
    QTest::newRow("another spacing") << "spacing";
    QTest::newRow("another duty") << "duty";
    QTest::newRow("a level that triggers") << "level";
}

void TestSequencer::sweepsPassedOver()
{
    QFETCH(QString, kind);
    FakePanel panel({Circuit::LowPass, 1000, 0, 0});
    ResponseSequencer run(panel);
    const Plan plan = smallPlan(2);
    double now = 0;
    QVERIFY(run.start(plan, std::nullopt, now));
    runToTheEnd(run, panel, now); // a first run, so that sweeps have numbers
    panel.newRun();
    QVERIFY(run.start(plan, std::nullopt, now));
    run.takeSweep(panel.captureAtLastPoint(), now); // the first point's first sweep
    QVERIFY(run.points().empty());

    sweeps::CaptureSettings settings = FakePanel::settingsOf(panel.applied.back());
    sweeps::Sweep stray;
    if (kind == "before" || kind == "at") {
        // Captured with the right settings, but published before the
        // command or as it went out (the instrument was already at them
        // from the last run).
        stray = panel.captureAtLastPoint();
        stray.number = kind == "before" ? 1 : panel.publishedAtApply;
    } else {
        if (kind == "frequency")
            settings.genFrequency = plan.points[1].frequencyHz;
        else if (kind == "code")
            settings.timeBaseCode = '4';
        else if (kind == "spacing")
            settings.timeScale *= 2;
        else if (kind == "duty")
            settings.genDuty = 30;
        else if (kind == "level")
            settings.triggerLevel = 25;
        stray = panel.capture(settings);
    }
    run.takeSweep(stray, now);
    QVERIFY(run.points().empty());
    QCOMPARE(run.sweepsPassedOver(), 1);
    run.takeSweep(panel.captureAtLastPoint(), now);
    QCOMPARE(run.points().size(), std::size_t(1));
    QVERIFY(std::abs(*run.points()[0].gainDb - lowPassDb(plan.points[0].frequencyHz)) < 0.2);
}

void TestSequencer::averagesThePlansSweeps()
{
    FakePanel panel({});
    ResponseSequencer run(panel);
    QVERIFY(run.start(smallPlan(3), std::nullopt, 0));
    run.takeSweep(panel.captureAtLastPoint(), 0.1);
    run.takeSweep(panel.captureAtLastPoint(), 0.2);
    QVERIFY(run.points().empty());
    QCOMPARE(panel.applied.size(), std::size_t(1));
    run.takeSweep(panel.captureAtLastPoint(), 0.3);
    QCOMPARE(run.points().size(), std::size_t(1));
    QCOMPARE(panel.applied.size(), std::size_t(2));
    QVERIFY(std::abs(*run.points()[0].gainDb) < 0.1);
}

// Stop mid-run: the panel's settings back, the points measured kept, the
// point under way dropped, nothing applied or recorded after.
void TestSequencer::stopRestoresThePanel()
{
    FakePanel panel({});
    ResponseSequencer run(panel);
    QVERIFY(run.start(smallPlan(2), std::nullopt, 0));
    for (int i = 0; i < 3; ++i)
        run.takeSweep(panel.captureAtLastPoint(), 0.1 * i);
    QCOMPARE(run.points().size(), std::size_t(1));
    run.stop(1.0);
    QVERIFY(!run.running());
    QCOMPARE(panel.restores, 1);
    QCOMPARE(panel.ended, std::optional<RunEnd>(RunEnd::Stopped));
    run.takeSweep(panel.captureAtLastPoint(), 1.1);
    run.poll(1000);
    run.stop(1001);
    QCOMPARE(panel.restores, 1);
    QCOMPARE(panel.applied.size(), std::size_t(2));
    QCOMPARE(run.points().size(), std::size_t(1));
    QCOMPARE(panel.recorded.size(), std::size_t(1));
    QCOMPARE(run.progress(5000).elapsedSeconds, 1.0);
}

void TestSequencer::lineLostKeepsThePoints()
{
    FakePanel panel({});
    ResponseSequencer run(panel);
    QVERIFY(run.start(smallPlan(1), std::nullopt, 0));
    run.takeSweep(panel.captureAtLastPoint(), 0.1);
    run.takeSweep(panel.captureAtLastPoint(), 0.2);
    run.lineLost(0.3);
    QCOMPARE(run.end(), std::optional<RunEnd>(RunEnd::LineLost));
    QCOMPARE(panel.ended, std::optional<RunEnd>(RunEnd::LineLost));
    QCOMPARE(panel.restores, 1);
    QCOMPARE(run.points().size(), std::size_t(2));
    QCOMPARE(run.points()[1].setFrequencyHz, smallPlan().points[1].frequencyHz);
}

// A point short of its sweeps at its deadline (four times its least time
// and two seconds), the first or a later one, is applied once more keeping
// what it has; at the next deadline it is measured from the sweeps it got
// ("fewer-sweeps"), or, with none, recorded not measured ("no-sweep"); the
// run goes on with the next point.
void TestSequencer::pointShortOfSweeps_data()
{
    QTest::addColumn<int>("point");
    QTest::addColumn<int>("sweepsGot");
    QTest::newRow("first point, no sweep") << 0 << 0;
    QTest::newRow("second point, no sweep") << 1 << 0;
    QTest::newRow("first point, one sweep of two") << 0 << 1;
    QTest::newRow("second point, one sweep of two") << 1 << 1;
}

void TestSequencer::pointShortOfSweeps()
{
    QFETCH(int, point);
    QFETCH(int, sweepsGot);
    FakePanel panel({});
    ResponseSequencer run(panel);
    const Plan plan = smallPlan(2);
    double now = 10;
    QVERIFY(run.start(plan, std::nullopt, now));
    if (point == 1) {
        run.takeSweep(panel.captureAtLastPoint(), now);
        run.takeSweep(panel.captureAtLastPoint(), now);
        QCOMPARE(run.points().size(), std::size_t(1));
    }
    const std::size_t before = panel.applied.size();
    for (int i = 0; i < sweepsGot; ++i)
        run.takeSweep(panel.captureAtLastPoint(), now);
    const double deadline = now + 4 * plan.points[point].minimum.total() + 2;
    run.poll(deadline - 1e-6);
    QCOMPARE(panel.applied.size(), before);
    run.poll(deadline);
    QCOMPARE(panel.applied.size(), before + 1);
    QCOMPARE(panel.applied.back().frequencyHz, plan.points[point].frequencyHz);
    QCOMPARE(run.points().size(), std::size_t(point));
    run.poll(2 * deadline);
    QCOMPARE(run.points().size(), std::size_t(point + 1));
    const ResponsePoint &p = run.points().back();
    if (sweepsGot == 0) {
        QCOMPARE(p.flags, unsigned(kNoSweep));
        QVERIFY(!p.gainDb);
    } else {
        QCOMPARE(p.flags, unsigned(kFewerSweeps | kUncalibrated));
        QVERIFY(p.gainDb && std::abs(*p.gainDb) < 0.2);
    }
    QCOMPARE(panel.applied.size(), before + 2);
    QCOMPARE(panel.applied.back().frequencyHz, plan.points[point + 1].frequencyHz);
    QVERIFY(run.running());
}

// The host may call back in: a sweep delivered while a point is applied
// does not count, and a stop from pointRecorded ends the run at once.
void TestSequencer::reentrantHost()
{
    FakePanel panel({});
    ResponseSequencer run(panel);
    int strays = 0;
    panel.onApply = [&] {
        if (panel.applied.size() == 2) {
            sweeps::Sweep s = panel.captureAtLastPoint();
            s.number = panel.published + 1000;
            run.takeSweep(s, 0);
            ++strays;
        }
    };
    panel.onRecorded = [&] {
        if (panel.recorded.size() == 2)
            run.stop(9);
    };
    QVERIFY(run.start(smallPlan(1), std::nullopt, 0));
    run.takeSweep(panel.captureAtLastPoint(), 1);
    QCOMPARE(strays, 1);
    QVERIFY(run.points().size() == 1);
    run.takeSweep(panel.captureAtLastPoint(), 2);
    QVERIFY(!run.running());
    QCOMPARE(run.points().size(), std::size_t(2));
    QCOMPARE(panel.applied.size(), std::size_t(2));
    QCOMPARE(panel.restores, 1);
    QCOMPARE(panel.ended, std::optional<RunEnd>(RunEnd::Stopped));
}

// Time left: the plan's least time before any point is done; after that,
// the least time left at the pace measured.
void TestSequencer::progress()
{
    FakePanel panel({});
    ResponseSequencer run(panel);
    const Plan plan = smallPlan(1);
    QVERIFY(run.start(plan, std::nullopt, 100));
    Progress p = run.progress(100);
    QCOMPARE(p.pointsDone, std::size_t(0));
    QCOMPARE(p.pointsTotal, plan.points.size());
    QVERIFY(std::abs(p.estimatedLeftSeconds - plan.minimumSeconds()) < 1e-9);
    QVERIFY(std::abs(p.minimumSeconds - plan.minimumSeconds()) < 1e-9);

    const double first = plan.points[0].minimum.total();
    run.takeSweep(panel.captureAtLastPoint(), 100 + 2 * first); // at half the least pace
    p = run.progress(100 + 2 * first);
    QCOMPARE(p.pointsDone, std::size_t(1));
    QVERIFY(std::abs(p.elapsedSeconds - 2 * first) < 1e-9);
    QVERIFY(std::abs(p.estimatedLeftSeconds - 2 * (plan.minimumSeconds() - first)) < 1e-9);
    // Time passing without a point counts down the estimate, never below 0.
    QVERIFY(std::abs(run.progress(100 + 2 * first + 0.5).estimatedLeftSeconds - (p.estimatedLeftSeconds - 0.5)) < 1e-9);
    QCOMPARE(run.progress(1e6).estimatedLeftSeconds, 0.0);
}

void TestSequencer::startRefused()
{
    FakePanel panel({});
    ResponseSequencer run(panel);
    QVERIFY(!run.start(Plan{}, std::nullopt, 0));
    QVERIFY(!run.running());
    QVERIFY(run.start(smallPlan(1), std::nullopt, 0));
    QVERIFY(!run.start(smallPlan(1), std::nullopt, 0));
    QCOMPARE(panel.applied.size(), std::size_t(1));
    run.stop(1);
    panel.newRun();
    QVERIFY(run.start(smallPlan(1), std::nullopt, 2));
    QVERIFY(run.points().empty());
    QVERIFY(!run.end());
}

QTEST_APPLESS_MAIN(TestSequencer)
#include "tst_sequencer.moc"
