// The spectrum of synthetic sweeps: the levels of square waves' harmonics and
// of sines under each window, the leakage each window lets through, the
// strongest peak beside a strong DC level, sweeps the spectrum cannot be made
// of, and the spectrum as CSV text.

#include "SyntheticSweep.h"
#include "analysis/FrequencyDomain.h"

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QPointF>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

using namespace analysis;

class TestSpectrum : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void squareHarmonics_data();
    void squareHarmonics();
    void sineLevel_data();
    void sineLevel();
    void leakage_data();
    void leakage();
    void peakOfTheWholeRecord_data();
    void peakOfTheWholeRecord();
    void aliasNoteSaysWhatMayFold_data();
    void aliasNoteSaysWhatMayFold();
    void badInput_data();
    void badInput();
    void csvText_data();
    void csvText();
};

namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kMicrosecond = 1e-6;

// The sweep of a signal at a time base, as the decoders plot its first window.
QList<QPointF> sweepOf(const Signal &signal, const char *setting)
{
    const ScopeSetting &s = scopeSetting(setting);
    return plotWindow(sampleFrame(signal, s), s, 0);
}

// A sine of amplitudeV about offsetV at `bins` bin spacings of n samples one
// microsecond apart, in exact volts: no steps of the instrument, so that what
// lies far from the peak is the window's leakage alone.
QList<QPointF> exactSine(int n, double bins, double amplitudeV, double offsetV)
{
    QList<QPointF> points;
    for (int i = 0; i < n; ++i)
        points.append(
            QPointF(i, offsetV + amplitudeV * std::sin(2 * std::numbers::pi * bins * i / n)));
    return points;
}

// The strongest level within one bin of hz.
double levelNear(const Spectrum &s, double hz)
{
    const long centre = std::lround(hz / s.binHz);
    double level = kSpectrumFloorDbv;
    for (long k = std::max(0L, centre - 1); k <= centre + 1 && k < long(s.dbv.size()); ++k)
        level = std::max(level, s.dbv[std::size_t(k)]);
    return level;
}

double rmsDbv(double amplitudeV) { return 20 * std::log10(amplitudeV / std::numbers::sqrt2); }

QByteArray describe(double actual, double expected)
{
    return QByteArray::number(actual, 'f', 3) + " expected " + QByteArray::number(expected, 'f', 3);
}

} // namespace

void TestSpectrum::initTestCase()
{
    // A default locale with a decimal comma: the CSV must not use it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

// Square waves of 50 % duty at several time bases: the fundamental where it
// belongs, at the level of its Fourier coefficient (4 / pi of half the
// swing), and the third harmonic a third of it, 9.54 dB lower. A sampled
// square wave's harmonics differ from the continuous wave's by their
// aliases and the sampled duty: at 25 samples a period or more, by 0.3 dB at
// most. The waves swing from 0 V, so their DC level is above the fundamental.
void TestSpectrum::squareHarmonics_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<double>("frequencyHz");
    QTest::addColumn<int>("highByte");
    QTest::addColumn<WindowFunction>("window");

    QTest::newRow("1 kHz at 1 ms/div, on a bin")
        << QByteArray("1ms/div") << 1000.0 << 128 << WindowFunction::FlatTop;
    QTest::newRow("1 kHz on a bin, Hann")
        << QByteArray("1ms/div") << 1000.0 << 128 << WindowFunction::Hann;
    QTest::newRow("1 kHz on a bin, rectangular")
        << QByteArray("1ms/div") << 1000.0 << 128 << WindowFunction::Rectangular;
    // Four periods: the fundamental at bin 4, just past the DC's leakage into bin 1.
    QTest::newRow("200 Hz, four periods, Hann")
        << QByteArray("1ms/div") << 200.0 << 128 << WindowFunction::Hann;
    QTest::newRow("1234 Hz at 500 us/div")
        << QByteArray("500us/div model 3") << 1234.0 << 200 << WindowFunction::FlatTop;
    QTest::newRow("2 kHz at 200 us/div, one of two windows")
        << QByteArray("200us/div model 3") << 2000.0 << 255 << WindowFunction::FlatTop;
    QTest::newRow("123 Hz at 5 ms/div")
        << QByteArray("5ms/div") << 123.0 << 100 << WindowFunction::FlatTop;
    QTest::newRow("37.3 Hz at 10 ms/div")
        << QByteArray("10ms/div") << 37.3 << 128 << WindowFunction::FlatTop;
}

void TestSpectrum::squareHarmonics()
{
    QFETCH(QByteArray, setting);
    QFETCH(double, frequencyHz);
    QFETCH(int, highByte);
    QFETCH(WindowFunction, window);

    const ScopeSetting &s = scopeSetting(setting.constData());
    const QList<QPointF> points = sweepOf(squareWave(frequencyHz, 50.0, 0, highByte), s.name);
    const Spectrum spectrum = computeSpectrum(points, sampleSpacing(s) * unitSeconds(s), window);
    QCOMPARE(spectrum.dbv.size(), std::size_t(points.size() / 2 + 1));
    QVERIFY(qFuzzyCompare(spectrum.binHz * points.size() * sampleSpacing(s) * unitSeconds(s), 1.0));

    const std::optional<SpectrumPeak> peak = strongestPeak(spectrum);
    QVERIFY(peak);
    QVERIFY2(std::abs(peak->hz - frequencyHz) < spectrum.binHz, describe(peak->hz, frequencyHz));

    const double fundamental = levelNear(spectrum, frequencyHz);
    const double swing = volts(highByte);
    QVERIFY2(std::abs(fundamental - rmsDbv(4 / std::numbers::pi * swing / 2)) < 0.3,
             describe(fundamental, rmsDbv(4 / std::numbers::pi * swing / 2)));
    const double third = levelNear(spectrum, 3 * frequencyHz);
    const double below = fundamental - third;
    QVERIFY2(std::abs(below - 20 * std::log10(3.0)) < 0.3, describe(below, 20 * std::log10(3.0)));
}

// A sine reads 20 log10(A / sqrt 2) dBV at its bin: within 0.1 dB with flat
// top wherever it falls between bins; on a bin with every window; half way
// between two bins lower by the window's scalloping (3.92 dB rectangular,
// 1.42 dB Hann). Odd sample counts take the complex transform.
void TestSpectrum::sineLevel_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<int>("samples");
    QTest::addColumn<double>("bins"); // the sine's frequency in bin spacings
    QTest::addColumn<double>("amplitudeBytes");
    QTest::addColumn<WindowFunction>("window");
    QTest::addColumn<double>("scallopingDb"); // most the level may read low
    // How far the refined peak may be off, in bins: parabolic interpolation
    // fits Hann's round lobe well and flat top's flat one coarsely.
    QTest::addColumn<double>("peakBins");

    const WindowFunction flat = WindowFunction::FlatTop;
    const WindowFunction hann = WindowFunction::Hann;
    const WindowFunction rect = WindowFunction::Rectangular;
    QTest::newRow("flat top, on a bin")
        << QByteArray("1ms/div") << 500 << 20.0 << 100.0 << flat << 0.0 << 0.3;
    QTest::newRow("flat top, a quarter bin off")
        << QByteArray("1ms/div") << 500 << 20.25 << 100.0 << flat << 0.0 << 0.3;
    QTest::newRow("flat top, half a bin off")
        << QByteArray("2ms/div") << 500 << 31.5 << 120.0 << flat << 0.0 << 0.3;
    QTest::newRow("flat top, small sine")
        << QByteArray("5ms/div") << 500 << 77.37 << 12.0 << flat << 0.0 << 0.3;
    QTest::newRow("flat top, near Nyquist")
        << QByteArray("10ms/div") << 500 << 230.5 << 100.0 << flat << 0.0 << 0.3;
    QTest::newRow("flat top, 499 samples")
        << QByteArray("1ms/div") << 499 << 20.5 << 100.0 << flat << 0.0 << 0.3;
    QTest::newRow("flat top, 250 samples of two windows")
        << QByteArray("200us/div model 3") << 250 << 12.5 << 100.0 << flat << 0.0 << 0.3;
    QTest::newRow("Hann, on a bin")
        << QByteArray("1ms/div") << 500 << 20.0 << 100.0 << hann << 0.0 << 0.05;
    QTest::newRow("Hann, half a bin off")
        << QByteArray("1ms/div") << 500 << 20.5 << 100.0 << hann << 1.42 << 0.05;
    QTest::newRow("Hann, 499 samples")
        << QByteArray("1ms/div") << 499 << 40.0 << 100.0 << hann << 0.0 << 0.05;
    QTest::newRow("rectangular, on a bin")
        << QByteArray("1ms/div") << 500 << 20.0 << 100.0 << rect << 0.0 << 0.1;
    QTest::newRow("rectangular, half a bin off")
        << QByteArray("1ms/div") << 500 << 20.5 << 100.0 << rect << 3.92 << 0.1;
}

void TestSpectrum::sineLevel()
{
    QFETCH(QByteArray, setting);
    QFETCH(int, samples);
    QFETCH(double, bins);
    QFETCH(double, amplitudeBytes);
    QFETCH(WindowFunction, window);
    QFETCH(double, scallopingDb);
    QFETCH(double, peakBins);

    const ScopeSetting &s = scopeSetting(setting.constData());
    const double frequencyHz = bins / (samples * sampleSpacing(s) * unitSeconds(s));
    const QList<QPointF> points =
        sweepOf(sineWave(frequencyHz, 127.5, amplitudeBytes), s.name).first(samples);
    const Spectrum spectrum = computeSpectrum(points, sampleSpacing(s) * unitSeconds(s), window);
    QCOMPARE(spectrum.dbv.size(), std::size_t(samples / 2 + 1));

    const double expected = rmsDbv(amplitudeBytes * 10 / 255.0);
    const double level = levelNear(spectrum, frequencyHz);
    QVERIFY2(level < expected + 0.1 && level > expected - scallopingDb - 0.1,
             describe(level, expected));
    // The DC level, 5 V, is stronger than the sine; the peak is still the sine.
    // (The sine's leakage moves it by 0.11 dB, rectangular and half a bin off.)
    QVERIFY2(std::abs(spectrum.dbv[0] - 20 * std::log10(5.0)) < 0.25,
             describe(spectrum.dbv[0], 20 * std::log10(5.0)));
    const std::optional<SpectrumPeak> peak = strongestPeak(spectrum);
    QVERIFY(peak);
    QVERIFY2(std::abs(peak->hz - frequencyHz) < peakBins * spectrum.binHz,
             describe(peak->hz, frequencyHz));
    QCOMPARE(peak->dbv, levelNear(spectrum, peak->hz));
}

// A sine between two bins spreads into every bin with the rectangular
// window, falling only as 1 / distance; Hann and flat top hold what lies 20
// bins or more from the peak (and from DC) far lower.
void TestSpectrum::leakage_data()
{
    QTest::addColumn<double>("bins");
    QTest::addColumn<double>("offsetV");
    QTest::addColumn<WindowFunction>("window");
    QTest::addColumn<double>("lowerDb"); // at least this much under the rectangular window's

    QTest::newRow("Hann, half a bin off") << 40.5 << 0.0 << WindowFunction::Hann << 40.0;
    QTest::newRow("Hann, a third of a bin off, DC") << 61.33 << 2.5 << WindowFunction::Hann << 40.0;
    QTest::newRow("Hann, low frequency") << 7.37 << 2.5 << WindowFunction::Hann << 40.0;
    QTest::newRow("flat top, half a bin off") << 40.5 << 0.0 << WindowFunction::FlatTop << 40.0;
    QTest::newRow("flat top, a tenth of a bin off, DC")
        << 100.1 << 5.0 << WindowFunction::FlatTop << 40.0;
}

void TestSpectrum::leakage()
{
    QFETCH(double, bins);
    QFETCH(double, offsetV);
    QFETCH(WindowFunction, window);
    QFETCH(double, lowerDb);

    const QList<QPointF> points = exactSine(500, bins, 3.0, offsetV);
    const Spectrum windowed = computeSpectrum(points, kMicrosecond, window);
    const Spectrum rectangular = computeSpectrum(points, kMicrosecond, WindowFunction::Rectangular);
    QCOMPARE(windowed.dbv.size(), rectangular.dbv.size());

    // The strongest bin of each far from the peak and from DC.
    auto farLeakage = [bins](const Spectrum &s) {
        double level = kSpectrumFloorDbv;
        for (std::size_t k = 20; k < s.dbv.size(); ++k) {
            if (std::abs(double(k) - bins) >= 20)
                level = std::max(level, s.dbv[k]);
        }
        return level;
    };
    const double rect = farLeakage(rectangular);
    const double other = farLeakage(windowed);
    QVERIFY2(other < rect - lowerDb, describe(other, rect));
}

// The whole record of 500 samples, as the instrument sent it, at every time
// base; the peak is the wave's fundamental even with a few periods only, its
// line inside the window's main lobe around DC (137 Hz at 1 ms/div is 2.7
// bins: flat top's lobe spans 5).
void TestSpectrum::peakOfTheWholeRecord_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<double>("frequencyHz");
    QTest::addColumn<WindowFunction>("window");
    for (const WindowFunction w : kWindowFunctions) {
        const QByteArray name = windowFunctionName(w).toLatin1();
        QTest::addRow("1 kHz at 100 us/div, %s", name.constData())
            << QByteArray("100us/div model 3") << 1000.0 << w;
        QTest::addRow("137 Hz at 1 ms/div, %s", name.constData())
            << QByteArray("1ms/div") << 137.0 << w;
        QTest::addRow("two periods: 100 Hz at 1 ms/div, %s", name.constData())
            << QByteArray("1ms/div") << 100.0 << w;
        QTest::addRow("three periods: 15 Hz at 10 ms/div, %s", name.constData())
            << QByteArray("10ms/div") << 15.0 << w;
    }
}

void TestSpectrum::peakOfTheWholeRecord()
{
    QFETCH(QByteArray, setting);
    QFETCH(double, frequencyHz);
    QFETCH(WindowFunction, window);
    const ScopeSetting &s = scopeSetting(setting.constData());
    const std::vector<int> frame = sampleFrame(squareWave(frequencyHz, 50.0, 20, 200), s);
    QList<QPointF> record;
    for (int i = 0; i < kFrameSamples; ++i)
        record.append(QPointF(i * sampleSpacing(s), volts(frame[std::size_t(i)])));
    const Spectrum spectrum = computeSpectrum(record, sampleSpacing(s) * unitSeconds(s), window);
    const std::optional<SpectrumPeak> peak = strongestPeak(spectrum);
    QVERIFY(peak);
    // Not a harmonic, not the DC lobe: within a bin of the fundamental.
    QVERIFY2(std::abs(peak->hz - frequencyHz) <= spectrum.binHz, describe(peak->hz, frequencyHz));
    // Bin 0 keeps the DC level, 2.16 V (half way between the levels); flat
    // top weighs so short a stretch that a few periods move its mean.
    if (window != WindowFunction::FlatTop)
        QVERIFY2(std::abs(spectrum.dbv[0] - 20 * std::log10((volts(20) + volts(200)) / 2)) < 1.0,
                 describe(spectrum.dbv[0], 20 * std::log10((volts(20) + volts(200)) / 2)));
}

void TestSpectrum::aliasNoteSaysWhatMayFold_data()
{
    QTest::addColumn<double>("rateHz");      // NaN: unknown
    QTest::addColumn<double>("generatorHz"); // NaN: unknown
    QTest::addColumn<QString>("note");
    const QString fold = QStringLiteral("no anti-alias filter: lines above fs/2 = %1 fold back as "
                                        "aliases");
    const QString every =
        QStringLiteral("generator above fs/2: every line may be an alias (no anti-alias filter)");
    QTest::newRow("100 us/div, 1 kHz") << 50000.0 << 1000.0 << fold.arg("25.00 kHz");
    QTest::newRow("100 us/div, 45 kHz") << 50000.0 << 45000.0 << every;
    QTest::newRow("100 us/div, 26 kHz: just above fs/2") << 50000.0 << 26000.0 << every;
    QTest::newRow("100 us/div, 25 kHz: at fs/2") << 50000.0 << 25000.0 << fold.arg("25.00 kHz");
    QTest::newRow("10 ms/div, generator unknown") << 2500.0 << kNan << fold.arg("1.250 kHz");
    QTest::newRow("rate unknown") << kNan << 1000.0 << QString();
}

void TestSpectrum::aliasNoteSaysWhatMayFold()
{
    QFETCH(double, rateHz);
    QFETCH(double, generatorHz);
    QFETCH(QString, note);
    const auto known = [](double v) { return std::isnan(v) ? std::nullopt : std::optional(v); };
    QCOMPARE(aliasNote(known(rateHz), known(generatorHz)), note);
}

// Sweeps of no use for a spectrum give an empty one; any other gives finite
// levels under every window. The samples are the points' finite volts (an
// aligned average leaves out what no sweep covers), spaced by the sweep's
// own sample period. peak: Hann finds one (a wave on show); without it, no
// window finds one.
void TestSpectrum::badInput_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<double>("spacing"); // seconds
    QTest::addColumn<bool>("empty");
    QTest::addColumn<bool>("peak");

    const ScopeSetting &ms = scopeSetting("1ms/div");
    const double spacing = sampleSpacing(ms) * unitSeconds(ms);
    const QList<QPointF> square = sweepOf(squareWave(1000.0, 50.0, 20, 200), ms.name);
    QTest::newRow("no points") << QList<QPointF>{} << spacing << true << false;
    QTest::newRow("one point") << QList<QPointF>{{0, 1}} << spacing << true << false;
    QTest::newRow("two points") << QList<QPointF>{{0, 1}, {1, 2}} << spacing << true << false;
    QTest::newRow("three points") << square.first(3) << spacing << true << false;
    QTest::newRow("four points") << QList<QPointF>{{0, 0}, {1, 5}, {2, 0}, {3, 5}} << spacing
                                 << false << true;
    QTest::newRow("five points, odd")
        << QList<QPointF>{{0, 0}, {1, 5}, {2, 0}, {3, 5}, {4, 0}} << spacing << false << true;
    QTest::newRow("flat line") << sweepOf(flatLine(100), ms.name) << spacing << false << false;
    QTest::newRow("flat line at 0 V") << sweepOf(flatLine(0), ms.name) << spacing << false << false;
    QTest::newRow("less than two periods")
        << sweepOf(squareWave(70.0, 50.0, 20, 200), ms.name) << spacing << false << true;
    QTest::newRow("clipped sine") << sweepOf(sineWave(440.0, 127.5, 400.0), ms.name) << spacing
                                  << false << true;
    // Slots of an aligned average that no sweep covered: left out.
    QList<QPointF> uncovered = square;
    for (int i = 0; i < 40; ++i)
        uncovered[i].setY(kNan);
    uncovered[499].setY(std::numeric_limits<double>::infinity());
    QTest::newRow("volts that are not numbers, left out") << uncovered << spacing << false << true;
    QList<QPointF> allNan = square.first(10);
    for (QPointF &p : allNan)
        p.setY(kNan);
    QTest::newRow("no finite volts") << allNan << spacing << true << false;
    QTest::newRow("no sample period (time scale unknown)") << square << 0.0 << true << false;
    QTest::newRow("negative sample period") << square << -spacing << true << false;
    QTest::newRow("sample period not a number") << square << kNan << true << false;
}

void TestSpectrum::badInput()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(double, spacing);
    QFETCH(bool, empty);
    QFETCH(bool, peak);

    for (WindowFunction w : kWindowFunctions) {
        const Spectrum s = computeSpectrum(points, spacing, w);
        QCOMPARE(s.dbv.empty(), empty);
        QVERIFY(std::isfinite(s.binHz) && std::isfinite(s.nyquistHz()));
        for (double level : s.dbv)
            QVERIFY2(std::isfinite(level) && level >= kSpectrumFloorDbv, QByteArray::number(level));
        const std::optional<SpectrumPeak> found = strongestPeak(s);
        if (!peak || w == WindowFunction::Hann)
            QCOMPARE(bool(found), peak);
        if (found)
            QVERIFY(std::isfinite(found->hz) && std::isfinite(found->dbv) && found->hz > 0);
    }
}

void TestSpectrum::csvText_data()
{
    QTest::addColumn<Spectrum>("spectrum");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("nyquistHz");

    QTest::newRow("three bins") << Spectrum{12.5, {-200.0, 3.5, -20.25}}
                                << QByteArray("frequency_hz,dbv\n0,-200\n12.5,3.5\n25,-20.25\n")
                                << 25.0;
    // Large frequencies stay in plain notation: 100000, not 1e+05.
    QTest::newRow("plain notation")
        << Spectrum{50000.0, {0.0, 1.0, 2.0}}
        << QByteArray("frequency_hz,dbv\n0,0\n50000,1\n100000,2\n") << 100000.0;
    QTest::newRow("empty") << Spectrum{} << QByteArray("frequency_hz,dbv\n") << 0.0;
}

void TestSpectrum::csvText()
{
    QFETCH(Spectrum, spectrum);
    QFETCH(QByteArray, text);
    QFETCH(double, nyquistHz);

    QCOMPARE(spectrumCsv(spectrum), text);
    QCOMPARE(spectrum.nyquistHz(), nyquistHz);
}

QTEST_APPLESS_MAIN(TestSpectrum)
#include "tst_frequencydomain.moc"
