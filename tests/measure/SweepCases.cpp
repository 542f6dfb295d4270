#include "SweepCases.h"

#include "SyntheticSweep.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// A fractional byte level in volts.
double levelVolts(double level) { return level * 10.0 / 255.0; }

constexpr sweeps::TimeUnit kMillisecondAxis = sweeps::TimeUnit::Milliseconds;

constexpr int kLow = 10;
constexpr int kHigh = 240;

// The period, in the axis unit, of frequencyHz, and the tolerances above.
// crossingError: e, the error of one crossing in spacings.
SweepExpected periodic(double frequencyHz, sweeps::TimeUnit unit, double spacing, double span,
                       double crossingError)
{
    SweepExpected e;
    e.frequencyHz = frequencyHz;
    const double period = 1.0 / (frequencyHz * sweeps::secondsPerUnit(unit));
    const double wholePeriods = std::max(1.0, std::floor(span / period) - 1.0);
    e.periodTolerance = 2.0 * crossingError * spacing / wholePeriods;
    e.dutyTolerance = 100.0 * (spacing + e.periodTolerance) / period;
    return e;
}

// A square wave between two sample levels, with noise of some steps.
struct Square {
    double frequencyHz;
    double dutyPercent;
    int low = kLow;
    int high = kHigh;
    int noise = 0;
    double phase = 0.37; // of a period, before time 0

    Signal signal() const { return squareWave(frequencyHz, dutyPercent, low, high, phase); }
};

// What a square wave on show gives. points were sampled from the wave over
// [fromSeconds, toSeconds), at most spacing apart.
SweepExpected squareExpected(const Square &w, const QList<QPointF> &points, sweeps::TimeUnit unit,
                             double fromSeconds, double toSeconds, double spacing, bool knownPeriod)
{
    const double span = points.last().x() - points.first().x();
    const double period = 1.0 / (w.frequencyHz * sweeps::secondsPerUnit(unit));
    SweepExpected e;
    if (knownPeriod) {
        e = periodic(w.frequencyHz, unit, spacing, span,
                     0.5 + double(w.noise) / (w.high - w.low));
        // Duty is given once a period spans 20 spacings.
        if (period >= 20.0 * spacing)
            e.dutyPercent = w.dutyPercent;
    }
    e.maxV = volts(w.high);
    e.minV = volts(w.low);
    e.voltTolerance = volts(w.noise) + 1e-12;
    // The points' mean is off the wave's by less than one point's share of
    // the levels' distance per period: a sample before a rising edge holds the
    // low level a little too long, one before a falling edge the high level.
    // Where some gaps are wider than the mean gap, a point stands for more.
    const double widerGaps = spacing / (span / double(points.size() - 1));
    e.meanV = levelVolts(signalMean(w.signal(), fromSeconds, toSeconds));
    e.meanTolerance =
        (volts(w.high) - volts(w.low)) * (span / period + 1.0) * widerGaps / double(points.size())
        + volts(w.noise) + 1e-9;
    return e;
}

// The wave in the window of s that an untriggered sweep shows (the last).
void addSquare(const char *name, const Square &w, const ScopeSetting &s, bool knownPeriod)
{
    const int window = s.windows - 1;
    const QList<QPointF> points = plotWindow(sampleFrame(w.signal(), s, w.noise), s, window);
    QTest::newRow(name) << points << s.unit
                        << squareExpected(w, points, s.unit, windowStartSeconds(s, window),
                                          windowStartSeconds(s, window + 1), sampleSpacing(s),
                                          knownPeriod);
}

// As above, with two periods or more on show.
void addSquare(const char *name, const Square &w, const ScopeSetting &s)
{
    const double period = 1.0 / (w.frequencyHz * unitSeconds(s));
    addSquare(name, w, s, shownSpan(s) >= 2.0 * period + sampleSpacing(s));
}

// Every square wave on show for two periods or more that the sampling can
// resolve: each phase holds a sample (1.25 spacings or more) and it is below
// half the sampling rate. Periods within 10 % of the 20 spacings that the
// duty needs are left out.
void addSquareGrid()
{
    for (const ScopeSetting &s : kScopeSettings) {
        const double spacing = sampleSpacing(s);
        for (const double frequencyHz : {31.0, 100.0, 1000.0, 5000.0, 20000.0}) {
            const double period = 1.0 / (frequencyHz * unitSeconds(s));
            const double spacings = period / spacing;
            if (shownSpan(s) < 2.0 * period + spacing || spacings <= 2.0
                || (spacings > 18.0 && spacings < 22.0))
                continue;
            for (const double duty : {10.0, 50.0, 90.0}) {
                if (std::min(duty, 100.0 - duty) / 100.0 * period < 1.25 * spacing)
                    continue;
                const QByteArray name = QByteArray(s.name) + ", square "
                    + QByteArray::number(frequencyHz) + " Hz " + QByteArray::number(duty) + " %";
                addSquare(name.constData(), Square{frequencyHz, duty}, s);
            }
        }
    }
}

// A square wave of 20 ms on show at 1 ms/div whose first rising edge comes
// at riseMs: less than two periods, and what is known depends on the edges.
void addShortSquare(const char *name, double frequencyHz, double riseMs, bool knownPeriod)
{
    const ScopeSetting &s = scopeSetting("1ms/div");
    Square w{frequencyHz, 50.0};
    w.phase = 1.0 - riseMs * 1e-3 * frequencyHz;
    const QList<QPointF> points = plotWindow(sampleFrame(w.signal(), s), s, 0);
    QTest::newRow(name) << points << kMillisecondAxis
                        << squareExpected(w, points, kMillisecondAxis, 0.0, windowStartSeconds(s, 1),
                                          sampleSpacing(s), knownPeriod);
}

void addSine(const char *name, double frequencyHz, double centre, double amplitude, int noise,
             const ScopeSetting &s)
{
    const double spacing = sampleSpacing(s);
    const double span = shownSpan(s);
    const double period = 1.0 / (frequencyHz * unitSeconds(s));
    const int window = s.windows - 1;
    const Signal signal = sineWave(frequencyHz, centre, amplitude);
    const QList<QPointF> points = plotWindow(sampleFrame(signal, s, noise), s, window);
    const double slope = amplitude * 2.0 * std::numbers::pi * spacing / period;
    SweepExpected e = periodic(frequencyHz, s.unit, spacing, span, 1.0 + noise / slope);
    // The highest sample may miss the crest by half a spacing.
    const double crestMiss = amplitude * (1.0 - std::cos(std::numbers::pi * spacing / period));
    e.maxV = levelVolts(centre + amplitude);
    e.minV = levelVolts(centre - amplitude);
    e.voltTolerance = levelVolts(0.5 + noise + crestMiss);
    // The points' mean is off the wave's by at most its rise and fall on show
    // (4 amplitudes a period) over the number of points.
    e.meanV = levelVolts(
        signalMean(signal, windowStartSeconds(s, window), windowStartSeconds(s, window + 1)));
    e.meanTolerance =
        levelVolts(4.0 * amplitude * (span / period + 1.0) / points.size() + 0.5 + noise);
    QTest::newRow(name) << points << s.unit << e;
}

void addFlat(const char *name, int byte, int noise)
{
    const ScopeSetting &s = scopeSetting("1ms/div");
    SweepExpected e;
    e.maxV = volts(byte);
    e.minV = volts(byte);
    e.voltTolerance = volts(noise) + 1e-12;
    e.meanV = volts(byte);
    e.meanTolerance = volts(noise) + 1e-12;
    QTest::newRow(name) << plotWindow(sampleFrame(flatLine(byte), s, noise), s, 0) << kMillisecondAxis << e;
}

} // namespace

void addSweepCases()
{
    addSquareGrid();

    const ScopeSetting &ms1 = scopeSetting("1ms/div");
    // Under two periods: a period needs two crossings of one direction.
    addShortSquare("1ms/div, square 31 Hz, 0.62 periods, a rise and a fall", 31, 2.0, false);
    addShortSquare("1ms/div, square 60 Hz, 1.2 periods, a rise and a fall", 60, 4.0, false);
    addShortSquare("1ms/div, square 60 Hz, 1.2 periods, two rises", 60, 1.0, true);
    addShortSquare("1ms/div, square 60 Hz, 1.2 periods, two falls", 60, 9.0, true);

    // Levels noisy by ±2 and ±20 steps: the hysteresis keeps them from crossing.
    addSquare("1ms/div, square 1 kHz 50 %, noise 2 steps", Square{1000, 50, kLow, kHigh, 2}, ms1);
    addSquare("500us/div model 3, square 1 kHz 30 %, noise 20 steps",
              Square{1000, 30, kLow, kHigh, 20}, scopeSetting("500us/div model 3"));
    addSquare("10ms/div, square 31 Hz 70 %, noise 20 steps", Square{31, 70, kLow, kHigh, 20},
              scopeSetting("10ms/div"));
    // Either side of the 0.2 V p-p under which a trace counts as flat.
    addSquare("1ms/div, square 1 kHz of 4 steps, flat", Square{1000, 50, 126, 130}, ms1, false);
    addSquare("1ms/div, square 1 kHz of 6 steps", Square{1000, 50, 125, 131}, ms1, true);
    // 0.2 to 8 V: above the top of the 5 V range, measured all the same.
    addSquare("1ms/div, square 0.2 to 8 V, above the 5 V axis", Square{1000, 50, 5, 204}, ms1);

    // A slow edge with noise crosses the mid level back and forth; only the
    // hysteresis makes one crossing of it.
    addSine("1ms/div, sine 200 Hz, 20 steps high, noise 4 steps", 200, 127.5, 20, 4, ms1);
    addSine("500us/div model 0, sine 1 kHz", 1000, 127.5, 100, 0,
            scopeSetting("500us/div model 0"));
    addSine("10ms/div, sine 31 Hz, noise 2 steps", 31, 100, 90, 2, scopeSetting("10ms/div"));

    addFlat("flat 5 V", 128, 0);
    addFlat("flat 0 V", 0, 0);
    addFlat("flat 5 V, noise 2 steps", 128, 2);
    // Too much noise to be flat, but its crossings come at random.
    addFlat("flat 5 V, noise 8 steps", 128, 8);

    {
        SweepExpected e;
        e.maxV = e.minV = e.meanV = 3.3;
        QTest::newRow("one point") << QList<QPointF>{{7.0, 3.3}} << kMillisecondAxis << e;
    }
    {
        // A part of a sweep, from 5 ms on: the points need not start at 0.
        const Square w{1000, 50};
        const int first = 125;
        const QList<QPointF> part = plotWindow(sampleFrame(w.signal(), ms1), ms1, 0).mid(first);
        const double spacingSeconds = sampleSpacing(ms1) * unitSeconds(ms1);
        QTest::newRow("1ms/div, square 1 kHz 50 %, from 5 ms on")
            << part << kMillisecondAxis
            << squareExpected(w, part, kMillisecondAxis, first * spacingSeconds,
                              kFrameSamples * spacingSeconds, sampleSpacing(ms1), true);
    }
    {
        // Every third point left out: uneven spacing, the widest gap two spacings.
        const ScopeSetting &ms5 = scopeSetting("5ms/div");
        const Square w{100, 25};
        const QList<QPointF> whole = plotWindow(sampleFrame(w.signal(), ms5), ms5, 0);
        QList<QPointF> uneven;
        for (qsizetype i = 0; i < whole.size(); ++i) {
            if (i % 3 != 2)
                uneven.append(whole[i]);
        }
        QTest::newRow("5ms/div, square 100 Hz 25 %, uneven spacing")
            << uneven << kMillisecondAxis
            << squareExpected(w, uneven, kMillisecondAxis, 0.0, windowStartSeconds(ms5, 1),
                              2.0 * sampleSpacing(ms5), true);
    }
}
