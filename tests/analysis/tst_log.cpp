// The measurement log: the text of a row, the header written once to a new or
// empty file and never again when appending, each row in the file when
// append() returns, a write that fails or a file that goes stopping the log
// with one error text, and memory that does not grow with the rows.

#include "analysis/MeasurementLog.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

#include <cstdlib>
#include <ctime>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace analysis;

class TestLog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void row_data();
    void row();
    void header_data();
    void header();
    void cannotStart_data();
    void cannotStart();
    void writeFails_data();
    void writeFails();
    void gone_data();
    void gone();
    void memoryStaysFlat();
};

namespace {

const QByteArray kHeader =
    "time,frequency_hz,period_s,duty_percent,max_v,min_v,pp_v,mean_v,rms_v,rise_s,fall_s,flag,"
    "time_per_div_s,sample_rate_hz,range_v,generator_hz,generator_duty_percent,trigger_level_v,"
    "trigger_edge\n";

using Settings = std::optional<sweeps::CaptureSettings>;

const QDateTime kWhen(QDate(2024, 3, 5), QTime(7, 8, 9, 45));

MeasurementValues someValues()
{
    return {1000.0, 0.001, 50.0, 4.8, 0.2, 4.6, 2.5, 3.4, 3.2e-5, std::nullopt};
}

QByteArray fileText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "(cannot read)";
    return file.readAll();
}

} // namespace

void TestLog::initTestCase()
{
    // A fixed zone without daylight saving, nine hours east of UTC.
    qputenv("TZ", "JST-9");
    tzset();
    // A default locale with a decimal comma: the rows must not use it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void TestLog::row_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<MeasurementValues>("values");
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<QByteArray>("text");

    // Large and small numbers in plain notation: 200000, 0.00000012.
    QTest::newRow("every value, a UTC time written as local time")
        << QDateTime(QDate(2024, 3, 5), QTime(22, 8, 9, 45), Qt::UTC)
        << MeasurementValues{200000.0, 0.000005, 49.5, 4.8, -0.2, 5.0, 2.5, 3.1, 1.2e-7, 1.6e-7}
        << QStringList() << Settings()
        << QByteArray(
               "2024-03-06 "
               "07:08:09.045,200000,0.000005,49.5,4.8,-0.2,5,2.5,3.1,0.00000012,0.00000016,"
               ",,,,,,,\n");
    QTest::newRow("unknown values are empty fields")
        << QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59, 999))
        << MeasurementValues{std::nullopt, std::nullopt, std::nullopt, 4.8, 0.2}
        << QStringList{QStringLiteral("generator above fs/2")} << Settings()
        << QByteArray("2025-12-31 23:59:59.999,,,,4.8,0.2,,,,,,generator above fs/2,,,,,,,\n");
    QTest::newRow("nothing known") << kWhen << MeasurementValues{} << QStringList() << Settings()
                                   << QByteArray("2024-03-05 07:08:09.045,,,,,,,,,,,,,,,,,,\n");
    QTest::newRow("shortest text that reads back exactly")
        << kWhen << MeasurementValues{1.0 / 3.0} << QStringList() << Settings()
        << QByteArray("2024-03-05 07:08:09.045,0.3333333333333333,,,,,,,,,,,,,,,,,\n");
    // A flagged value is written with the note that flags it.
    QTest::newRow("few samples and an edge below a sample")
        << kWhen << MeasurementValues{24000.0, 1 / 24000.0}
        << QStringList{QStringLiteral("few samples"), QStringLiteral("rise < one sample")}
        << Settings()
        << QByteArray("2024-03-05 07:08:09.045,24000,0.000041666666666666665,,,,,,,,,"
                      "few samples; rise < one sample,,,,,,,\n");
    // A note never breaks the columns.
    QTest::newRow("a note with a comma and a line end")
        << kWhen << MeasurementValues{} << QStringList{QStringLiteral("a,b\nc")} << Settings()
        << QByteArray("2024-03-05 07:08:09.045,,,,,,,,,,,a b c,,,,,,,\n");

    // The settings the sweep was captured with, so that a row read alone
    // says how it was measured: seconds a division, samples a second,
    // range, generator, trigger level (none above 10 V) and edge.
    const sweeps::CaptureSettings ms1{.timeScale = 20, .unit = sweeps::TimeUnit::Milliseconds,
                                      .axisMax = 20, .voltRange = 5, .genFrequency = 1000,
                                      .genDuty = 50, .triggerLevel = 25, .triggerEdge = 'F'};
    QTest::newRow("1 ms/div, 5 V, 1 kHz, falling at 2.5 V")
        << kWhen << someValues() << QStringList() << Settings(ms1)
        << QByteArray("2024-03-05 07:08:09.045,1000,0.001,50,4.8,0.2,4.6,2.5,3.4,0.000032,,,"
                      "0.001,25000,5,1000,50,2.5,falling\n");
    const sweeps::CaptureSettings us100{.timeScale = 10000,
                                        .unit = sweeps::TimeUnit::Microseconds,
                                        .axisMax = 2000, .genFrequency = 20000, .genDuty = 30};
    QTest::newRow("100 μs/div, no trigger")
        << kWhen << MeasurementValues{} << QStringList() << Settings(us100)
        << QByteArray("2024-03-05 07:08:09.045,,,,,,,,,,,,0.0001,50000,10,20000,30,,rising\n");
}

void TestLog::row()
{
    QFETCH(QDateTime, when);
    QFETCH(MeasurementValues, values);
    QFETCH(QStringList, notes);
    QFETCH(Settings, settings);
    QFETCH(QByteArray, text);

    QCOMPARE(measurementLogRow(when, values, notes, settings), text);
}

// A log started on a file that is absent, empty, or holds an earlier log;
// then stopped and started again. The header is in the file exactly once,
// and every row is in it when append() returns.
void TestLog::header_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("header"); // what start() adds

    QTest::newRow("a new file") << false << QByteArray() << kHeader;
    QTest::newRow("an empty file") << true << QByteArray() << kHeader;
    QTest::newRow("a log from before") << true << kHeader + "2024-01-01 00:00:00.000,,,,,,,,,,\n"
                                       << QByteArray();
}

void TestLog::header()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, header);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("measurements.csv");
    if (exists) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }

    MeasurementLog log;
    QVERIFY(!log.running());
    QCOMPARE(log.start(path), QString());
    QVERIFY(log.running());
    QCOMPARE(log.path(), path);
    QByteArray expected = before + header;
    QCOMPARE(fileText(path), expected);

    for (int i = 0; i < 3; ++i) {
        const QDateTime when = kWhen.addMSecs(i * 250);
        QCOMPARE(log.append(when, someValues()), QString());
        expected += measurementLogRow(when, someValues());
        QCOMPARE(fileText(path), expected);
    }
    QCOMPARE(log.rows(), 3);

    log.stop();
    QVERIFY(!log.running());
    QCOMPARE(log.append(kWhen, someValues()), QString());
    QCOMPARE(fileText(path), expected);
    QCOMPARE(log.path(), path);

    // Started again on the same file: rows go on below, no second header.
    QCOMPARE(log.start(path), QString());
    QCOMPARE(log.rows(), 0);
    QCOMPARE(log.append(kWhen, MeasurementValues{}), QString());
    expected += measurementLogRow(kWhen, MeasurementValues{});
    QCOMPARE(fileText(path), expected);
    // What happened between sweeps: a row of its own, no gap.
    QCOMPARE(log.appendEvent(kWhen, QStringLiteral("instrument disconnected")), QString());
    expected += "2024-03-05 07:08:09.045,,,,,,,,,,,instrument disconnected,,,,,,,\n";
    QCOMPARE(fileText(path), expected);
    QCOMPARE(fileText(path).count(kHeader), 1);
}

void TestLog::cannotStart_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason"); // empty: any

    QTest::newRow("a folder that does not exist") << "/no/such/folder/m.csv" << QString();
    QTest::newRow("a folder") << QDir::tempPath() << QString();
    QTest::newRow("no path") << QString() << QString();
#ifdef Q_OS_LINUX
    // Every write to it fails with ENOSPC, the header's first.
    QTest::newRow("a full disk") << "/dev/full"
                                 << "No space left on device";
#endif
}

void TestLog::cannotStart()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);

    MeasurementLog log;
    const QString error = log.start(path);
    const QString prefix = "Could not log to " + path + ": ";
    QVERIFY2(error.startsWith(prefix) && error.size() > prefix.size(), qPrintable(error));
    if (!reason.isEmpty())
        QCOMPARE(error.mid(prefix.size()), reason);
    QVERIFY(!log.running());
    QCOMPARE(log.append(kWhen, someValues()), QString());
    QCOMPARE(log.rows(), 0);
}

// A write that fails while logging (the file may grow no further: no room at
// all, or room for part of the row) stops the log with one error text.
void TestLog::writeFails_data()
{
    QTest::addColumn<int>("room");

    QTest::newRow("no room") << 0;
    QTest::newRow("room for part of a row") << 5;
}

void TestLog::writeFails()
{
#ifdef Q_OS_LINUX
    QFETCH(int, room);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("measurements.csv");
    MeasurementLog log;
    QCOMPARE(log.start(path), QString());
    QCOMPARE(log.append(kWhen, someValues()), QString());
    const QByteArray written = fileText(path);

    // The limit on a file's size makes a write fail as a full disk does;
    // beyond it the process would get SIGXFSZ, which is ignored here.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = rlim_t(written.size() + room);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const QString error = log.append(kWhen, someValues());
    const QString after = log.append(kWhen, someValues());
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &previous), 0);
    std::signal(SIGXFSZ, SIG_DFL);

    const QString prefix = "Logging stopped: " + path + ": ";
    QVERIFY2(error.startsWith(prefix) && error.size() > prefix.size(), qPrintable(error));
    QCOMPARE(after, QString());
    QVERIFY(!log.running());
    QCOMPARE(log.rows(), 1);
    QCOMPARE(fileText(path).left(written.size()), written);
    QCOMPARE(fileText(path).size(), written.size() + room);
#else
    QSKIP("needs a limit on the file size (Linux)");
#endif
}

// The file, or the folder it was in, removed while logging.
void TestLog::gone_data()
{
    QTest::addColumn<bool>("folder");

    QTest::newRow("the file removed") << false;
    QTest::newRow("its folder removed") << true;
}

void TestLog::gone()
{
    QFETCH(bool, folder);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString logs = dir.filePath("logs");
    QVERIFY(QDir().mkdir(logs));
    const QString path = logs + "/measurements.csv";

    MeasurementLog log;
    QCOMPARE(log.start(path), QString());
    QCOMPARE(log.append(kWhen, someValues()), QString());
    QVERIFY(folder ? QDir(logs).removeRecursively() : QFile::remove(path));

    QCOMPARE(log.append(kWhen, someValues()),
             "Logging stopped: " + path + ": the file or its folder is gone");
    QVERIFY(!log.running());
    QCOMPARE(log.append(kWhen, someValues()), QString());
    QCOMPARE(log.rows(), 1);
    QVERIFY(!QFile::exists(path));
}

// A hundred thousand rows, some 11 MB of text: the log's memory stays
// within a few MB of what it was, and the file holds every row.
void TestLog::memoryStaysFlat()
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed memory in quarantine: resident memory
    // grows whatever the log keeps, so it says nothing here.
    QSKIP("resident memory is not the log's under AddressSanitizer");
#elif defined(Q_OS_LINUX)
    auto residentBytes = [] {
        QFile statm("/proc/self/statm");
        if (!statm.open(QIODevice::ReadOnly))
            return -1LL;
        const QList<QByteArray> fields = statm.readAll().split(' ');
        return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1LL;
    };

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("measurements.csv");
    const QByteArray row = measurementLogRow(kWhen, someValues());
    MeasurementLog log;
    QCOMPARE(log.start(path), QString());
    constexpr int kWarmUp = 1000;
    constexpr int kRows = 100000;
    for (int i = 0; i < kWarmUp; ++i)
        QCOMPARE(log.append(kWhen, someValues()), QString());
    const long long before = residentBytes();
    QVERIFY(before > 0);
    for (int i = 0; i < kRows; ++i) {
        if (!log.append(kWhen, someValues()).isEmpty())
            QFAIL("a row failed");
    }
    const long long grown = residentBytes() - before;
    QVERIFY2(grown < 4 * 1024 * 1024, QByteArray::number(grown));
    QCOMPARE(log.rows(), kWarmUp + kRows);
    QCOMPARE(QFile(path).size(), kHeader.size() + (kWarmUp + kRows) * row.size());
#else
    QSKIP("reads the resident size from /proc");
#endif
}

QTEST_APPLESS_MAIN(TestLog)
#include "tst_log.moc"
