// What scopelet-cli writes: a captured sweep as CSV rows and as a JSON line,
// and a row of measurements with the panel's own flags, in the panel's own
// words, for the same sweep and sampling.

#include "tests/common/SettingsAt.h"

#include "cli/MeasureText.h"
#include "cli/SweepText.h"
#include "measure/Measurements.h"
#include "rules/TimeBaseTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QTest>

#include <cmath>

namespace {

// The settings of a time base on a model-3 instrument, as the session sends them.
sweeps::CaptureSettings settingsAt(TimeBase tb, int generatorHz)
{
    // Three arguments select the shared helper from SettingsAt.h, so this is not a call to itself.
    return settingsAt(tb, 3, generatorHz);
}

// A square wave of waveHz between the instrument's levels (samples 5 and
// 122), sampled as the settings say; waveHz 0 gives a flat trace.
sweeps::Sweep squareSweep(const sweeps::CaptureSettings &s, double waveHz)
{
    sweeps::Sweep sweep;
    sweep.settings = s;
    // The spacing comes from the settings, so the same wave gets fewer samples per period on a
    // slower time base.
    const double dt = s.samplePeriodSeconds();
    for (int i = 0; i < sweeps::kSamples; ++i) {
        // Counted in periods, starting a tenth into the high half. For 1 kHz at 40 µs each sample
        // adds 0.04: sample 9 is at 0.46 and high, sample 11 at 0.54 and low, and the pattern
        // repeats every 25 samples.
        const double phase = waveHz * dt * i + 0.1;
        // Without the test on waveHz a flat trace would stay at phase 0.1 and sit at the high
        // level instead of the low one.
        sweep.samples[std::size_t(i)] =
            waveHz > 0 && phase - std::floor(phase) < 0.5 ? 122 : 5;
    }
    return sweep;
}

} // namespace

// Makes sweeps with squareSweep(), turns them into text with the cli functions and reads that text
// back, splitting the CSV at its commas and parsing the JSON with Qt. The flags test also passes
// the same points to the panel's formatter and to the analysis window's, so that a change of
// wording or of limits in one of them shows up as a disagreement. The tests share no state and can
// run in any order.
class TestCliText : public QObject {
    Q_OBJECT

private slots:
    void flagsAreThePanels_data();
    void flagsAreThePanels();
    void captureCsv();
    void captureJson();
    void measureRows();
};

// waveHz is what the samples show and generatorHz what the settings claim; the two differ where
// the generator's signal would be aliased.
void TestCliText::flagsAreThePanels_data()
{
    QTest::addColumn<int>("timeBase");
    QTest::addColumn<double>("waveHz");
    QTest::addColumn<int>("generatorHz");
    QTest::addColumn<QString>("flag"); // the box's flag; empty: none
    QTest::addColumn<bool>("frequencyKnown");
    QTest::addColumn<QStringList>("flags"); // the row's: the analysis window's notes

    // The square wave's edges fall between two samples: rise and fall
    // below one sample.
    const QStringList edges{"rise < one sample", "fall < one sample"};
    QTest::newRow("1 kHz at 1 ms/div") << int(TimeBase::Ms1) << 1000.0 << 1000 << "" << true << edges;
    // At 20 µs per sample this leaves about 3.3 samples per period, which earns the flag; 15 kHz
    // is still below fs/2, 25 kHz, so the frequency is given.
    QTest::newRow("15 kHz at 100 us/div: few samples")
        << int(TimeBase::Us100) << 15000.0 << 15000 << "few samples" << true
        << QStringList{"few samples"} + edges;
    // Sampled at 50 kHz, 45 kHz shows up as 50 - 45 = 5 kHz. That looks well sampled at 10 samples
    // per period, so only the generator's setting can give it away, and the frequency is withheld.
    QTest::newRow("45 kHz at 100 us/div: above fs/2 whatever the alias reads")
        << int(TimeBase::Us100) << 5000.0 << 45000 << "generator above fs/2" << false
        << QStringList{"generator above fs/2"} + edges;
    // The rate is 25 kHz here, and 45 kHz again folds to 5 kHz: 2 x 25 - 45.
    QTest::newRow("45 kHz at 1 ms/div: above fs/2")
        << int(TimeBase::Ms1) << 5000.0 << 45000 << "generator above fs/2" << false
        << QStringList{"generator above fs/2"} + edges;
    // With no period and no edges there is neither a frequency nor a rise or fall to flag.
    QTest::newRow("flat trace: nothing to flag")
        << int(TimeBase::Ms5) << 0.0 << 1000 << "" << false << QStringList{};
}

void TestCliText::flagsAreThePanels()
{
    QFETCH(int, timeBase);
    QFETCH(double, waveHz);
    QFETCH(int, generatorHz);
    QFETCH(QString, flag);
    QFETCH(bool, frequencyKnown);
    QFETCH(QStringList, flags);

    const sweeps::Sweep sweep = squareSweep(settingsAt(TimeBase(timeBase), generatorHz), waveHz);
    const cli::MeasureRow row = cli::measureRow(sweep, 1, QDateTime::currentDateTime());
    QCOMPARE(row.flags, flags);
    // The first value of a row is the frequency; it is left empty, not zero, when unknown.
    QCOMPARE(row.values[0].has_value(), frequencyKnown);

    // The panel's box, for the same points and sampling, says the same.
    QList<QPointF> points;
    for (int i = 0; i < sweeps::kSamples; ++i)
        points.append(QPointF(sweep.time(i), sweep.volts(i)));
    const SweepMeasurements m = measureSweep(points, sweep.settings.unit);
    // Only the first line of the box is needed: it holds the frequency and, in brackets at its
    // end, the flag.
    const QString boxLine =
        formatMeasurements(m, SamplingContext{sweep.settings.sampleRateHz(), double(generatorHz)})
            .constFirst();
    // This also catches a flag that should not be there; the check after it compares the words
    // only when one is expected.
    QCOMPARE(boxLine.endsWith(QLatin1Char(')')), !flag.isEmpty());
    if (!flag.isEmpty())
        QVERIFY2(boxLine.endsWith(QLatin1Char('(') + flag + QLatin1Char(')')), qPrintable(boxLine));
    QCOMPARE(boxLine.startsWith(QStringLiteral("f —")), !frequencyKnown);

    // The analysis window's readout shows an edge below a sample in its words.
    const analysis::Reading reading = analysis::readSweep(points, sweep.settings.unit,
                                                          analysis::samplingOf(sweep.settings));
    // Compares two truths for each edge: the readout says "< one sample" exactly when the row
    // carries that flag. For the flat trace both have to be false.
    for (const analysis::Quantity q : {analysis::Quantity::RiseTime, analysis::Quantity::FallTime})
        QCOMPARE(analysis::formatReading(q, reading).startsWith(QStringLiteral("< one sample (")),
                 flags.contains(analysis::quantityName(q) + QStringLiteral(" < one sample")));
}

void TestCliText::captureCsv()
{
    const sweeps::Sweep sweep = squareSweep(settingsAt(TimeBase::Ms1, 1000), 1000.0);
    QCOMPARE(cli::captureCsvHeader(), QByteArray("time_s,volts,sweep\n"));
    const QByteArray rows = cli::captureCsvRows(sweep, 7);
    QVERIFY(rows.endsWith('\n'));
    // The last newline is cut off first, or the split would add an empty line and spoil the count.
    const QList<QByteArray> lines = rows.chopped(1).split('\n');
    QCOMPARE(lines.size(), sweeps::kSamples);
    // 40 µs steps read as typed, not as the sum of steps.
    QVERIFY(lines.at(3).startsWith("0.00012,"));
    // 499 x 40 µs = 0.01996 s; added-up rounding errors would show as extra digits before the
    // comma.
    QVERIFY(lines.at(499).startsWith("0.01996,"));
    for (int i = 0; i < sweeps::kSamples; ++i) {
        const QList<QByteArray> fields = lines.at(i).split(',');
        QCOMPARE(fields.size(), 3);
        QCOMPARE(fields.at(0).toDouble(), i * 40e-6);
        // QCOMPARE allows doubles to differ by only about one part in 10^12, so volts written with
        // a few decimals could fail here.
        QCOMPARE(fields.at(1).toDouble(), sweep.volts(i));
        QCOMPARE(fields.at(2), QByteArray("7"));
    }
}

void TestCliText::captureJson()
{
    sweeps::CaptureSettings s = settingsAt(TimeBase::Us100, 2500);
    // Held in tenths of a volt: 25 has to come out as 2.5 in level_v, and the edge 'F' as the word
    // falling.
    s.triggerLevel = 25;
    s.triggerEdge = 'F';
    sweeps::Sweep triggered = squareSweep(s, 2500.0);
    triggered.trigger = 42;
    // Keeps the level and trigger it was built with, for the nulls checked at the end.
    sweeps::Sweep free = squareSweep(settingsAt(TimeBase::Ms10, 50), 50.0);

    const QByteArray line = cli::captureJsonLine(triggered, 3, QDateTime::currentDateTime());
    QVERIFY(line.endsWith('\n'));
    // One newline, at the end, keeps each sweep a single line, so a reader can parse the output
    // line by line.
    QCOMPARE(line.count('\n'), 1);
    QJsonParseError error{};
    const QJsonObject o = QJsonDocument::fromJson(line, &error).object();
    // Text that does not parse gives an empty object, so this comes first to report the real
    // cause.
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QCOMPARE(o.value("sweep").toInt(), 3);
    QCOMPARE(o.value("time_base").toString(), QStringLiteral("100us"));
    QCOMPARE(o.value("sample_period_s").toDouble(), 20e-6);
    QCOMPARE(o.value("sample_rate_hz").toDouble(), 50000.0);
    QCOMPARE(o.value("level_v").toDouble(), 2.5);
    QCOMPARE(o.value("edge").toString(), QStringLiteral("falling"));
    QCOMPARE(o.value("trigger_index").toInt(), 42);
    // The trigger's time is its index times the sample period: 42 x 20 µs = 0.84 ms.
    QCOMPARE(o.value("trigger_s").toDouble(), 42 * 20e-6);
    const QJsonArray volts = o.value("volts").toArray();
    QCOMPARE(volts.size(), sweeps::kSamples);
    for (int i = 0; i < sweeps::kSamples; ++i)
        QCOMPARE(volts.at(i).toDouble(), triggered.volts(i));
    QVERIFY(QDateTime::fromString(o.value("time").toString(), Qt::ISODateWithMs).isValid());

    // No level within the range and no trigger: nulls, not made-up values.
    const QJsonObject f =
        QJsonDocument::fromJson(cli::captureJsonLine(free, 1, QDateTime::currentDateTime()))
            .object();
    // A key that is absent reads as undefined, which isNull() does not accept, so all four have to
    // be written out as null.
    for (const char *key : {"level_v", "edge", "trigger_index", "trigger_s"})
        QVERIFY2(f.value(key).isNull(), key);
    QCOMPARE(f.value("sample_rate_hz").toDouble(), 2500.0);
}

void TestCliText::measureRows()
{
    const QDateTime when = QDateTime::currentDateTime();
    const cli::MeasureRow above =
        cli::measureRow(squareSweep(settingsAt(TimeBase::Us100, 45000), 5000.0), 9, when);
    // The row for a moment without a sweep still has settings and a time, but nothing measured.
    const cli::MeasureRow none = cli::noSweepRow(when, settingsAt(TimeBase::Ms1, 1000));

    const QList<QByteArray> columns = cli::measureCsvHeader().chopped(1).split(',');
    QVERIFY(columns.contains("frequency_hz"));
    QCOMPARE(columns.constLast(), QByteArray("flags"));
    // Both rows lack a frequency for different reasons, one withheld above fs/2 and one never
    // measured, and both have to show it the same way.
    for (const cli::MeasureRow &row : {above, none}) {
        const QByteArray csv = cli::measureCsvRow(row);
        QVERIFY(csv.endsWith('\n'));
        const QList<QByteArray> fields = csv.chopped(1).split(',');
        // An unknown value leaves its field empty instead of dropping it, and flags are joined
        // with "; ", so splitting at commas gives one field per column.
        QCOMPARE(fields.size(), columns.size());
        QCOMPARE(fields.at(columns.indexOf("frequency_hz")), QByteArray());
        QCOMPARE(fields.constLast(), row.flags.join(QStringLiteral("; ")).toUtf8());

        const QJsonObject o = QJsonDocument::fromJson(cli::measureJsonLine(row)).object();
        QVERIFY(o.contains("frequency_hz"));
        QVERIFY(o.value("frequency_hz").isNull());
        const QJsonArray flags = o.value("flags").toArray();
        QCOMPARE(flags.size(), row.flags.size());
        for (qsizetype i = 0; i < flags.size(); ++i)
            QCOMPARE(flags.at(i).toString(), row.flags.at(i));
        // Every CSV column has to be a JSON key too, even where its value is null, so a column
        // added to one format alone fails here.
        for (const QByteArray &column : columns)
            QVERIFY2(o.contains(QString::fromLatin1(column)), column.constData());
    }
    const QJsonObject a = QJsonDocument::fromJson(cli::measureJsonLine(above)).object();
    QCOMPARE(a.value("sweep").toInt(), 9);
    QCOMPARE(a.value("sample_rate_hz").toDouble(), 50000.0);
    QVERIFY(a.value("max_v").toDouble() > 4.7);
    // Without a sweep there is no number to give, and null keeps it apart from a sweep numbered 0.
    QVERIFY(QJsonDocument::fromJson(cli::measureJsonLine(none)).object().value("sweep").isNull());
}

// No application object is made, so code under test that came to need one would call for another
// main macro.
QTEST_APPLESS_MAIN(TestCliText)
#include "tst_cli_text.moc"
