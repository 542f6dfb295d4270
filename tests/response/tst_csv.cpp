// A response as CSV: written and read back (also as a calibration), and
// malformed files refused with one clear error naming the line.

#include "response/ResponseCsv.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cmath>

using namespace response;

namespace {

// The optionals take std::nullopt for a field left empty. Nothing here checks that the fields and
// flags agree, so a point meant to be read back must be a combination the parser accepts, such as
// an upper bound without an uncertainty.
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
    // Two properties matter to the tests that compare by index after a round trip: the set
    // frequencies ascend, since the parser returns its points in that order, and no value has more
    // than three decimals, so writing loses nothing. Only the first point is uncalibrated, which
    // calibrationReadBack needs for its refusal.
    return {
        point(31, 31.012, -0.004, 0.051, kUncalibrated),
        point(1000, 1003.125, -3.021, 0.046, 0),
        point(6185, 6185.5, -15.94, 0.095, kHarmonicAlias | kOffFrequency),
        point(12341, std::nullopt, -41.31, std::nullopt, kUpperBound | kFewSamples),
        point(15537, std::nullopt, std::nullopt, std::nullopt, kNoSweep | kFewSamples),
        point(19560, 19559.875, -25.84, 0.291, kFewSamples | kClipped),
    };
}

// The tolerance is half of the last decimal written: 1000.4124 comes back as 1000.412, which is
// 0.0004 off and passes. Two empty values are equal, an empty one and a number are not, and
// testing !a first keeps an empty optional from being dereferenced.
bool near(const std::optional<double> &a, const std::optional<double> &b)
{
    return a.has_value() == b.has_value() && (!a || std::abs(*a - *b) <= 0.0005);
}

// A failing QCOMPARE or QVERIFY returns from this helper only: the test is marked as failed, but
// its caller runs on. The sizes are compared first because the loop indexes both vectors by the
// size of one.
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

// Ends in a newline, so rows can be appended to it directly. text() compares the writer's output
// with it byte for byte.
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
    void writesOnlyNumbers();
};

// Pins the exact text: three decimals (-3.0214 becomes -3.021, 0.0456 becomes 0.046), nothing
// between the commas for an empty value, flags separated by a space, and a closing comma even when
// no flag is set.
void TestCsv::text()
{
    const std::string csv = responseCsv({point(1000, 1000.4124, -3.0214, 0.0456, 0),
                                         point(20000, std::nullopt, -41.3, std::nullopt,
                                               kUpperBound | kFewSamples)});
    QCOMPARE(csv, std::string(kHeader) + "1000,1000.412,-3.021,0.046,\n"
                                         "20000,,-41.300,,upper-bound few-samples\n");
    // An empty response is still a header, since a text without one is refused on reading.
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
    // The writer returns its error as text, empty on success, so a failure here prints the reason.
    QCOMPARE(writeResponseCsv(path, mixedResponse()), std::string());
    const CsvRead read = readResponseCsv(path);
    QVERIFY2(read.ok(), read.error.c_str());
    compareResponses(read.points, mixedResponse());
    // Written again, the file is replaced whole.
    QCOMPARE(writeResponseCsv(path, {}), std::string());
    // A row left over from the longer first write would show up here as a point.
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
    // 316.2278 Hz is the square root of 100 × 1000, halfway between the two points in log f, so
    // the gain is the mean of -0.2 and -0.4 dB.
    QVERIFY(std::abs(c->at(316.2278)->gainDb + 0.3) < 1e-3);
    // The point at 10000 Hz is an upper bound and is left out of the calibration, which therefore
    // ends at 1000 Hz. Were it used, 5000 Hz would get an interpolated gain.
    QVERIFY(!c->at(5000)); // beyond the last measured point
    // A calibrated response is no calibration.
    std::string error;
    QVERIFY(!Calibration::fromPoints(parseResponseCsv(responseCsv(mixedResponse())).points, &error));
    QVERIFY(!error.empty());
}

void TestCsv::toleratedLayout()
{
    // Covers a byte order mark, CRLF line ends, blank lines before the header and between rows,
    // and spaces around the fields.
    const CsvRead read = parseResponseCsv("\xEF\xBB\xBF" "\r\n"
                                          "set_frequency_hz,measured_frequency_hz,gain_db,gain_uncertainty_db,flags\r\n"
                                          " 100 , 100.5 , -1.5 , 0.1 , uncalibrated \r\n"
                                          "\r\n"
                                          "200,,-60,,upper-bound\r\n"
                                          "150,150,-2,0.1,fewer-sweeps\r\n");
    QVERIFY2(read.ok(), read.error.c_str());
    // Rows out of order (points added after the plan's) come back in order.
    QCOMPARE(read.points.size(), std::size_t(3));
    QCOMPARE(*read.points[0].gainDb, -1.5);
    QCOMPARE(read.points[1].setFrequencyHz, 150);
    QVERIFY(read.points[1].has(kFewerSweeps));
    QVERIFY(read.points[2].has(kUpperBound));
}

// Each malformed text gives no points and an error that says where.
void TestCsv::malformed_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    const QByteArray header(kHeader);

    QTest::newRow("empty") << QByteArray() << "no header";
    QTest::newRow("another header") << QByteArray("time,volts\n0,1\n") << "line 1: the header";
    // Five fields need four commas, so a row without flags must still end in one; this row has
    // three.
    QTest::newRow("a column short") << header + "1000,1000,-3,0.1\n" << "line 2: 4 fields";
    QTest::newRow("a column over") << header + "1000,1000,-3,0.1,,x\n" << "line 2: 6 fields";
    QTest::newRow("gain not a number") << header + "1000,1000,abc,0.1,\n" << "line 2: the gain 'abc'";
    // Common number parsers accept "nan" and "inf" as valid, so being parsed is not enough for a
    // field to pass.
    QTest::newRow("gain nan") << header + "1000,1000,nan,0.1,\n" << "line 2: the gain 'nan'";
    QTest::newRow("uncertainty inf") << header + "1000,1000,-3,inf,\n" << "line 2: the uncertainty 'inf'";
    QTest::newRow("set frequency with decimals") << header + "1000.5,1000,-3,0.1,\n" << "line 2: the set frequency";
    QTest::newRow("set frequency zero") << header + "0,1000,-3,0.1,\n" << "line 2: the set frequency";
    // 99999999999 is beyond a 32-bit integer, whose maximum is 2147483647.
    QTest::newRow("set frequency huge") << header + "99999999999,1000,-3,0.1,\n" << "line 2: the set frequency";
    QTest::newRow("measured frequency negative") << header + "1000,-1000,-3,0.1,\n" << "line 2: the measured";
    QTest::newRow("uncertainty negative") << header + "1000,1000,-3,-0.1,\n" << "line 2: the uncertainty '-0.1' is not from 0";
    // Values no measurement gives: refused, not taken as a 0 dB.
    QTest::newRow("gain 1e300") << header + "1000,1000,1e300,0.1,uncalibrated\n" << "line 2: the gain '1e300' is beyond";
    QTest::newRow("gain -1e60") << header + "1000,1000,-1e60,0.1,uncalibrated\n" << "line 2: the gain '-1e60' is beyond";
    QTest::newRow("uncertainty 1e60") << header + "1000,1000,-3,1e60,uncalibrated\n" << "line 2: the uncertainty '1e60'";
    QTest::newRow("measured frequency 1e300") << header + "1000,1e300,-3,0.1,\n" << "line 2: the measured";
    // A long field is quoted in part: the error stays one short line.
    QTest::newRow("200000 digits") << header + "1000,1000," + QByteArray(200000, '7') + ",0.1,\n"
                                   << "line 2: the gain '77777777777777777777777777777777…' (200000 characters)";
    QTest::newRow("unknown flag") << header + "1000,1000,-3,0.1,fine\n" << "line 2: unknown flag";
    QTest::newRow("gain missing") << header + "1000,1000,,0.1,\n" << "line 2: no gain";
    // The flags decide which fields may be filled: no-sweep and no-fit exclude a gain, a measured
    // gain needs an uncertainty, and an upper bound must have none.
    QTest::newRow("gain where none was measured") << header + "1000,,-3,,no-sweep\n" << "line 2: a gain for";
    QTest::newRow("gain where none was fitted") << header + "1000,,-3,,no-fit\n" << "line 2: a gain for";
    QTest::newRow("measured gain without uncertainty") << header + "1000,1000,-3,,\n" << "line 2: no uncertainty";
    QTest::newRow("bound with uncertainty") << header + "1000,,-60,0.1,upper-bound\n" << "line 2: an uncertainty";
    // The error names the line of the repetition, not of the first occurrence, and the two need
    // not be adjacent.
    QTest::newRow("a frequency twice") << header + "1000,1000,-3,0.1,\n" + "2000,2000,-3,0.1,\n" + "1000,1000,-3,0.1,\n"
                                       << "line 4: the set frequency 1000 Hz comes a second time";
    // Without commas the whole row is one field. The two good rows before it are dropped too, as
    // malformed() expects no points at all.
    QTest::newRow("bad row after good ones") << header + "100,100,-1,0.1,\n" + "200,200,-2,0.1,\n" + "300;300;-3;0.1;\n"
                                              << "line 4: 1 fields";
    // The length 17 is given because a QByteArray made from the bare literal would end at the
    // first NUL, after "1000,".
    QTest::newRow("binary") << header + QByteArray("1000,\0\0\0,-3,0.1,\n", 17) << "NUL";
    // The header comes on top of kMaxCsvBytes spaces, so the text exceeds the limit whatever its
    // value.
    QTest::newRow("too large") << header + QByteArray(int(kMaxCsvBytes), ' ') << "larger than";
}

void TestCsv::malformed()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    // The view is built with its size, so NUL bytes within the text reach the parser instead of
    // ending it.
    const CsvRead read = parseResponseCsv(std::string_view(text.constData(), std::size_t(text.size())));
    QVERIFY(!read.ok());
    QVERIFY(read.points.empty());
    QVERIFY2(QString::fromStdString(read.error).contains(error), read.error.c_str());
    QVERIFY(read.error.size() < 200);
}

void TestCsv::unreadableFiles()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.csv"));
    const CsvRead read = readResponseCsv(missing);
    QVERIFY(!read.ok());
    QVERIFY(QString::fromStdString(read.error).contains(missing));
    // The writer does not create missing folders; it reports the failure.
    QVERIFY(!writeResponseCsv(dir.filePath(QStringLiteral("no/such/folder/r.csv")), {}).empty());
    // A file larger than any response is refused without reading it all.
    QFile big(dir.filePath(QStringLiteral("big.csv")));
    QVERIFY(big.open(QIODevice::WriteOnly));
    big.write(kHeader);
    // Blank lines are tolerated by the parser, so only the size can cause the refusal.
    big.write(QByteArray(3 * int(kMaxCsvBytes), '\n'));
    // Closing flushes the buffered bytes, so the reader finds the file at its full size.
    big.close();
    QVERIFY(QString::fromStdString(readResponseCsv(big.fileName()).error).contains(QStringLiteral("larger than")));
    // A pipe would block the reader until its writer came: it is not opened.
    const QString fifo = dir.filePath(QStringLiteral("fifo.csv"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(QString::fromStdString(readResponseCsv(fifo).error).contains(QStringLiteral("not a regular file")));
    QVERIFY(QString::fromStdString(readResponseCsv(dir.path()).error).contains(QStringLiteral("not a regular file")));
}

// Whatever a point holds, every field written is a number or empty: a gain
// of 1e60 is written whole (and refused on reading), never as NUL bytes.
void TestCsv::writesOnlyNumbers()
{
    // Fixed notation makes these fields long: 1e60 has 61 digits before the decimal point and
    // 1e300 has 301, far more than an ordinary gain or frequency needs.
    const std::string text = responseCsv({point(1000, 1000.0, 1e60, 1e60, kUncalibrated),
                                          point(2000, 1e300, -1e300, 0.1, kUncalibrated)});
    QVERIFY(text.find('\0') == std::string::npos);
    // Only the leading 1 and fifteen zeros are checked: a double keeps about 15 to 17 significant
    // digits, so the later digits of 1e300 need not be zeros.
    QVERIFY(text.find("\n2000,1" + std::string(15, '0')) != std::string::npos);
    // Read back as a number: refused for its size, not for its form.
    const CsvRead read = parseResponseCsv(text);
    QVERIFY(!read.ok());
    QVERIFY2(read.error.find("beyond") != std::string::npos, read.error.c_str());
}

// No application object is created, as nothing here needs an event loop. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_APPLESS_MAIN(TestCsv)
#include "tst_csv.moc"
