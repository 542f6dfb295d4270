// Measurements of synthetic sweeps at every time base and model, the lines of
// the measurement box, and the CSV text of a sweep.

#include "SweepCases.h"
#include "SyntheticSweep.h"
#include "measure/Measurements.h"
#include "measure/SweepCsv.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <limits>
#include <vector>

// Checks numbers computed from synthetic sweeps against values known in advance, then the text
// made from them. Qt Test runs each slot once for every row its _data partner adds, and the locale
// set in initTestCase stays in force for all of them. The sweep tests pass points to measureSweep,
// the box tests pass its result, or one built by hand, to formatMeasurements, and the CSV tests
// compare sweepCsv with fixed text or parse it back. Unknown values travel as empty optionals and
// end as dashes, so absence is tested as strictly as the numbers.
class TestMeasurements : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void measure_data();
    void measure();
    void noPoints();
    void format_data();
    void format();
    void sampling_data();
    void sampling();
    void csvText_data();
    void csvText();
    void csvReadBack_data();
    void csvReadBack();
};

namespace {

constexpr sweeps::TimeUnit kMicro = sweeps::TimeUnit::Microseconds;
constexpr sweeps::TimeUnit kMilli = sweeps::TimeUnit::Milliseconds;

} // namespace

// Runs once before any data function. Under this locale a formatter that used the default would
// write "4,80", and in the CSV the decimal comma would also split one field into two.
void TestMeasurements::initTestCase()
{
    // A default locale with a decimal comma: the box and the CSV must not use it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void TestMeasurements::measure_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<sweeps::TimeUnit>("unit");
    QTest::addColumn<SweepExpected>("expected");

    // The columns must exist before the rows are added, and each row has to stream its values in
    // this order and with these exact types.
    addSweepCases();
}

namespace {

QByteArray offBy(double actual, double expected, double tolerance)
{
    return QByteArray::number(actual, 'g', 10) + " expected "
        + QByteArray::number(expected, 'g', 10) + " within "
        + QByteArray::number(tolerance, 'g', 4);
}

// The limit itself passes, so a tolerance of 0 asks for equality. A NaN fails, since any
// comparison with it is false.
bool within(double actual, double expected, double tolerance)
{
    return std::abs(actual - expected) <= tolerance;
}

} // namespace

// Checks run from what every case has to what only some have: voltages, then period and frequency,
// then duty. Each kNotKnown in the row ends the test early, after checking that the matching
// values really are empty.
void TestMeasurements::measure()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(sweeps::TimeUnit, unit);
    QFETCH(SweepExpected, expected);

    const SweepMeasurements m = measureSweep(points, unit);

    // Must come before the dereferences below: a failed QVERIFY leaves the function, so no empty
    // optional is read.
    QVERIFY(m.maxV && m.minV && m.peakToPeakV && m.meanV);
    QVERIFY2(within(*m.maxV, expected.maxV, expected.voltTolerance),
             offBy(*m.maxV, expected.maxV, expected.voltTolerance));
    QVERIFY2(within(*m.minV, expected.minV, expected.voltTolerance),
             offBy(*m.minV, expected.minV, expected.voltTolerance));
    const double peakToPeak = expected.maxV - expected.minV;
    // Maximum and minimum may each be off by the tolerance in opposite directions, so their
    // difference may be off by twice as much.
    QVERIFY2(within(*m.peakToPeakV, peakToPeak, 2 * expected.voltTolerance),
             offBy(*m.peakToPeakV, peakToPeak, 2 * expected.voltTolerance));
    QVERIFY2(within(*m.meanV, expected.meanV, expected.meanTolerance),
             offBy(*m.meanV, expected.meanV, expected.meanTolerance));

    // Without a frequency there must be no period and no duty either.
    if (expected.frequencyHz == kNotKnown) {
        QVERIFY2(!m.frequencyHz, QByteArray::number(m.frequencyHz.value_or(0)));
        QVERIFY(!m.periodInAxisUnit);
        QVERIFY(!m.dutyPercent);
        return;
    }
    QVERIFY(m.frequencyHz && m.periodInAxisUnit);
    const double unitSeconds = sweeps::secondsPerUnit(unit);
    // Converts hertz to a period in axis units: 1000 Hz on a millisecond axis is 1 / (1000 ×
    // 0.001) = 1.
    const double period = 1.0 / (expected.frequencyHz * unitSeconds);
    QVERIFY2(within(*m.periodInAxisUnit, period, expected.periodTolerance),
             offBy(*m.periodInAxisUnit, period, expected.periodTolerance));
    // Frequency and period must be exact reciprocals once the unit is applied, so the tolerance on
    // the period covers the frequency too. A product near 1 suits qFuzzyCompare, which compares
    // relatively and fails near zero.
    QVERIFY2(qFuzzyCompare(*m.frequencyHz * *m.periodInAxisUnit * unitSeconds, 1.0),
             offBy(*m.frequencyHz, 1.0 / (*m.periodInAxisUnit * unitSeconds), 0));

    // A sweep can have a period and still no duty, so this is checked apart from the frequency.
    if (expected.dutyPercent == kNotKnown) {
        QVERIFY2(!m.dutyPercent, QByteArray::number(m.dutyPercent.value_or(0)));
        return;
    }
    QVERIFY(m.dutyPercent);
    QVERIFY2(within(*m.dutyPercent, expected.dutyPercent, expected.dutyTolerance),
             offBy(*m.dutyPercent, expected.dutyPercent, expected.dutyTolerance));
}

// An empty sweep must give empty values, not zeros, which would read as a real 0 V.
void TestMeasurements::noPoints()
{
    const SweepMeasurements m = measureSweep({}, kMicro);
    QVERIFY(!m.frequencyHz && !m.periodInAxisUnit && !m.dutyPercent);
    QVERIFY(!m.maxV && !m.minV && !m.peakToPeakV && !m.meanV);

    // Points that are not finite count as none.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One point has a bad voltage, the other a bad time. The second would give a maximum of 1 V if
    // only the voltage were checked.
    const SweepMeasurements onlyBad = measureSweep({{0.0, nan}, {nan, 1.0}}, kMicro);
    QVERIFY(!onlyBad.maxV && !onlyBad.meanV);
}

namespace {

const QString kDash = QString(QChar(0x2014));
// This is the Greek letter mu, U+03BC. The micro sign U+00B5 looks the same but would fail the
// comparison.
const QString kMicroSeconds = QString(QChar(0x03BC)) + QLatin1Char('s');

// Fills the struct by position, so the order of its members matters here. Peak-to-peak is derived
// from the two levels, and rows that need dutyGap or spacingsPerPeriod set them afterwards.
SweepMeasurements known(double frequencyHz, double periodInAxisUnit, double duty, double maxV,
                        double minV, double meanV)
{
    return {frequencyHz, periodInAxisUnit, duty, maxV, minV, maxV - minV, meanV, {}, {}};
}

} // namespace

// No row states the axis unit: a period of 50.0 must read as microseconds at 20000 Hz, and 1.0 as
// milliseconds at 1000 Hz. Frequency and period in a row must therefore agree in one of the two
// units.
void TestMeasurements::format_data()
{
    QTest::addColumn<SweepMeasurements>("measurements");
    QTest::addColumn<QStringList>("lines");

    const QStringList volts = {"max 4.80 V", "min 0.20 V", "p-p 4.60 V", "mean 2.50 V"};
    QTest::newRow("1 kHz") << known(1000.0, 1.0, 50.0, 4.8, 0.2, 2.5)
                           << QStringList{"f 1.000 kHz", "T 1.000 ms", "duty 50.0 %"} + volts;
    QTest::newRow("31 Hz, duty rounds to 10.0")
        << known(31.0, 32.258, 9.96, 8.0, 10 / 255.0, 0.9912)
        << QStringList{"f 31.00 Hz", "T 32.26 ms", "duty 10.0 %", "max 8.00 V",
                       "min 0.04 V", "p-p 7.96 V", "mean 0.99 V"};
    QTest::newRow("20 kHz, period in microseconds")
        << known(20000.0, 50.0, 50.0, 4.8, 0.2, 2.5)
        << QStringList{"f 20.00 kHz", "T 50.00 " + kMicroSeconds, "duty 50.0 %"} + volts;
    // Units are chosen after rounding: no "1000 Hz" and no "1000 us".
    QTest::newRow("999.96 Hz rounds into kHz")
        << known(999.96, 1000.04, 50.0, 4.8, 0.2, 2.5)
        << QStringList{"f 1.000 kHz", "T 1.000 ms", "duty 50.0 %"} + volts;
    QTest::newRow("999.96 us rounds into ms")
        << known(1e6 / 999.96, 999.96, 50.0, 4.8, 0.2, 2.5)
        << QStringList{"f 1.000 kHz", "T 1.000 ms", "duty 50.0 %"} + volts;
    // Four digits hold 999.4 without reaching 1000, so it stays in Hz, while 1000.6 us becomes
    // 1.0006 ms and rounds to 1.001.
    QTest::newRow("999.4 Hz stays in Hz")
        << known(999.4, 1000.6, 50.0, 4.8, 0.2, 2.5)
        << QStringList{"f 999.4 Hz", "T 1.001 ms", "duty 50.0 %"} + volts;
    // The number of decimals must also follow the rounded value: three decimals, right for 9.9996
    // itself, would give "10.000" with five digits.
    QTest::newRow("9.9996 Hz keeps four digits")
        << known(9.9996, 100.004, 50.0, 4.8, 0.2, 2.5)
        << QStringList{"f 10.00 Hz", "T 100.0 ms", "duty 50.0 %"} + volts;
    QTest::newRow("123.456 kHz") << known(
        123456.0, 8.1, 50.0, 4.8, 0.2,
        2.5) << QStringList{"f 123.5 kHz", "T 8.100 " + kMicroSeconds, "duty 50.0 %"} + volts;
    // A duty of 0.04 is known and prints as 0.0, not as a dash.
    QTest::newRow("volts round to two decimals")
        << known(1000.0, 1.0, 0.04, 9.999, 0.0, 5.006)
        << QStringList{"f 1.000 kHz", "T 1.000 ms",  "duty 0.0 %", "max 10.00 V",
                       "min 0.00 V",  "p-p 10.00 V", "mean 5.01 V"};

    SweepMeasurements noPeriod = known(1000.0, 1.0, 50.0, 4.8, 0.2, 2.5);
    noPeriod.frequencyHz.reset();
    noPeriod.periodInAxisUnit.reset();
    noPeriod.dutyPercent.reset();
    QTest::newRow("no period") << noPeriod
                               << QStringList{"f " + kDash, "T " + kDash, "duty " + kDash} + volts;
    SweepMeasurements noDuty = known(1000.0, 1.0, 50.0, 4.8, 0.2, 2.5);
    noDuty.dutyPercent.reset();
    QTest::newRow("no duty") << noDuty
                             << QStringList{"f 1.000 kHz", "T 1.000 ms", "duty " + kDash} + volts;
    // The same missing duty as in the row before, now with a reason, which is added after the
    // dash.
    noDuty.dutyGap = DutyGap::NotSquare;
    QTest::newRow("no duty: not square")
        << noDuty << QStringList{"f 1.000 kHz", "T 1.000 ms", "duty " + kDash + " (not square)"} + volts;
    // What one sample is of the period, rounded: 2.5 % reads ±3 %, and a
    // period measured a hair under 25 samples still reads ±4 %.
    const struct {
        const char *row;
        double spacings;
        const char *duty;
    } resolved[] = {
        {"duty at 40 samples a period", 40, "duty 50 % ±3 %"},
        {"duty a hair under 25 samples a period", 24.999, "duty 50 % ±4 %"},
        {"duty at 100 samples a period", 100, "duty 50 % ±1 %"},
        {"duty at 101 samples a period", 101, "duty 49.6 %"},
    };
    // One sample is 100 / spacings percent of the period: 40 gives 2.5, shown as 3, and 24.999
    // gives 4.0002, which must round to 4 and not up to 5. At 101 it is 0.99, under 1 %, and
    // tenths appear. The duty of 49.6 tells the two forms apart, as it reads 50 in whole percent.
    for (const auto &r : resolved) {
        SweepMeasurements coarse = known(1000.0, 1.0, 49.6, 4.8, 0.2, 2.5);
        coarse.spacingsPerPeriod = r.spacings;
        // The row text holds ±, which is two bytes in UTF-8 and must be decoded as one character.
        QTest::newRow(r.row) << coarse
                             << QStringList{"f 1.000 kHz", "T 1.000 ms", QString::fromUtf8(r.duty)}
                                    + volts;
    }
    QTest::newRow("nothing known")
        << SweepMeasurements{}
        << QStringList{"f " + kDash,   "T " + kDash,   "duty " + kDash, "max " + kDash,
                       "min " + kDash, "p-p " + kDash, "mean " + kDash};
}

void TestMeasurements::format()
{
    QFETCH(SweepMeasurements, measurements);
    QFETCH(QStringList, lines);

    // Without a sampling context there are seven lines and no sample rate; the comparison covers
    // their order too.
    QCOMPARE(formatMeasurements(measurements), lines);
}

// Signals sampled as the instrument does, with what the panel knows of the
// sampling: a generator above half the sample rate gives no frequency (the
// trace alone reads as a clean wave of the alias), a period of under four
// samples is flagged, and the sample rate is always shown.
void TestMeasurements::sampling_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<double>("signalHz");
    QTest::addColumn<double>("generatorHz"); // 0: unknown
    QTest::addColumn<QString>("frequencyLine");
    QTest::addColumn<QString>("rateLine");
    // The duty line as a pattern: what the samples resolve of it, or why
    // it is unknown.
    QTest::addColumn<QString>("dutyLine");

    // Sampled at 50 kHz, 45 kHz looks like 50 − 45 = 5 kHz, a believable wave, so only the
    // generator's frequency can expose it.
    QTest::newRow("45 kHz at 100us/div: above fs/2")
        << "100us/div model 3" << 45000.0 << 45000.0 << "f " + kDash + " (generator above fs/2)"
        << "fs 50.00 kHz"
        << QString("^duty " + kDash + "$");
    QTest::newRow("45 kHz at 1ms/div: above fs/2")
        << "1ms/div" << 45000.0 << 45000.0 << "f " + kDash + " (generator above fs/2)"
        << "fs 25.00 kHz"
        << QString("^duty " + kDash + "$");
    // The threshold is half the sample rate, not some rate above it: a wave
    // between fs/2 and fs reads as a clean alias below fs/2.
    QTest::newRow("26 kHz at 100us/div: just above fs/2")
        << "100us/div model 3" << 26000.0 << 26000.0 << "f " + kDash + " (generator above fs/2)"
        << "fs 50.00 kHz"
        << QString("^duty " + kDash + "$");
    // 50 / 15 is about 3.3 samples a period: the frequency is still shown, but flagged.
    QTest::newRow("15 kHz at 100us/div: under four samples a period")
        << "100us/div model 3" << 15000.0 << 15000.0 << "f 15.03 kHz (few samples)"
        << "fs 50.00 kHz"
        << QString("^duty " + kDash + " \\(few samples\\)$");
    // Ten samples are enough for an unflagged frequency but not for a duty, so the two limits
    // differ.
    QTest::newRow("5 kHz at 100us/div: ten samples a period")
        << "100us/div model 3" << 5000.0 << 5000.0 << "f 5.000 kHz"
        << "fs 50.00 kHz"
        << QString("^duty " + kDash + " \\(few samples\\)$");
    // At 25 samples a period one sample is 4 %, so a half period counted as 12 or 13 samples reads
    // 48 or 52.
    QTest::newRow("1 kHz at 1ms/div, generator unknown")
        << "1ms/div" << 1000.0 << 0.0 << "f 1.000 kHz"
        << "fs 25.00 kHz"
        << QString("^duty (48|50|52) % ±4 %$");
    QTest::newRow("model 0 at 100us/div samples at half the rate")
        << "100us/div model 0" << 1000.0 << 1000.0 << "f 1.000 kHz"
        << "fs 25.00 kHz"
        << QString("^duty (48|50|52) % ±4 %$");
    // 137 Hz at 10 ms/div: 18 samples a period, too few to place the edges.
    QTest::newRow("137 Hz at 10ms/div: duty under 20 samples a period")
        << "10ms/div" << 137.0 << 137.0 << "f 137.0 Hz" << "fs 2.500 kHz"
        << QString("^duty " + kDash + " \\(few samples\\)$");
    // 200 Hz at 1 ms/div: 125 samples a period, a sample under 1 %.
    QTest::newRow("200 Hz at 1ms/div: duty to a tenth")
        << "1ms/div" << 200.0 << 200.0 << "f 200.0 Hz" << "fs 25.00 kHz"
        << QString("^duty (49|50|51)\\.\\d %$");
}

// Takes the whole path from signal to text: sample a square wave, plot one window, measure it and
// format it with the sampling known.
void TestMeasurements::sampling()
{
    QFETCH(QString, setting);
    QFETCH(double, signalHz);
    QFETCH(double, generatorHz);
    QFETCH(QString, frequencyLine);
    QFETCH(QString, rateLine);
    QFETCH(QString, dutyLine);

    const ScopeSetting &s = scopeSetting(setting.toLatin1().constData());
    const std::vector<int> frame = sampleFrame(squareWave(signalHz, 50.0, 10, 200), s);
    // Takes the last window, which is the whole sweep when the setting has only one.
    const QList<QPointF> shown = plotWindow(frame, s, s.windows - 1);
    SamplingContext sampling;
    // The rate is one over the sample spacing in seconds: 0.04 ms at 1ms/div gives 25000 Hz.
    sampling.sampleRateHz = 1.0 / (sampleSpacing(s) * unitSeconds(s));
    // A 0 in the row means unknown, so the field is left as constructed instead of claiming a
    // generator at 0 Hz.
    if (generatorHz > 0)
        sampling.generatorHz = generatorHz;

    const QStringList lines = formatMeasurements(measureSweep(shown, s.unit), sampling);

    QCOMPARE(lines.first(), frequencyLine);
    QCOMPARE(lines.last(), rateLine);
    // The seven measurement lines plus the sample rate; the duty is at index 2.
    QCOMPARE(lines.size(), 8);
    QVERIFY2(QRegularExpression(dutyLine).match(lines.at(2)).hasMatch(), qPrintable(lines.at(2)));
    // The period has to go with the refused frequency, or it would still show the alias.
    if (frequencyLine.contains(QStringLiteral("above")))
        QCOMPARE(lines.at(1), "T " + kDash);
}

void TestMeasurements::csvText_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<sweeps::TimeUnit>("unit");
    QTest::addColumn<QByteArray>("text");

    // Points are written as the divisions that produce them, so the text must carry enough digits
    // for those doubles: 10 / 255.0 needs 0.0392156862745098, while 2550 / 255.0 is just 10.
    QTest::newRow("milliseconds")
        << QList<QPointF>{{0.0, 0.0}, {20 / 500.0, 10 / 255.0}, {40 / 500.0, 2550 / 255.0}}
        << kMilli
        << QByteArray("time_ms,volts\n0,0\n0.04,0.0392156862745098\n0.08,10\n");
    // Large times stay in plain notation: 20000, not 2e+04.
    QTest::newRow("microseconds")
        << QList<QPointF>{{0.0, 1270 / 255.0}, {19960.0, 2000 / 255.0}, {20000.0, 0.0}} << kMicro
        << QByteArray("time_us,volts\n0,4.980392156862745\n19960,7.8431372549019605\n20000,0\n");
    // An empty sweep still gets its header and final newline.
    QTest::newRow("no points") << QList<QPointF>{} << kMicro << QByteArray("time_us,volts\n");
}

void TestMeasurements::csvText()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(sweeps::TimeUnit, unit);
    QFETCH(QByteArray, text);

    QCOMPARE(sweepCsv(points, unit), text);
}

void TestMeasurements::csvReadBack_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<sweeps::TimeUnit>("unit");

    for (const ScopeSetting &s : kScopeSettings) {
        // A sine with noise spreads the samples over many byte levels, so many different fractions
        // go through the text and back.
        const std::vector<int> frame = sampleFrame(sineWave(777.0, 127.5, 127.0), s, 3);
        QTest::newRow(s.name) << plotWindow(frame, s, s.windows - 1) << s.unit;
    }
}

void TestMeasurements::csvReadBack()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(sweeps::TimeUnit, unit);

    const QByteArray text = sweepCsv(points, unit);
    QVERIFY(text.endsWith('\n'));
    QVERIFY(!text.contains('\r'));
    QByteArrayList lines = text.split('\n');
    // The text ends in a newline, so split leaves an empty last piece, which would spoil the count
    // of one header plus one line per point.
    lines.removeLast(); // after the final '\n'
    QCOMPARE(lines.size(), points.size() + 1);
    QCOMPARE(lines.front(),
             unit == kMicro ? QByteArray("time_us,volts") : QByteArray("time_ms,volts"));

    for (qsizetype i = 0; i < points.size(); ++i) {
        const QByteArrayList fields = lines[i + 1].split(',');
        QCOMPARE(fields.size(), 2);
        bool xOk = false;
        bool yOk = false;
        const double x = fields[0].toDouble(&xOk);
        const double y = fields[1].toDouble(&yOk);
        // A failed conversion returns 0, which would pass for the first point's time of 0 without
        // this check.
        QVERIFY2(xOk && yOk, lines[i + 1]);
        // Exactly the plotted doubles, not merely close.
        QVERIFY2(x == points[i].x() && y == points[i].y(), lines[i + 1]);
    }
}

// Creates no application object, so the tests here must not depend on one or on an event loop.
QTEST_APPLESS_MAIN(TestMeasurements)
#include "tst_measurements.moc"
