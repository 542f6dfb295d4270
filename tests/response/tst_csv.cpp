// A response as CSV: written and read back (also as a calibration), and
// malformed files refused with one clear error naming the line.

#include "response/ResponseCsv.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace response;

namespace {

ResponsePoint point(int f, std::optional<double> measured, std::optional<double> gain,
                    std::optional<double> uncertainty, unsigned flags)
{
    ResponsePoint p;
    p.setFrequencyHz = f;
    p.measuredFrequencyHz = measured;
    p.gainDb = gain;
    p.uncertaintyDb = uncertainty;
    p.flags = flags;
    return p;
}

// One point of every kind: measured, calibrated or not, an upper bound, one
// not measured, and the flags that go with them.
std::vector<ResponsePoint> mixedResponse()
{
    return {
        point(31, 31.012, -0.004, 0.051, kUncalibrated),
        point(1000, 1003.125, -3.021, 0.046, 0),
        point(6185, 6185.5, -15.94, 0.095, kHarmonicAlias | kOffFrequency),
        point(12341, std::nullopt, -41.31, std::nullopt, kUpperBound | kFewSamples),
        point(15537, std::nullopt, std::nullopt, std::nullopt, kNoSweep | kFewSamples),
        point(19560, 19559.875, -25.84, 0.291, kFewSamples | kClipped),
    };
}

bool near(const std::optional<double> &a, const std::optional<double> &b)
{
    return a.has_value() == b.has_value() && (!a || std::abs(*a - *b) <= 0.0005);
}

void compareResponses(const std::vector<ResponsePoint> &read, const std::vector<ResponsePoint> &written)
{
    QCOMPARE(read.size(), written.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        QCOMPARE(read[i].setFrequencyHz, written[i].setFrequencyHz);
        QVERIFY(near(read[i].measuredFrequencyHz, written[i].measuredFrequencyHz));
        QVERIFY(near(read[i].gainDb, written[i].gainDb));
        QVERIFY(near(read[i].uncertaintyDb, written[i].uncertaintyDb));
        QCOMPARE(read[i].flags, written[i].flags);
    }
}

constexpr const char *kHeader = "set_frequency_hz,measured_frequency_hz,gain_db,gain_uncertainty_db,flags\n";

} // namespace

class TestCsv : public QObject {
    Q_OBJECT

private slots:
    void text();
    void roundTrip();
    void fileRoundTrip();
    void calibrationReadBack();
    void toleratedLayout();
    void malformed_data();
    void malformed();
    void unreadableFiles();
};

void TestCsv::text()
{
    const std::string csv = responseCsv({point(1000, 1000.4124, -3.0214, 0.0456, 0),
                                         point(20000, std::nullopt, -41.3, std::nullopt,
                                               kUpperBound | kFewSamples)});
    QCOMPARE(csv, std::string(kHeader) + "1000,1000.412,-3.021,0.046,\n"
                                         "20000,,-41.300,,upper-bound few-samples\n");
    QCOMPARE(responseCsv({}), std::string(kHeader));
}

void TestCsv::roundTrip()
{
    const std::vector<ResponsePoint> written = mixedResponse();
    const CsvRead read = parseResponseCsv(responseCsv(written));
    QVERIFY2(read.ok(), read.error.c_str());
    compareResponses(read.points, written);
}

void TestCsv::fileRoundTrip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("response.csv"));
    QCOMPARE(writeResponseCsv(path, mixedResponse()), std::string());
    const CsvRead read = readResponseCsv(path);
    QVERIFY2(read.ok(), read.error.c_str());
    compareResponses(read.points, mixedResponse());
    // Written again, the file is replaced whole.
    QCOMPARE(writeResponseCsv(path, {}), std::string());
    QVERIFY(readResponseCsv(path).points.empty());
}

// A response measured on a through connection, saved and loaded, is the
// calibration of later runs.
void TestCsv::calibrationReadBack()
{
    const std::vector<ResponsePoint> through{point(100, 100.01, -0.2, 0.05, kUncalibrated),
                                             point(1000, 999.98, -0.4, 0.05, kUncalibrated),
                                             point(10000, std::nullopt, -38, std::nullopt,
                                                   kUncalibrated | kUpperBound)};
    const CsvRead read = parseResponseCsv(responseCsv(through));
    QVERIFY(read.ok());
    const std::optional<Calibration> c = Calibration::fromPoints(read.points);
    QVERIFY(c);
    QVERIFY(std::abs(c->at(316.2278)->gainDb + 0.3) < 1e-3);
    QVERIFY(!c->at(5000)); // beyond the last measured point
    // A calibrated response is no calibration.
    std::string error;
    QVERIFY(!Calibration::fromPoints(parseResponseCsv(responseCsv(mixedResponse())).points, &error));
    QVERIFY(!error.empty());
}

void TestCsv::toleratedLayout()
{
    const CsvRead read = parseResponseCsv("\xEF\xBB\xBF" "\r\n"
                                          "set_frequency_hz,measured_frequency_hz,gain_db,gain_uncertainty_db,flags\r\n"
                                          " 100 , 100.5 , -1.5 , 0.1 , uncalibrated \r\n"
                                          "\r\n"
                                          "200,,-60,,upper-bound\r\n");
    QVERIFY2(read.ok(), read.error.c_str());
    QCOMPARE(read.points.size(), std::size_t(2));
    QCOMPARE(*read.points[0].gainDb, -1.5);
    QVERIFY(read.points[1].has(kUpperBound));
}

// Each malformed text gives no points and an error that says where.
void TestCsv::malformed_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    const QByteArray header(kHeader);

    QTest::newRow("empty") << QByteArray() << "no header";
    QTest::newRow("another header") << QByteArray("time,volts\n0,1\n") << "line 1: the header";
    QTest::newRow("a column short") << header + "1000,1000,-3,0.1\n" << "line 2: 4 fields";
    QTest::newRow("a column over") << header + "1000,1000,-3,0.1,,x\n" << "line 2: 6 fields";
    QTest::newRow("gain not a number") << header + "1000,1000,abc,0.1,\n" << "line 2: the gain 'abc'";
    QTest::newRow("gain nan") << header + "1000,1000,nan,0.1,\n" << "line 2: the gain 'nan'";
    QTest::newRow("uncertainty inf") << header + "1000,1000,-3,inf,\n" << "line 2: the uncertainty 'inf'";
    QTest::newRow("set frequency with decimals") << header + "1000.5,1000,-3,0.1,\n" << "line 2: the set frequency";
    QTest::newRow("set frequency zero") << header + "0,1000,-3,0.1,\n" << "line 2: the set frequency";
    QTest::newRow("set frequency huge") << header + "99999999999,1000,-3,0.1,\n" << "line 2: the set frequency";
    QTest::newRow("measured frequency negative") << header + "1000,-1000,-3,0.1,\n" << "line 2: the measured";
    QTest::newRow("uncertainty negative") << header + "1000,1000,-3,-0.1,\n" << "line 2: the uncertainty is negative";
    QTest::newRow("unknown flag") << header + "1000,1000,-3,0.1,fine\n" << "line 2: unknown flag";
    QTest::newRow("gain missing") << header + "1000,1000,,0.1,\n" << "line 2: no gain";
    QTest::newRow("gain where none was measured") << header + "1000,,-3,,no-sweep\n" << "line 2: a gain for";
    QTest::newRow("measured gain without uncertainty") << header + "1000,1000,-3,,\n" << "line 2: no uncertainty";
    QTest::newRow("bound with uncertainty") << header + "1000,,-60,0.1,upper-bound\n" << "line 2: an uncertainty";
    QTest::newRow("frequencies not increasing") << header + "1000,1000,-3,0.1,\n" + "1000,1000,-3,0.1,\n"
                                                 << "line 3: the set frequencies do not increase";
    QTest::newRow("bad row after good ones") << header + "100,100,-1,0.1,\n" + "200,200,-2,0.1,\n" + "300;300;-3;0.1;\n"
                                              << "line 4: 1 fields";
    QTest::newRow("binary") << header + QByteArray("1000,\0\0\0,-3,0.1,\n", 17) << "NUL";
    QTest::newRow("too large") << header + QByteArray(int(kMaxCsvBytes), ' ') << "larger than";
}

void TestCsv::malformed()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    const CsvRead read = parseResponseCsv(std::string_view(text.constData(), std::size_t(text.size())));
    QVERIFY(!read.ok());
    QVERIFY(read.points.empty());
    QVERIFY2(QString::fromStdString(read.error).contains(error), read.error.c_str());
}

void TestCsv::unreadableFiles()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.csv"));
    const CsvRead read = readResponseCsv(missing);
    QVERIFY(!read.ok());
    QVERIFY(QString::fromStdString(read.error).contains(missing));
    QVERIFY(!writeResponseCsv(dir.filePath(QStringLiteral("no/such/folder/r.csv")), {}).empty());
    // A file larger than any response is refused without reading it all.
    QFile big(dir.filePath(QStringLiteral("big.csv")));
    QVERIFY(big.open(QIODevice::WriteOnly));
    big.write(kHeader);
    big.write(QByteArray(3 * int(kMaxCsvBytes), '\n'));
    big.close();
    QVERIFY(QString::fromStdString(readResponseCsv(big.fileName()).error).contains(QStringLiteral("larger than")));
}

QTEST_APPLESS_MAIN(TestCsv)
#include "tst_csv.moc"
