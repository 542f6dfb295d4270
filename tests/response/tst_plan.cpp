// The plan of a frequency-response run: the time base of each point, the
// frequencies, the settings every point applies, and the least time of a
// point worked out by hand.

#include "rules/TimeBaseTable.h"
#include "control/RunStop.h"
#include "response/ResponsePlan.h"
#include "response/ToneFit.h"

#include <QTest>

#include <cmath>

using namespace response;

namespace {

constexpr double kByteSeconds = 10.0 / 230400; // one byte on the line, 8N1
constexpr double kFrameSeconds = 529 * kByteSeconds;

} // namespace

class TestPlan : public QObject {
    Q_OBJECT

private slots:
    void timeBase_data();
    void timeBase();
    void highestFrequency_data();
    void highestFrequency();
    void defaultPlan();
    void everyPointKeepsAcquisitionRunning();
    void folding_data();
    void folding();
    void requestIsClamped_data();
    void requestIsClamped();
    void frequencyClearOfItsAliases();
    void commandCost_data();
    void commandCost();
    void leastTimeOfOnePoint_data();
    void leastTimeOfOnePoint();
    void frameInFlightAtTheTimeBaseBefore();
    void runTickHoldsAFrameAndBeatsTheTimeBase_data();
    void runTickHoldsAFrameAndBeatsTheTimeBase();
};

// The fastest capture that holds three periods: (row, code, spacing).
void TestPlan::timeBase_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<int>("row");
    QTest::addColumn<char>("code");
    QTest::addColumn<double>("spacingUs");

    // Model 3: 20, 40, 80, 200, 400 µs. Three periods of 31 Hz need a sweep
    // of 96.8 ms: 200 µs (100 ms). The three µs rows share 20 µs; the
    // slowest of them (500 µs/div) is taken.
    QTest::newRow("model 3, 31 Hz") << 3 << 31.0 << 5 << '3' << 200.0;
    QTest::newRow("model 3, 100 Hz") << 3 << 100.0 << 4 << '2' << 80.0;
    QTest::newRow("model 3, 151 Hz") << 3 << 151.0 << 3 << '1' << 40.0;
    QTest::newRow("model 3, 299 Hz") << 3 << 299.0 << 3 << '1' << 40.0;
    QTest::newRow("model 3, 301 Hz") << 3 << 301.0 << 2 << '0' << 20.0;
    QTest::newRow("model 3, 20 kHz: 0.4 of 50 kHz") << 3 << 20000.0 << 2 << '0' << 20.0;
    QTest::newRow("model 2, 1 kHz") << 2 << 1000.0 << 2 << '0' << 20.0;
    // Below model 2: 40, 80, 200, 400 µs; 40 µs serves rows 0 to 3 (code 0).
    QTest::newRow("model 0, 31 Hz") << 0 << 31.0 << 5 << '2' << 200.0;
    QTest::newRow("model 0, 1 kHz") << 0 << 1000.0 << 3 << '0' << 40.0;
    QTest::newRow("model 0, 10 kHz") << 0 << 10000.0 << 3 << '0' << 40.0;
    QTest::newRow("model 0, 100 Hz") << 0 << 100.0 << 4 << '1' << 80.0;
}

void TestPlan::timeBase()
{
    QFETCH(int, model);
    QFETCH(double, frequency);
    QFETCH(int, row);
    QFETCH(char, code);
    QFETCH(double, spacingUs);
    const TimeBaseChoice choice = chooseTimeBase(frequency, model);
    QCOMPARE(choice.timeBase, row);
    QCOMPARE(choice.timeBaseCode, code);
    QCOMPARE(choice.samplePeriodSeconds * 1e6, spacingUs);
}

void TestPlan::highestFrequency_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("highest");
    QTest::newRow("model 3") << 3 << 20000;
    QTest::newRow("model 2") << 2 << 20000;
    QTest::newRow("no model") << 0 << 10000;
}

void TestPlan::highestFrequency()
{
    QFETCH(int, model);
    QFETCH(int, highest);
    QCOMPARE(maxFrequencyHz(model), highest);
}

// 31 Hz to 20 kHz at ten points a decade: 2.81 decades, 29 points from one
// end to the other, each about a tenth of a decade above the last.
void TestPlan::defaultPlan()
{
    const Plan plan = makePlan({31, 20000, 10, 2, 3});
    QCOMPARE(plan.points.size(), std::size_t(29));
    QCOMPARE(plan.points.front().frequencyHz, 31);
    QVERIFY(std::abs(plan.points.back().frequencyHz - 20000) <= 20000 * kMaxNudge);
    for (std::size_t i = 1; i < plan.points.size(); ++i) {
        const double step = std::log10(double(plan.points[i].frequencyHz) / plan.points[i - 1].frequencyHz);
        QVERIFY2(step > 0.08 && step < 0.12, qPrintable(QString::number(plan.points[i].frequencyHz)));
    }
    for (const PlannedPoint &p : plan.points) {
        QVERIFY(p.periodsPerSweep >= kMinPeriods);
        QVERIFY(p.frequencyHz <= kMaxFractionOfRate / p.samplePeriodSeconds);
        QCOMPARE(p.fewSamples, p.samplesPerPeriod < 4);
    }
    QVERIFY(plan.points.back().fewSamples);
    QVERIFY(!plan.points.front().fewSamples);
}

// No point's settings ever hold acquisition, on either range and any
// model: the panel's start takes the point's level as above the range (no
// trigger armed), and the level lies above all the input reads (10 V), so
// the instrument never sends a trigger to hold on. Points added to locate
// a curve are made the same way.
void TestPlan::everyPointKeepsAcquisitionRunning()
{
    for (const int model : {0, 2, 3}) {
        Plan plan = makePlan({31, 20000, 10, 2, model});
        plan.points.push_back(extraPoint(plan, 1811));
        for (const PlannedPoint &p : plan.points) {
            for (const int range : {5, 10}) {
                QCOMPARE(acqModeOnStart(p.triggerLevel, range), '%');
                QCOMPARE(acqModeOnStart(p.triggerLevel, range), acqModeOnStart(110, range));
            }
            QVERIFY(p.triggerLevel * 0.1 > 255 * kSampleStepVolts);
            QCOMPARE(p.dutyPercent, 50);
        }
    }
}

// An alias folds into 0 .. half the rate: below it as it is, above it
// mirrored about it, past the rate from the nearest multiple.
void TestPlan::folding_data()
{
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("alias");
    QTest::newRow("below half the rate") << 1000.0 << 1000.0;
    QTest::newRow("at half the rate") << 25000.0 << 25000.0;
    QTest::newRow("mirrored about half the rate") << 30000.0 << 20000.0;
    QTest::newRow("just below the rate") << 49000.0 << 1000.0;
    QTest::newRow("just above the rate") << 51000.0 << 1000.0;
    QTest::newRow("past the rate, mirrored") << 80000.0 << 20000.0;
}

void TestPlan::folding()
{
    QFETCH(double, frequency);
    QFETCH(double, alias);
    QCOMPARE(foldedFrequency(frequency, 50000), alias);
}

void TestPlan::requestIsClamped_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("perDecade");
    QTest::addColumn<int>("sweeps");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("sweepsUsed");

    QTest::newRow("below 31 Hz") << 3 << 5 << 310 << 1 << 2 << 31 << 2 << 2;
    QTest::newRow("ends swapped") << 3 << 310 << 31 << 1 << 2 << 31 << 2 << 2;
    QTest::newRow("no points a decade, no sweeps") << 3 << 31 << 310 << 0 << 0 << 31 << 2 << 1;
    QTest::newRow("one frequency") << 3 << 1000 << 1000 << 10 << 70 << 1000 << 1 << 64;
    QTest::newRow("above the fastest rate allows") << 0 << 9000 << 50000 << 100 << 1 << 9000 << 6 << 1;
}

void TestPlan::requestIsClamped()
{
    QFETCH(int, model);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, perDecade);
    QFETCH(int, sweeps);
    QFETCH(int, first);
    QFETCH(int, points);
    QFETCH(int, sweepsUsed);
    const Plan plan = makePlan({from, to, perDecade, sweeps, model});
    // The first frequency, or one at most 2 % from it that its harmonics'
    // aliases leave clearer.
    QVERIFY2(std::abs(plan.points.front().frequencyHz - first) <= std::max(1.0, kMaxNudge * first),
             qPrintable(QString::number(plan.points.front().frequencyHz)));
    QCOMPARE(int(plan.points.size()), points);
    QCOMPARE(plan.sweepsPerPoint, sweepsUsed);
    QVERIFY(plan.points.back().frequencyHz <= maxFrequencyHz(model));
}

// 6250 Hz at 20 µs is eight samples a period: its seventh harmonic folds
// exactly onto it. The plan moves the point a little, and a fit there finds
// nothing on the fundamental.
void TestPlan::frequencyClearOfItsAliases()
{
    const Plan plan = makePlan({6250, 6250, 10, 2, 3});
    QCOMPARE(plan.points.size(), std::size_t(1));
    const PlannedPoint &p = plan.points.front();
    QVERIFY(p.frequencyHz != 6250);
    QVERIFY(std::abs(p.frequencyHz - 6250) <= 6250 * kMaxNudge);
    std::vector<double> sweep(sweeps::kSamples);
    for (int i = 0; i < sweeps::kSamples; ++i)
        sweep[i] = std::fmod(i * p.samplePeriodSeconds * p.frequencyHz, 1.0) < 0.5 ? 4.8 : 0.2;
    const PointMeasurement m = measureSamples(std::vector<std::vector<double>>{sweep}, p.samplePeriodSeconds,
                                              p.frequencyHz);
    QVERIFY(m.valid);
    QVERIFY(!m.aliasOnFundamental);
}

// The settings command on the wire, per model: bytes and pauses.
void TestPlan::commandCost_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("pauseMs");
    QTest::newRow("model 2: once, byte by byte") << 2 << 8 << 0;
    QTest::newRow("model 3: '%', pause, twice") << 3 << 17 << 100;
    QTest::newRow("no model: twice") << 0 << 16 << 50;
}

void TestPlan::commandCost()
{
    QFETCH(int, model);
    QFETCH(int, bytes);
    QFETCH(int, pauseMs);
    const CommandCost cost = settingsCommandCost(model);
    QCOMPARE(cost.bytes, bytes);
    QCOMPARE(cost.pauseMs, pauseMs);
}

// One point at 1 kHz (20 µs, a 10 ms sweep), two sweeps averaged: the
// command, the frame in flight (the first point's own time base), and two
// sweeps, each a 10 ms capture and 529 bytes on the line.
void TestPlan::leastTimeOfOnePoint_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<double>("seconds");
    const double frame = 0.010 + kFrameSeconds; // 32.96 ms
    QTest::newRow("model 3") << 3 << (17 * kByteSeconds + 0.100) + frame + 2 * frame;
    QTest::newRow("model 2") << 2 << (8 * kByteSeconds) + frame + 2 * frame;
}

void TestPlan::leastTimeOfOnePoint()
{
    QFETCH(int, model);
    QFETCH(double, seconds);
    const Plan plan = makePlan({1000, 1000, 10, 2, model});
    QCOMPARE(plan.points.size(), std::size_t(1));
    QVERIFY(std::abs(plan.minimumSeconds() - seconds) < 1e-9);
    QVERIFY(std::abs(plan.points[0].minimum.sweeps - 2 * (0.010 + kFrameSeconds)) < 1e-9);
}

// 100 Hz (80 µs, 40 ms sweeps) then 1 kHz (20 µs): the frame in flight when
// the second command arrives was captured at 80 µs.
void TestPlan::frameInFlightAtTheTimeBaseBefore()
{
    const Plan plan = makePlan({100, 1000, 1, 1, 2});
    QCOMPARE(plan.points.size(), std::size_t(2));
    QVERIFY(std::abs(plan.points[0].frequencyHz - 100) <= 2);
    QVERIFY(std::abs(plan.points[1].frequencyHz - 1000) <= 20);
    QVERIFY(std::abs(plan.points[1].minimum.inFlight - (0.040 + kFrameSeconds)) < 1e-12);
    QVERIFY(std::abs(plan.points[1].minimum.sweeps - (0.010 + kFrameSeconds)) < 1e-12);
    const double expected = 2 * 8 * kByteSeconds + (0.040 + kFrameSeconds) * 3 + (0.010 + kFrameSeconds);
    QVERIFY(std::abs(plan.minimumSeconds() - expected) < 1e-9);
}

// Every point of a whole plan: the run's tick is at least one sweep's
// capture and transfer (a read holds a frame's time of the line, so no frame
// spreads over three reads), no more than the margin above it (or the
// floor), and never slower than the tick of the point's own time base.
void TestPlan::runTickHoldsAFrameAndBeatsTheTimeBase_data()
{
    QTest::addColumn<int>("model");
    QTest::newRow("model 3") << 3;
    QTest::newRow("model 2") << 2;
    QTest::newRow("no model") << 0;
}

void TestPlan::runTickHoldsAFrameAndBeatsTheTimeBase()
{
    QFETCH(int, model);
    const Plan plan = makePlan({kMinFrequencyHz, 20000, 20, 1, model});
    QVERIFY(plan.points.size() > 40);
    for (const PlannedPoint &p : plan.points) {
        const int tick = runTickMs(p.samplePeriodSeconds);
        const double sweepMs = sweepSeconds(p.samplePeriodSeconds) * 1000;
        const QByteArray where = QByteArray::number(p.frequencyHz) + " Hz: "
            + QByteArray::number(tick) + " ms";
        QVERIFY2(tick >= sweepMs && tick >= kFrameSeconds * 1000, where.constData());
        QVERIFY2(tick <= std::max<double>(kMinRunTickMs, kRunTickMargin * sweepMs + 1),
                 where.constData());
        QVERIFY2(tick <= timeBaseRow(static_cast<TimeBase>(p.timeBase), model).timerMs,
                 where.constData());
    }
    // The floor holds where a sweep is shorter than it.
    QCOMPARE(runTickMs(1e-7), kMinRunTickMs);
}

QTEST_APPLESS_MAIN(TestPlan)
#include "tst_plan.moc"
