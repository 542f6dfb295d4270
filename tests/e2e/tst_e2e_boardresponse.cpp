// The frequency response of an RC low-pass (corner 1 kHz) wired to the
// emulated board, measured with the command line and calibrated by a run on
// a plain wire: every point above -30 dB within 0.5 dB of theory, and the
// corner within 3 %. The calibration takes out what is the board's own
// (its generator's levels, its input's divider); what is left is the
// circuit.

#include "VirtualInstrument.h"
#include "response/ResponseCsv.h"
#include "response/ResponseCurve.h"
#include "tests/common/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// Measures one circuit with scopelet-cli in two runs and holds the resulting CSV against the
// formula in lowpassDb(). Two boards are up side by side, one on a plain wire and one on the
// filter, and the first run's CSV becomes the second's calibration argument. init() makes the work
// directory that path() and both helpers need; cleanup() drops the boards before it. A helper that
// fails returns null or false with its reason in m_why, since a QVERIFY2 inside it would leave
// only the helper, not the test.
constexpr int kRunMs = 120000;
constexpr double kCornerHz = 1000.0;
// As an amplitude ratio, 0.5 dB is about 6 %.
constexpr double kToleranceDb = 0.5;
constexpr double kFloorDb = -30.0;

// At ratio 1 the sum is 2, which gives -3.01 dB; at ratio 10 it is 101, which gives -20.04 dB.
double lowpassDb(double hz)
{
    const double ratio = hz / kCornerHz;
    return -10.0 * std::log10(1.0 + ratio * ratio);
}

} // namespace

class BoardResponseTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void lowpassAfterAThroughCalibration();

private:
    QString path(const QString &name) const { return QDir(m_work->path()).filePath(name); }
    // A board named name with the circuit; null on failure (with m_why).
    VirtualInstrument *addBoard(const QString &name, const QString &circuit);
    // Runs scopelet-cli with arguments to its end; true when it exited 0.
    bool runCli(const QString &name, const QStringList &arguments);

    std::unique_ptr<QTemporaryDir> m_work;
    std::vector<std::unique_ptr<VirtualInstrument>> m_boards;
    QString m_why;
};

void BoardResponseTest::init()
{
    QVERIFY2(VirtualInstrument::onBoard(), "run with SCOPELET_E2E_INSTRUMENT=board");
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    QVERIFY(QDir().mkdir(path(QStringLiteral("ports"))));
    QVERIFY(QDir().mkdir(path(QStringLiteral("runtime"))));
    QFile::setPermissions(path(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void BoardResponseTest::cleanup()
{
    m_boards.clear();
    // After a failure the directory stays on disk, since the logs and CSV files in it show what
    // went wrong. m_work is still needed here, so the reset comes last.
    if (QTest::currentTestFailed()) {
        m_work->setAutoRemove(false);
        qWarning("kept %s", qPrintable(m_work->path()));
    }
    m_work.reset();
}

VirtualInstrument *BoardResponseTest::addBoard(const QString &name, const QString &circuit)
{
    auto board = std::make_unique<VirtualInstrument>();
    if (!board->start(QString(), path(QStringLiteral("ports")), m_work->path(), name,
                      {QStringLiteral("--circuit"), circuit})) {
        // The reason is fetched before the return destroys the board that did not start; only a
        // started board enters m_boards.
        m_why = board->why();
        return nullptr;
    }
    m_boards.push_back(std::move(board));
    return m_boards.back().get();
}

bool BoardResponseTest::runCli(const QString &name, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The directory addBoard() gives to the boards, so that the program and the boards share one
    // set of ports apart from the system's.
    environment.insert(QStringLiteral("SCOPELET_PORT_DIR"), path(QStringLiteral("ports")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
    ChildProcess cli;
    if (!cli.start(QStringLiteral(SCOPELET_CLI_PATH), arguments, environment,
                   path(name + QStringLiteral(".log")), false)) {
        m_why = QStringLiteral("scopelet-cli did not start");
        return false;
    }
    if (!cli.waitForExit(kRunMs) || cli.exitStatus() != QProcess::NormalExit
        || cli.exitCode() != 0) {
        QFile log(path(name + QStringLiteral(".log")));
        log.open(QIODevice::ReadOnly);
        m_why = QStringLiteral("scopelet-cli failed: ") + QString::fromLocal8Bit(log.readAll());
        return false;
    }
    return true;
}

void BoardResponseTest::lowpassAfterAThroughCalibration()
{
    VirtualInstrument *through = addBoard(QStringLiteral("through"), QStringLiteral("through"));
    QVERIFY2(through, qPrintable(m_why));
    VirtualInstrument *lowpass = addBoard(QStringLiteral("lowpass"), QStringLiteral("lowpass:1000"));
    QVERIFY2(lowpass, qPrintable(m_why));

    // Both runs share the plan so that the calibration covers the frequencies measured later. From
    // 100 Hz to 10 kHz is two decades; ten points in each and the end point make 21.
    const QStringList plan{"response", "--from", "100", "--to", "10000", "--ppd", "10",
                           "--average", "2"};
    const QString calibration = path(QStringLiteral("through.csv"));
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
    QCOMPARE(rows.points.size(), std::size_t(21));
    int compared = 0;
    double worst = 0.0;
    QStringList off;
    for (const response::ResponsePoint &p : rows.points) {
        QVERIFY2(!p.has(response::kUncalibrated) && !p.has(response::kNoSweep),
                 qPrintable(QString::number(p.setFrequencyHz)));
        const double theory = lowpassDb(p.setFrequencyHz);
        if (theory < kFloorDb || p.has(response::kUpperBound))
            continue;
        // Checked before the value is dereferenced below; the skip above has already let go of
        // points that hold only a bound.
        QVERIFY(p.gainDb);
        ++compared;
        const double error = *p.gainDb - theory;
        worst = std::max(worst, std::abs(error));
        // Misses are collected rather than ending the loop, so that the failure message lists each
        // frequency that is off.
        if (std::abs(error) > kToleranceDb)
            off << QStringLiteral("%1 Hz: %2 dB, theory %3 dB")
                       .arg(p.setFrequencyHz)
                       .arg(*p.gainDb)
                       .arg(theory);
    }
    QVERIFY2(off.isEmpty(), qPrintable(off.join(QStringLiteral("; "))));
    // With 21 rows read, this also proves that no point was skipped in the loop.
    QCOMPARE(compared, 21);
    qInfo("largest error of %d points: %.3f dB", compared, worst);
    const std::vector<response::Corner> corners = response::corners(rows.points);
    QCOMPARE(corners.size(), std::size_t(1));
    QVERIFY(corners.front().falling);
    // Accepts a corner from 970 to 1030 Hz.
    QVERIFY2(std::abs(corners.front().frequencyHz / kCornerHz - 1.0) <= 0.03,
             qPrintable(QString::number(corners.front().frequencyHz)));
}

QTEST_GUILESS_MAIN(BoardResponseTest)
#include "tst_e2e_boardresponse.moc"
