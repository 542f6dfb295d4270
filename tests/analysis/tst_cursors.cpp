// Cursor readouts: the trace's voltage between, on and outside its points,
// ΔT and 1/ΔT on microsecond and millisecond axes, and the voltage cursors;
// where the cursors go when the axes change (a time base, a range).

#include "analysis/CursorReadout.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QTest>

#include <cmath>
#include <limits>
#include <optional>

using namespace analysis;

// Lets QTest carry CursorPlaces in a data column, which holds its cells as type-erased values. The
// macro specialises a Qt template, so it stands outside every namespace and ahead of the first
// addColumn that names the type.
Q_DECLARE_METATYPE(analysis::CursorPlaces)

class TestCursors : public QObject {
    Q_OBJECT

private slots:
    // QTest calls a _data slot once to fill a table, then the slot of the same name without the
    // suffix once per row; the two are paired by name alone.
    void voltageAt_data();
    void voltageAt();
    void readCursors_data();
    void readCursors();
    void keptAcrossAxes_data();
    void keptAcrossAxes();
};

namespace {

// Serves as an input and, in the expected columns, as the mark for "no value". NaN compares
// unequal even to itself, so the tests look for it with std::isnan.
const double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr sweeps::TimeUnit kMicro = sweeps::TimeUnit::Microseconds;
constexpr sweeps::TimeUnit kMilli = sweeps::TimeUnit::Milliseconds;

// Points 0.5 apart from x = 10: 1 V, 3 V, 2 V, 2 V, 6 V.
const QList<QPointF> kTrace{{10.0, 1.0}, {10.5, 3.0}, {11.0, 2.0}, {11.5, 2.0}, {12.0, 6.0}};

// For failure messages: 17 significant digits tell any two doubles apart, so a miss just over the
// 1e-12 tolerance still shows.
QByteArray text(std::optional<double> v)
{
    return v ? QByteArray::number(*v, 'g', 17) : QByteArray("nullopt");
}

} // namespace

void TestCursors::voltageAt_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("volts"); // NaN: nullopt

    QTest::newRow("half way up") << kTrace << 10.25 << 2.0;
    // 10.625 is 0.125 / 0.5 = a quarter of the way from 3 V to 2 V: 3 - 0.25 = 2.75.
    QTest::newRow("a quarter of the way down") << kTrace << 10.625 << 2.75;
    QTest::newRow("along a level stretch") << kTrace << 11.2 << 2.0;
    QTest::newRow("on a point") << kTrace << 11.0 << 2.0;
    QTest::newRow("on the first point") << kTrace << 10.0 << 1.0;
    QTest::newRow("on the last point") << kTrace << 12.0 << 6.0;
    // Outside the points there is no value, however near the cursor is: the trace is not extended.
    QTest::newRow("just before the first point") << kTrace << 9.999 << kNan;
    QTest::newRow("after the last point") << kTrace << 12.001 << kNan;
    // 2.0 is a quarter of the way from x = 1 to x = 5, so 1 + 0.25 * 8 = 3. An index worked out
    // from a constant spacing would fail here.
    QTest::newRow("uneven spacing") << QList<QPointF>{{0, 0}, {1, 1}, {5, 9}} << 2.0 << 3.0;
    QTest::newRow("one point, on it") << QList<QPointF>{{4, 2.5}} << 4.0 << 2.5;
    QTest::newRow("one point, beside it") << QList<QPointF>{{4, 2.5}} << 4.1 << kNan;
    QTest::newRow("two points") << QList<QPointF>{{0, 0}, {2, 5}} << 0.4 << 1.0;
    QTest::newRow("no points") << QList<QPointF>{} << 0.0 << kNan;
    // The neighbours at 0 and 2 are joined across the gap: half way from 0 V to 4 V is 2 V.
    QTest::newRow("a point of NaN volts is passed over")
        << QList<QPointF>{{0, 0}, {1, kNan}, {2, 4}} << 1.0 << 2.0;
    QTest::newRow("a point at NaN time is passed over")
        << QList<QPointF>{{0, 0}, {kNan, 100}, {2, 4}} << 0.5 << 1.0;
    QTest::newRow("a cursor at NaN") << kTrace << kNan << kNan;
    QTest::newRow("a cursor at infinity")
        << kTrace << std::numeric_limits<double>::infinity() << kNan;
}

void TestCursors::voltageAt()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(double, t);
    QFETCH(double, volts);

    // The qualification is needed: inside this class the bare name finds the test slot, not the
    // function under test.
    const std::optional<double> v = analysis::voltageAt(points, t);
    if (std::isnan(volts))
        QVERIFY2(!v, text(v));
    else
        QVERIFY2(v && std::abs(*v - volts) < 1e-12, text(v));
}

// Every row reads kTrace, which ends at x = 12. The unit leaves the times and deltaT as they are
// and only scales 1/ΔT to hertz.
void TestCursors::readCursors_data()
{
    QTest::addColumn<sweeps::TimeUnit>("unit");
    QTest::addColumn<double>("timeA");
    QTest::addColumn<double>("timeB");
    QTest::addColumn<double>("voltsAtA"); // NaN: nullopt
    QTest::addColumn<double>("voltsAtB");
    QTest::addColumn<double>("deltaT");
    QTest::addColumn<double>("inverseHz"); // NaN: nullopt

    // 250 us is 2.5e-4 s, hence 4000 Hz. B at 260 is past the trace and has no voltage, yet ΔT and
    // its inverse are still given.
    QTest::newRow("250 us apart: 4 kHz")
        << kMicro << 10.0 << 260.0 << 1.0 << kNan << 250.0 << 4000.0;
    QTest::newRow("2.5 ms apart: 400 Hz") << kMilli << 10.0 << 12.5 << 1.0 << kNan << 2.5 << 400.0;
    // ΔT is B minus A, 10.25 - 12 = -1.75 ms; the inverse is taken of its size, about 571 Hz.
    QTest::newRow("B before A: negative dT, positive 1/dT")
        << kMilli << 12.0 << 10.25 << 6.0 << 2.0 << -1.75 << 1 / 1.75e-3;
    QTest::newRow("both on the trace, us")
        << kMicro << 10.25 << 11.5 << 2.0 << 2.0 << 1.25 << 800000.0;
    // A zero ΔT has no inverse: nullopt is expected, not infinity.
    QTest::newRow("dT 0") << kMicro << 11.0 << 11.0 << 2.0 << 2.0 << 0.0 << kNan;
    QTest::newRow("both outside the trace")
        << kMilli << -5.0 << 50.0 << kNan << kNan << 55.0 << 1 / 55e-3;
}

void TestCursors::readCursors()
{
    QFETCH(sweeps::TimeUnit, unit);
    QFETCH(double, timeA);
    QFETCH(double, timeB);
    QFETCH(double, voltsAtA);
    QFETCH(double, voltsAtB);
    QFETCH(double, deltaT);
    QFETCH(double, inverseHz);

    // The voltage cursors are the same in every row; deltaV is B minus A, -1.25 - 0.5 = -1.75.
    const CursorReadout r = analysis::readCursors(kTrace, unit, timeA, timeB, 0.5, -1.25);
    QCOMPARE(r.timeA, timeA);
    QCOMPARE(r.timeB, timeB);
    // Presence is compared first: a failed QCOMPARE leaves the slot, so the values below are
    // compared only where both sides have one.
    QCOMPARE(r.voltsAtA.has_value(), !std::isnan(voltsAtA));
    QCOMPARE(r.voltsAtB.has_value(), !std::isnan(voltsAtB));
    if (r.voltsAtA)
        QCOMPARE(*r.voltsAtA, voltsAtA);
    if (r.voltsAtB)
        QCOMPARE(*r.voltsAtB, voltsAtB);
    QCOMPARE(r.deltaT, deltaT);
    // The tolerance is relative because the expected values run from about 18 Hz to 800 kHz.
    if (std::isnan(inverseHz))
        QVERIFY2(!r.inverseDeltaTHz, text(r.inverseDeltaTHz));
    else
        QVERIFY2(r.inverseDeltaTHz && std::abs(*r.inverseDeltaTHz / inverseHz - 1) < 1e-12,
                 text(r.inverseDeltaTHz));
    QCOMPARE(r.voltA, 0.5);
    QCOMPARE(r.voltB, -1.25);
    QCOMPARE(r.deltaV, -1.75);
}

// timeMax and voltMax are the ends of the new axes, timeMax in the unit of `to`.
void TestCursors::keptAcrossAxes_data()
{
    QTest::addColumn<sweeps::TimeUnit>("from");
    QTest::addColumn<sweeps::TimeUnit>("to");
    QTest::addColumn<double>("timeMax");
    QTest::addColumn<double>("voltMax");
    QTest::addColumn<CursorPlaces>("before");
    QTest::addColumn<CursorPlaces>("after");

    const CursorPlaces placed{5, 7, 2, 7};
    QTest::newRow("1 ms to 2 ms/div: all kept") << kMilli << kMilli << 40.0 << 10.0 << placed
                                                << placed;
    QTest::newRow("1 ms to 500 us/div: times the axis shows kept, in us")
        << kMilli << kMicro << 10000.0 << 10.0 << placed << CursorPlaces{5000, 7000, 2, 7};
    // 5 and 7 ms are 5000 and 7000 us, both beyond 2000, so they go to a quarter and three
    // quarters of the axis: 500 and 1500. The voltages still fit and stay.
    QTest::newRow("1 ms to 100 us/div: times off the axis to their first places")
        << kMilli << kMicro << 2000.0 << 10.0 << placed << CursorPlaces{500, 1500, 2, 7};
    QTest::newRow("100 us to 1 ms/div: same seconds in ms")
        << kMicro << kMilli << 20.0 << 10.0 << CursorPlaces{1000, 1500, 2, 7}
        << CursorPlaces{1, 1.5, 2, 7};
    // Each voltage is judged by itself: 2 V fits and stays, while 7 V goes to three quarters of 5
    // V, 3.75.
    QTest::newRow("10 V to 5 V: a voltage above it to its first place")
        << kMilli << kMilli << 20.0 << 5.0 << placed << CursorPlaces{5, 7, 2, 3.75};
    QTest::newRow("on the axis's ends: kept") << kMilli << kMilli << 20.0 << 10.0
                                              << CursorPlaces{0, 20, 0, 10}
                                              << CursorPlaces{0, 20, 0, 10};
}

void TestCursors::keptAcrossAxes()
{
    QFETCH(sweeps::TimeUnit, from);
    QFETCH(sweeps::TimeUnit, to);
    QFETCH(double, timeMax);
    QFETCH(double, voltMax);
    QFETCH(CursorPlaces, before);
    QFETCH(CursorPlaces, after);

    const CursorPlaces kept = keptCursorPlaces(before, from, to, timeMax, voltMax);
    QCOMPARE(kept.timeA, after.timeA);
    QCOMPARE(kept.timeB, after.timeB);
    QCOMPARE(kept.voltA, after.voltA);
    QCOMPARE(kept.voltB, after.voltB);
}

// Runs the slots without creating an application object.
QTEST_APPLESS_MAIN(TestCursors)
#include "tst_cursors.moc"
