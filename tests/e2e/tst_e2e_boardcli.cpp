// The command line against the emulated board. What the panel's box
// reads of the board's generator looped back (frequency, duty, the two
// levels). The frequency response of an RC low-pass (corner 1 kHz) wired to
// the board, calibrated by a run on a plain wire: every point above -30 dB
// within 0.5 dB of theory, and the corner within 3 %. The calibration takes
// out what is the board's own (its generator's levels, its input's
// divider); what is left is the circuit.

#include "VirtualInstrument.h"
#include "response/ResponseCsv.h"
#include "response/ResponseCurve.h"
#include "tests/common/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// Runs scopelet-cli as a child process against emulated boards that the test starts itself, then
// judges the files the program writes. Each test, and each data row, gets a fresh work directory
// from init(), which path(), addBoard() and runCli() all build on. addBoard() starts a board on
// the port directory under it, and runCli() points the program at that same directory. Both report
// failure by their return value and leave the reason in m_why for the caller's QVERIFY2. One test
// reads the last JSON row of a measure run, the other the CSV of a calibrated response run.
constexpr int kRunMs = 120000;
constexpr double kCornerHz = 1000.0;
constexpr double kToleranceDb = 0.5;
constexpr double kFloorDb = -30.0;
// The loop-back's levels (firmware/README.md), read within 0.1 V (the
// samples' steps are 39 mV).
constexpr double kHighV = 5.0;
constexpr double kLowV = 0.5;
// Two sample steps off (78 mV) still pass, three (117 mV) do not.
constexpr double kLevelSlackV = 0.1;

// Gain of a first-order RC low-pass, taken from the squared amplitude ratio, hence 10 and not 20
// before the logarithm: -0.04 dB at 100 Hz, -3.01 dB at the corner, -20.04 dB at 10 kHz.
double lowpassDb(double hz)
{
    const double ratio = hz / kCornerHz;
    return -10.0 * std::log10(1.0 + ratio * ratio);
}

} // namespace

class BoardCliTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void measureReadsTheGenerator_data();
    void measureReadsTheGenerator();
    void lowpassAfterAThroughCalibration();

private:
    QString path(const QString &name) const { return QDir(m_work->path()).filePath(name); }
    // A board named name with the circuit; null on failure (with m_why).
    VirtualInstrument *addBoard(const QString &name, const QString &circuit);
    // Runs scopelet-cli with arguments to its end; true when it exited 0.
    bool runCli(const QString &name, const QStringList &arguments);

    std::unique_ptr<QTemporaryDir> m_work;
    // Owns the boards. Pointers from addBoard() stay valid while the vector grows, since only the
    // unique_ptrs move, and end with the clear() in cleanup().
    std::vector<std::unique_ptr<VirtualInstrument>> m_boards;
    QString m_why;
};

void BoardCliTest::init()
{
    QVERIFY2(VirtualInstrument::onBoard(), "run with SCOPELET_E2E_INSTRUMENT=board");
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    QVERIFY(QDir().mkdir(path(QStringLiteral("ports"))));
    QVERIFY(QDir().mkdir(path(QStringLiteral("runtime"))));
    // XDG_RUNTIME_DIR must be open to its owner alone; mkdir under a common umask would let others
    // read it.
    QFile::setPermissions(path(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void BoardCliTest::cleanup()
{
    // The boards go first, as the paths they were started with lie in the directory dropped below.
    m_boards.clear();
    if (QTest::currentTestFailed()) {
        m_work->setAutoRemove(false);
        qWarning("kept %s", qPrintable(m_work->path()));
    }
    m_work.reset();
}

VirtualInstrument *BoardCliTest::addBoard(const QString &name, const QString &circuit)
{
    auto board = std::make_unique<VirtualInstrument>();
    if (!board->start(QString(), path(QStringLiteral("ports")), m_work->path(), name,
                      {QStringLiteral("--circuit"), circuit})) {
        m_why = board->why();
        return nullptr;
    }
    m_boards.push_back(std::move(board));
    return m_boards.back().get();
}

bool BoardCliTest::runCli(const QString &name, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SCOPELET_PORT_DIR"), path(QStringLiteral("ports")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
    ChildProcess cli;
    if (!cli.start(QStringLiteral(SCOPELET_CLI_PATH), arguments, environment,
                   path(name + QStringLiteral(".log")), false)) {
        m_why = QStringLiteral("scopelet-cli did not start");
        return false;
    }
    // The exit code means something only after a normal exit, so the status is tested before it. A
    // run longer than kRunMs fails the same way, with the log so far as its reason.
    if (!cli.waitForExit(kRunMs) || cli.exitStatus() != QProcess::NormalExit
        || cli.exitCode() != 0) {
        QFile log(path(name + QStringLiteral(".log")));
        log.open(QIODevice::ReadOnly);
        m_why = QStringLiteral("scopelet-cli failed: ") + QString::fromLocal8Bit(log.readAll());
        return false;
    }
    return true;
}

void BoardCliTest::measureReadsTheGenerator_data()
{
    QTest::addColumn<QString>("timeBase");
    QTest::addColumn<int>("frequency");
    QTest::addColumn<int>("duty");
    QTest::addColumn<double>("sampleRate");

    // The rates are written out because they do not simply follow the time base: 25 samples a
    // division at 1 ms and 10 ms, but 5 at 100 us.
    QTest::newRow("1 ms/div, 1 kHz, 50 %") << "1ms" << 1000 << 50 << 25000.0;
    QTest::newRow("100 us/div, 2 kHz, 30 %") << "100us" << 2000 << 30 << 50000.0;
    QTest::newRow("10 ms/div, 50 Hz, 80 %") << "10ms" << 50 << 80 << 2500.0;
}

void BoardCliTest::measureReadsTheGenerator()
{
    QFETCH(QString, timeBase);
    QFETCH(int, frequency);
    QFETCH(int, duty);
    QFETCH(double, sampleRate);

    VirtualInstrument *board = addBoard(QStringLiteral("scope"), QStringLiteral("through"));
    QVERIFY2(board, qPrintable(m_why));
    const QString rows = path(QStringLiteral("measure.jsonl"));
    QVERIFY2(runCli(QStringLiteral("measure"),
                    {"measure", "--port", board->portPath(), "--time-base", timeBase,
                     "--frequency", QString::number(frequency), "--duty", QString::number(duty),
                     "--every", "1", "--seconds", "2.5", "--format", "json", "--output", rows}),
             qPrintable(m_why));
    QFile file(rows);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Without trimmed(), a final newline would leave an empty last element, counted as a row and
    // parsed below. An empty file still splits into one element, which the size check rejects.
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    QVERIFY2(lines.size() >= 2, "fewer than two rows");
    // The last row: a sweep taken well after the settings went out.
    const QJsonObject row = QJsonDocument::fromJson(lines.last()).object();
    QVERIFY2(!row.isEmpty(), lines.last().constData());
    // A key missing from the row reads as 0, which fails this and each check below, as no expected
    // value is that close to 0.
    QCOMPARE(row.value("sample_rate_hz").toDouble(), sampleRate);
    // The generator and the sampling share the board's clock: the frequency
    // is exact to the sweep's resolution, the duty to one sample a period.
    QVERIFY2(std::abs(row.value("frequency_hz").toDouble() / frequency - 1.0) < 0.005,
             lines.last().constData());
    // One sample as a percentage of the period: 1 kHz sampled at 25 kHz has 25 samples a period,
    // so 4 %; the 50 Hz row has 50, so 2 %. The 1e-9 lets a reading exactly one step off pass
    // despite rounding.
    const double dutyStep = 100.0 * frequency / sampleRate;
    QVERIFY2(std::abs(row.value("duty_percent").toDouble() - duty) <= dutyStep + 1e-9,
             lines.last().constData());
    QVERIFY2(std::abs(row.value("max_v").toDouble() - kHighV) <= kLevelSlackV,
             lines.last().constData());
    QVERIFY2(std::abs(row.value("min_v").toDouble() - kLowV) <= kLevelSlackV,
             lines.last().constData());
}

void BoardCliTest::lowpassAfterAThroughCalibration()
{
    VirtualInstrument *through = addBoard(QStringLiteral("through"), QStringLiteral("through"));
    QVERIFY2(through, qPrintable(m_why));
    VirtualInstrument *lowpass = addBoard(QStringLiteral("lowpass"), QStringLiteral("lowpass:1000"));
    QVERIFY2(lowpass, qPrintable(m_why));

    const QStringList plan{"response", "--from", "100", "--to", "10000", "--ppd", "10",
                           "--average", "2"};
    const QString calibration = path(QStringLiteral("through.csv"));
    // This run has to finish first: the CSV it writes is an input of the low-pass run.
    QVERIFY2(runCli(QStringLiteral("through"),
                    plan + QStringList{"--port", through->portPath(), "--output", calibration}),
             qPrintable(m_why));
    const QString measured = path(QStringLiteral("lowpass.csv"));
    QVERIFY2(runCli(QStringLiteral("lowpass"),
                    plan + QStringList{"--port", lowpass->portPath(), "--calibration", calibration,
                                       "--output", measured}),
             qPrintable(m_why));

    const response::CsvRead rows = response::readResponseCsv(measured);
    QVERIFY2(rows.ok(), rows.error.c_str());
    // The plan's 21 points, and those the run added to locate the corner.
    QVERIFY2(rows.points.size() >= 21, qPrintable(QString::number(rows.points.size())));
    int compared = 0;
    double worst = 0.0;
    QStringList off;
    for (const response::ResponsePoint &p : rows.points) {
        QVERIFY2(!p.has(response::kUncalibrated) && !p.has(response::kNoSweep),
                 qPrintable(QString::number(p.setFrequencyHz)));
        const double theory = lowpassDb(p.setFrequencyHz);
        // An upper bound is no reading to hold against theory. The floor is reached only near 31.6
        // kHz, well past the plan's end at 10 kHz.
        if (theory < kFloorDb || p.has(response::kUpperBound))
            continue;
        QVERIFY(p.gainDb);
        ++compared;
        const double error = *p.gainDb - theory;
        worst = std::max(worst, std::abs(error));
        if (std::abs(error) > kToleranceDb)
            off << QStringLiteral("%1 Hz: %2 dB, theory %3 dB")
                       .arg(p.setFrequencyHz)
                       .arg(*p.gainDb)
                       .arg(theory);
    }
    QVERIFY2(off.isEmpty(), qPrintable(off.join(QStringLiteral("; "))));
    // The list of misses is also empty when nothing was compared, so the count has to be checked
    // too.
    QVERIFY2(compared >= 21, qPrintable(QString::number(compared)));
    qInfo("largest error of %d points: %.3f dB", compared, worst);
    const std::vector<response::Corner> corners = response::corners(rows.points);
    // Ends the test before front() could be called on an empty list.
    QCOMPARE(corners.size(), std::size_t(1));
    QVERIFY(corners.front().falling);
    QVERIFY2(std::abs(corners.front().frequencyHz / kCornerHz - 1.0) <= 0.03,
             qPrintable(QString::number(corners.front().frequencyHz)));
}

QTEST_GUILESS_MAIN(BoardCliTest)
#include "tst_e2e_boardcli.moc"
