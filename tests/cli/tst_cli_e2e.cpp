// scopelet-cli (and the window's command line) against virtual instruments
// on pseudo-terminals in a private port directory: what each command writes,
// what crosses the wire, and what a stop, an unplug or a bad value leaves.
// No test opens a serial port of the machine: every run has
// SCOPELET_PORT_DIR set to the test's own directory, or --port to a link
// in it.

#include "VirtualInstrument.h"
#include "control/SettingsCommand.h"
#include "rules/TimeBaseTable.h"
#include "response/ResponseCsv.h"
#include "response/ResponseCurve.h"
#include "response/ResponseSequencer.h"
#include "state/ScopeState.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <csignal>
#include <memory>
#include <sys/prctl.h>

namespace {

// Longest run() lets a program work, in milliseconds. Past it the program is killed and the CliRun
// keeps its defaults, so a hang shows up as exit code -1 instead of stalling the suite.
constexpr int kRunTimeoutMs = 60000;
// Bounds of the pauses of a settings command (50 ms), room for a busy machine.
constexpr double kPauseLowS = 0.020;
constexpr double kPauseHighS = 0.500;
// The instrument's levels, samples 5 and 122 with up to 2 LSB of noise.
constexpr double kLowMinV = 3 * 10.0 / 255;
// A sample step is 10 V / 255, about 0.039 V. Sample 5 less and plus 2 gives 3 to 7, hence 0.118 V
// to 0.275 V for the low level.
constexpr double kLowMaxV = 7 * 10.0 / 255;
// Sample 122 less and plus 2 gives 120 to 124, hence 4.706 V to 4.863 V. The 2.5 V used as the
// middle in the capture test lies far from both bands, so noise cannot fake a crossing.
constexpr double kHighMinV = 120 * 10.0 / 255;
constexpr double kHighMaxV = 124 * 10.0 / 255;

// What a finished program left behind. The defaults stand for a run that did not start or had to
// be killed: no expected status is -1, so a test comparing exitCode fails without a separate
// check.
struct CliRun {
    bool exited = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// One settings command's fields, to build the bytes the panel sends.
struct Sent {
    // A name for the time base, not its code: commandText() looks the code up, because the table
    // row depends on the model.
    TimeBase timeBase;
    int frequency;
    int duty;
    // In tenths of a volt: --level 2.5 is expected on the wire as 25. The rows expect 110 where no
    // level is given, and again in the reset at the close.
    int level;
    // 'R' for rising, 'F' for falling.
    char edge;
};

// Runs in the child between fork and exec, so it must stay a bare system call: no allocation, no
// Qt. The death signal survives the exec, so the kernel kills the program if the test process dies
// before it can stop it.
void dieWithParent() { ::prctl(PR_SET_PDEATHSIG, SIGKILL); }

// Splits at newlines and drops the one empty piece after a final newline: "a\nb\n" gives a and b,
// and empty text gives an empty list. Text without its last newline gives the same lines, so tests
// that care about a row cut short check endsWith('\n') themselves.
QList<QByteArray> linesOf(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

// A file that cannot be opened reads as empty. The tests that poll an output file rely on this,
// since they start reading before the program has created it.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The rows of a response CSV, or a failure naming what is wrong.
response::CsvRead responseRows(const QByteArray &text)
{
    return response::parseResponseCsv(std::string_view(text.constData(), std::size_t(text.size())));
}

// The model the panel's tables use for an announced digit.
int tableModel(char digit) { return digit == '2' || digit == '3' ? digit - '0' : 0; }

// Builds the expected bytes with the program's own buildSettingsCommand(). The tests thus check
// which settings are sent, in what order and framing, and not the byte layout itself. The result
// is upper-case hex with spaces, the form in which it is compared with the texts from describe().
QString commandText(const Sent &s, char digit)
{
    ScopeState state;
    // Must be set before the time base code, which is looked up in the table of this model.
    state.DeviceModel = tableModel(digit);
    state.TimeBaseCode = timeBaseRow(s.timeBase, state.DeviceModel).code;
    state.GenFrequency = s.frequency;
    state.GenDuty = static_cast<std::uint8_t>(s.duty);
    state.TriggerLevel = s.level;
    state.TriggerEdge = s.edge;
    const SettingsCommand c = buildSettingsCommand(state);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(c.data()), qsizetype(c.size())).toHex(' ').toUpper());
}

// The writes of one send in the framing of the announced model.
QStringList framed(const QString &command, char digit)
{
    // Model 2 gets the command once, model 3 a percent sign and then the command twice, any other
    // digit the command twice. wireIsThePanels() derives its number of writes per send (3 or 2)
    // from the same rule, so the two must change together.
    if (digit == '2')
        return {command};
    if (digit == '3')
        return {QStringLiteral("%"), command, command};
    return {command, command};
}

} // namespace

// Lets addColumn() and QFETCH carry the type through Qt's meta-type system. The macro specialises
// a Qt template, so it has to stand outside the unnamed namespace and after the struct.
Q_DECLARE_METATYPE(Sent)
Q_DECLARE_METATYPE(QList<Sent>)

class TestCliE2e : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again for each data row, so no row sees the
    // ports or files of another.
    void init();
    // Qt Test calls this after each row, also when a check has failed and left the test function
    // early.
    void cleanup();

    void ports();
    void captureMatchesTheWave_data();
    void captureMatchesTheWave();
    void triggeredCapture_data();
    void triggeredCapture();
    void triggeredCaptureTakesEveryFrame_data();
    void triggeredCaptureTakesEveryFrame();
    void captureSaysWhatDidNotCome_data();
    void captureSaysWhatDidNotCome();
    void measureEverySecond();
    void measureAboveHalfTheRate();
    void wireIsThePanels_data();
    void wireIsThePanels();
    void badValuesOpenNothing_data();
    void badValuesOpenNothing();
    void stopKeepsRows_data();
    void stopKeepsRows();
    void unplugKeepsRows();
    void noInstrument_data();
    void noInstrument();
    void windowOptions_data();
    void windowOptions();
    void responseMatchesTheLowPass();
    void responseMatchesTheBandPass();
    void responseDuration();
    void responseWithoutFrames();
    void responseEndsEarly_data();
    void responseEndsEarly();

private:
    // The pointer returned is borrowed: m_instruments owns the object until cleanup(). It is null
    // when the instrument did not start. The helper cannot use QVERIFY, which returns without a
    // value, so callers check the pointer.
    VirtualInstrument *addInstrument(const QString &name, const QStringList &options);
    QProcessEnvironment environment() const;
    CliRun run(const QString &program, const QStringList &arguments);
    CliRun runCli(const QStringList &arguments)
    {
        return run(QStringLiteral(SCOPELET_CLI_PATH), arguments);
    }
    // Waits for the instrument to see the port closed after a run.
    bool waitForClose(VirtualInstrument &instrument);
    QString path(const QString &name) const { return QDir(m_work->path()).filePath(name); }
    QStringList expand(QStringList arguments) const;

    // Holds the port directory, the runtime directory, the instruments' files and the outputs of
    // one row. Replaced by init() and deleted by cleanup() unless the test failed.
    std::unique_ptr<QTemporaryDir> m_work;
    QString m_portDir;
    // Shared pointers because the elements of a QList must be copyable, which unique pointers are
    // not.
    QList<std::shared_ptr<VirtualInstrument>> m_instruments;
};

// Lays out the row's directory: "ports", where the instruments appear and which the programs are
// told to search, and "runtime" for XDG_RUNTIME_DIR. Both must exist before addInstrument() or
// run() is called.
void TestCliE2e::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    m_portDir = path(QStringLiteral("ports"));
    QVERIFY(QDir().mkdir(m_portDir));
    QVERIFY(QDir().mkdir(path(QStringLiteral("runtime"))));
    // The XDG rules ask for a runtime directory that its owner alone can enter.
    QFile::setPermissions(path(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestCliE2e::cleanup()
{
    // The instruments go first, because their links and records lie in the directory that is
    // removed below.
    m_instruments.clear();
    // A failed test keeps its records and logs.
    if (QTest::currentTestFailed()) {
        // Has to come before the reset, whose destructor would otherwise delete the files a
        // failure is explained by.
        m_work->setAutoRemove(false);
        qWarning("kept %s", qPrintable(m_work->path()));
    }
    m_work.reset();
}

// Starts an instrument whose port appears in the port directory under the given name. Several can
// run side by side, as in ports(), where the names also fix the order of the listing expected.
VirtualInstrument *TestCliE2e::addInstrument(const QString &name, const QStringList &options)
{
    auto instrument = std::make_shared<VirtualInstrument>();
    if (!instrument->start(QStringLiteral(SCOPELET_INSTRUMENT_PATH), m_portDir, m_work->path(),
                           name, options))
        return nullptr;
    m_instruments.append(instrument);
    return instrument.get();
}

QProcessEnvironment TestCliE2e::environment() const
{
    // Starts from the test's own environment, so search paths and the like still reach the child;
    // the entries below replace or remove single variables.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SCOPELET_PORT_DIR"), m_portDir);
    // A runtime directory of the test's own keeps whatever a child puts there apart from the
    // user's session and from other rows.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
    // The window's options are read before any display is needed.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

// Puts the row's real directories in place of @PORTS@ and @WORK@. The placeholders are needed
// because Qt Test builds the data rows before init() runs for them, when the directories do not
// exist yet. The list is taken by value, so the row's own data stays as it was.
QStringList TestCliE2e::expand(QStringList arguments) const
{
    for (QString &a : arguments) {
        a.replace(QStringLiteral("@PORTS@"), m_portDir);
        a.replace(QStringLiteral("@WORK@"), m_work->path());
    }
    return arguments;
}

// Runs a program to its end and collects its status and output. It blocks the test meanwhile, so
// tests that must send a signal halfway use ChildProcess instead. Arguments may hold the
// placeholders of expand().
CliRun TestCliE2e::run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(expand(arguments));
    process.setProcessEnvironment(environment());
    // A program that reads its input meets the end of file at once, instead of waiting on the
    // terminal of whoever runs the tests.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setChildProcessModifier(dieWithParent);
    process.start();
    CliRun result;
    if (!process.waitForStarted(10000))
        return result;
    // QProcess keeps draining both output pipes while it waits, so a program that writes a lot
    // does not block on a full pipe.
    if (!process.waitForFinished(kRunTimeoutMs)) {
        process.kill();
        // Reaps the killed child before the QProcess goes out of scope. The result still holds its
        // defaults, and what the program wrote is not returned.
        process.waitForFinished(5000);
        return result;
    }
    // False when a signal ended the program; the exit code then has no meaning of its own.
    result.exited = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// A program's exit and the instrument's note of it are not simultaneous, so a record read right
// after a run may lack its last events. This polls until the last event is not an open and there
// are as many closes as opens. With OPEN, CLOSE, OPEN it goes on waiting. An empty record does not
// count, so after a run that opened nothing it returns false after 10 s.
bool TestCliE2e::waitForClose(VirtualInstrument &instrument)
{
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        const WireRecord record = instrument.record();
        if (record.size() > 0 && record.events().constLast().kind != WireEvent::Open
            && record.count(WireEvent::Close) >= record.count(WireEvent::Open))
            return true;
        // Keeps the event loop turning between two looks at the record.
        QTest::qWait(20);
    }
    return false;
}

// Three ways to list: without probing, which must open no port; with --probe, which adds a fourth
// column with the answer; and with one port named. A silent port beside an answering one still
// gives status 0, but when it is the one port asked about the status is 3.
void TestCliE2e::ports()
{
    VirtualInstrument *silent = addInstrument(QStringLiteral("a-silent"), {"--silent"});
    QVERIFY(silent);
    QVERIFY(addInstrument(QStringLiteral("b-scope"), {"--model", "2"}));
    const QString a = m_portDir + QStringLiteral("/a-silent");
    const QString b = m_portDir + QStringLiteral("/b-scope");

    const CliRun listed = runCli({"ports"});
    QCOMPARE(listed.exitCode, 0);
    // Tab-separated name, path and a third field that is empty for these ports, so the line ends
    // in a tab.
    QCOMPARE(linesOf(listed.out),
             (QList<QByteArray>{("a-silent\t" + a + "\t").toUtf8(), ("b-scope\t" + b + "\t").toUtf8()}));
    QCOMPARE(silent->record().count(WireEvent::Open), 0);

    const CliRun probed = runCli({"ports", "--probe"});
    QCOMPARE(probed.exitCode, 0);
    QCOMPARE(linesOf(probed.out), (QList<QByteArray>{("a-silent\t" + a + "\t\tno answer").toUtf8(),
                                                     ("b-scope\t" + b + "\t\tmodel 2").toUtf8()}));

    const CliRun named = runCli({"ports", "--probe", "--port", a});
    QCOMPARE(named.exitCode, 3);
    // A port given by its path has no listed name, so the path stands in both columns.
    QCOMPARE(linesOf(named.out), QList<QByteArray>{(a + "\t" + a + "\t\tno answer").toUtf8()});
    QCOMPARE(linesOf(named.err).size(), 1);
    // Probing sends nothing.
    QVERIFY(waitForClose(*silent));
    // Read after waitForClose(), so a late command would already be in the record.
    QCOMPARE(silent->record().count(WireEvent::Command), 0);
}

// The rows give whole periods in samples: 1 / (1000 Hz x 40 us) = 25, 1 / (200 Hz x 200 us) = 25
// and 1 / (5000 Hz x 20 us) = 10. A sweep of 500 samples then spans 20 or 50 periods.
void TestCliE2e::captureMatchesTheWave_data()
{
    QTest::addColumn<QString>("timeBase");
    QTest::addColumn<double>("spacingS"); // model 3's sample spacing at that time base
    QTest::addColumn<int>("frequency");
    QTest::addColumn<int>("duty");

    QTest::newRow("1 ms/div, 1 kHz, 50 %") << "1ms" << 40e-6 << 1000 << 50;
    QTest::newRow("5 ms/div, 200 Hz, 25 %") << "5ms" << 200e-6 << 200 << 25;
    QTest::newRow("100 us/div, 5 kHz, 70 %") << "100us" << 20e-6 << 5000 << 70;
}

// Checks the CSV in two layers: its shape (times, sweep numbers, 500 rows a sweep), then the wave
// itself, whose period and duty are measured again here from the volts and compared with what was
// asked for.
void TestCliE2e::captureMatchesTheWave()
{
    QFETCH(QString, timeBase);
    QFETCH(double, spacingS);
    QFETCH(int, frequency);
    QFETCH(int, duty);

    QVERIFY(addInstrument(QStringLiteral("scope"), {"--model", "3"}));
    const CliRun r = runCli({"capture", "--count", "2", "--time-base", timeBase, "--frequency",
                             QString::number(frequency), "--duty", QString::number(duty)});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const QList<QByteArray> lines = linesOf(r.out);
    // One header line, then two sweeps of 500 samples.
    QCOMPARE(lines.size(), 1 + 2 * 500);
    QCOMPARE(lines.constFirst(), QByteArray("time_s,volts,sweep"));
    // Sweeps are numbered by their frames on the line: the frame passed over
    // after the command is the first, and none is dropped after it.
    const int first = lines.at(1).split(',').value(2).toInt();
    QVERIFY2(first >= 2, lines.at(1).constData());
    for (int sweep = 1; sweep <= 2; ++sweep) {
        QList<double> volts;
        for (int i = 0; i < 500; ++i) {
            const QList<QByteArray> f = lines.at(1 + (sweep - 1) * 500 + i).split(',');
            QCOMPARE(f.size(), 3);
            // Time starts again from 0 in each sweep.
            QVERIFY(qAbs(f.at(0).toDouble() - i * spacingS) < 1e-12);
            QCOMPARE(f.at(2).toInt(), first + sweep - 1);
            volts.append(f.at(1).toDouble());
        }
        // Every sample lies on one of the generator's two levels.
        for (double v : volts)
            QVERIFY2((v >= kLowMinV && v <= kLowMaxV) || (v >= kHighMinV && v <= kHighMaxV),
                     qPrintable(QString::number(v)));
        // Its period and duty, from the rising crossings of the middle.
        QList<int> rises;
        for (int i = 1; i < 500; ++i) {
            // An index is a rise when the sample before it is below 2.5 V and the sample itself is
            // not. A trace that starts high therefore yields no rise at its first sample.
            if (volts.at(i - 1) < 2.5 && volts.at(i) >= 2.5)
                rises.append(i);
        }
        // At least two whole periods, so that the mean below is taken over more than one and its
        // divisor is not zero.
        QVERIFY2(rises.size() >= 3, qPrintable(QString::number(rises.size())));
        // Mean distance between rises: rises at 3, 28 and 53 give (53 - 3) / 2 = 25. Averaging
        // over the whole sweep evens out single edges that land one sample early or late.
        const double period = double(rises.constLast() - rises.constFirst()) / (rises.size() - 1);
        const double expected = 1.0 / (frequency * spacingS);
        QVERIFY2(qAbs(period - expected) <= 0.5,
                 qPrintable(QStringLiteral("period %1 samples, expected %2").arg(period).arg(expected)));
        int high = 0;
        // Counts from the first rise up to but not including the last, so it covers whole periods;
        // a partial period at either end would shift the duty.
        for (int i = rises.constFirst(); i < rises.constLast(); ++i)
            high += volts.at(i) >= 2.5 ? 1 : 0;
        const double measuredDuty = 100.0 * high / (rises.constLast() - rises.constFirst());
        // One sample of a period is 100 / expected percent. Allowed is that plus one point: 5
        // points at 25 samples a period, 11 at 10 samples.
        QVERIFY2(qAbs(measuredDuty - duty) <= 100.0 / expected + 1.0,
                 qPrintable(QStringLiteral("duty %1 %").arg(measuredDuty)));
    }
}

void TestCliE2e::triggeredCapture_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("sweeps");
    QTest::addColumn<double>("level");
    QTest::addColumn<bool>("rising");

    QTest::newRow("three falling at 2.5 V")
        << QStringList{"--count", "3", "--level", "2.5", "--edge", "falling"} << 3 << 2.5 << false;
    // No --edge and no --count: the row expects a rising edge and, with --hold, a single sweep.
    QTest::newRow("held at 1.5 V rising, 5 V range")
        << QStringList{"--level", "1.5", "--range", "5", "--hold"} << 1 << 1.5 << true;
}

// Checks each JSON sweep against itself: the index it reports as the trigger must be where its own
// volts cross the level in the direction asked for.
void TestCliE2e::triggeredCapture()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, sweeps);
    QFETCH(double, level);
    QFETCH(bool, rising);

    QVERIFY(addInstrument(QStringLiteral("scope"), {"--model", "3"}));
    const CliRun r = runCli(QStringList{"capture", "--format", "json"} + arguments);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const QList<QByteArray> lines = linesOf(r.out);
    QCOMPARE(lines.size(), sweeps);
    for (const QByteArray &line : lines) {
        QJsonParseError error{};
        const QJsonObject o = QJsonDocument::fromJson(line, &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        QCOMPARE(o.value("level_v").toDouble(), level);
        QCOMPARE(o.value("edge").toString(), rising ? QStringLiteral("rising") : QStringLiteral("falling"));
        const QJsonArray volts = o.value("volts").toArray();
        QCOMPARE(volts.size(), 500);
        // The trigger sample is where the trace crosses the level on the edge.
        const int t = o.value("trigger_index").toInt(-1);
        // The sample before the trigger is read below, so index 0 is no use. A missing key becomes
        // -1 and fails here too.
        QVERIFY2(t >= 1 && t < 500, line.left(300).constData());
        const double before = volts.at(t - 1).toDouble();
        const double at = volts.at(t).toDouble();
        // The side at or above the level gets 0.05 V of slack, a little more than one sample step
        // of the 10 V span (0.039 V); the side below it gets none. Rising at 2.5 V: a sample below
        // 2.5 V, then one of at least 2.45 V. Falling is the mirror image.
        QVERIFY2(rising ? before < level && at >= level - 0.05 : before >= level - 0.05 && at < level,
                 qPrintable(QStringLiteral("%1 then %2 at %3").arg(before).arg(at).arg(t)));
    }
}

void TestCliE2e::triggeredCaptureTakesEveryFrame_data()
{
    QTest::addColumn<QStringList>("instrument");
    QTest::addColumn<bool>("rearmed");
    QTest::newRow("a board that streams on") << QStringList{"--model", "3"} << false;
    // It sends nothing after a triggered frame until the command comes again.
    QTest::newRow("a board that waits to be re-armed")
        << QStringList{"--model", "3", "--hold-after-trigger"} << true;
}

// Runs the same capture against both kinds of board. Twelve sweeps must arrive from either; the
// numbering and the message on stderr tell the two apart.
void TestCliE2e::triggeredCaptureTakesEveryFrame()
{
    QFETCH(QStringList, instrument);
    QFETCH(bool, rearmed);
    QVERIFY(addInstrument(QStringLiteral("scope"), instrument));
    // Every frame of the 1 kHz wave triggers at 2.5 V: each is taken as it
    // comes, so their numbers follow one another (a streaming board).
    const CliRun r =
        runCli({"capture", "--format", "json", "--count", "12", "--level", "2.5"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const QList<QByteArray> lines = linesOf(r.out);
    QCOMPARE(lines.size(), 12);
    QList<int> numbers;
    for (const QByteArray &line : lines)
        numbers.append(QJsonDocument::fromJson(line).object().value("sweep").toInt());
    // Numbers must be consecutive just for the streaming board. With re-arming, the check lets any
    // number through.
    for (qsizetype i = 1; i < numbers.size(); ++i)
        QVERIFY2(numbers[i] == numbers[i - 1] + 1 || rearmed,
                 qPrintable(QStringLiteral("sweep %1 after %2").arg(numbers[i]).arg(numbers[i - 1])));
    // Checked in both directions: the message must appear for the board that waits and must be
    // absent for the one that streams.
    QCOMPARE(r.err.contains("re-arms after the line fell silent"), rearmed);
}

// Two outcomes with a status each: 6 when frames came but none triggered, 5 when no whole frame
// came. The wave tops out near 4.86 V, so a level of 7 V is out of its reach.
void TestCliE2e::captureSaysWhatDidNotCome_data()
{
    QTest::addColumn<QStringList>("instrument");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");
    QTest::newRow("a level above the wave")
        << QStringList{} << QStringList{"--level", "7", "--seconds", "1.5"} << 6
        << "no sweep triggered within 1.5 s";
    QTest::newRow("a level at the bottom: no rising edge crosses it")
        << QStringList{} << QStringList{"--level", "0", "--seconds", "1.5"} << 6
        << "no sweep triggered within 1.5 s";
    QTest::newRow("junk and no frames")
        << QStringList{"--random-bytes"} << QStringList{"--count", "1"} << 5
        << "no whole frame within 5 s";
    // With --seconds below the usual 5 s, the message names the shorter time the run really
    // waited.
    QTest::newRow("junk and no frames, a short run")
        << QStringList{"--random-bytes"} << QStringList{"--seconds", "1"} << 5
        << "no whole frame within 1 s";
}

void TestCliE2e::captureSaysWhatDidNotCome()
{
    QFETCH(QStringList, instrument);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, says);
    QVERIFY(addInstrument(QStringLiteral("scope"), QStringList{"--model", "3"} + instrument));
    const CliRun r = runCli(QStringList{"capture"} + arguments);
    QCOMPARE(r.exitCode, status);
    QVERIFY2(r.err.contains(says.toUtf8()), r.err.constData());
    // The header only: no sweep.
    QVERIFY(linesOf(r.out).size() <= 1);
}

// Checks the pace of the rows by their own time stamps, not by the test's clock, which would
// include the start of the program.
void TestCliE2e::measureEverySecond()
{
    QVERIFY(addInstrument(QStringLiteral("scope"), {"--model", "3"}));
    const CliRun r = runCli({"measure", "--every", "1", "--seconds", "3.5"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const QList<QByteArray> lines = linesOf(r.out);
    // The header and three rows. The half second beyond the third gives a slow start some room
    // without allowing for a fourth row.
    QCOMPARE(lines.size(), 1 + 3);
    const QList<QByteArray> columns = lines.constFirst().split(',');
    // Columns are found by name, so the test holds if others are added or moved.
    const qsizetype time = columns.indexOf("time");
    const qsizetype frequency = columns.indexOf("frequency_hz");
    const qsizetype flags = columns.indexOf("flags");
    QVERIFY(time >= 0 && frequency >= 0 && flags >= 0);
    QList<QDateTime> stamps;
    for (const QByteArray &line : lines.mid(1)) {
        const QList<QByteArray> f = line.split(',');
        QCOMPARE(f.size(), columns.size());
        stamps.append(QDateTime::fromString(QString::fromLatin1(f.at(time)), Qt::ISODateWithMs));
        QVERIFY2(stamps.constLast().isValid(), f.at(time).constData());
        QVERIFY2(qAbs(f.at(frequency).toDouble() - 1000.0) < 10.0, line.constData());
        // The square wave's edges fall between two samples: bounds, said so.
        QCOMPARE(f.at(flags), QByteArray("rise < one sample; fall < one sample"));
    }
    // One row a second by the rows' own times.
    for (qsizetype i = 1; i < stamps.size(); ++i) {
        // A quarter of a second either way for the wait for a frame and for a busy machine.
        const qint64 gap = stamps.at(i - 1).msecsTo(stamps.at(i));
        QVERIFY2(gap >= 750 && gap <= 1250, qPrintable(QString::number(gap)));
    }
}

// At 50,000 samples a second, half the rate is 25 kHz. A 45 kHz wave then looks like one of 50 -
// 45 = 5 kHz, a believable but false figure. Frequency, period and duty must therefore be null,
// while the volts are still reported.
void TestCliE2e::measureAboveHalfTheRate()
{
    QVERIFY(addInstrument(QStringLiteral("scope"), {"--model", "3"}));
    const CliRun r = runCli({"measure", "--time-base", "100us", "--frequency", "45000",
                             "--seconds", "1.5", "--format", "json"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const QList<QByteArray> lines = linesOf(r.out);
    QVERIFY(!lines.isEmpty());
    for (const QByteArray &line : lines) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        QVERIFY2(o.contains("frequency_hz") && o.value("frequency_hz").isNull(), line.constData());
        // A missing key reads as undefined, which is not null, so this also requires the key to be
        // there.
        QVERIFY(o.value("period_s").isNull());
        QVERIFY(o.value("duty_percent").isNull());
        // Besides the generator's flag only the edges' bounds may be said.
        const QJsonArray flags = o.value("flags").toArray();
        QCOMPARE(flags.first().toString(), QStringLiteral("generator above fs/2"));
        for (qsizetype i = 1; i < flags.size(); ++i)
            QVERIFY2(flags.at(i).toString().endsWith(QStringLiteral(" < one sample")), line.constData());
        // The spacing of 20 us at 100 us/div gives 50,000 samples a second.
        QCOMPARE(o.value("sample_rate_hz").toDouble(), 50000.0);
        QVERIFY(o.value("max_v").toDouble() > kHighMinV);
    }
}

// Each row lists the settings expected on the wire, in order. The frames around them, which depend
// on the model, are added by framed() in the test.
void TestCliE2e::wireIsThePanels_data()
{
    QTest::addColumn<char>("model");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<Sent>>("sends"); // the commands, then the close's reset if any

    const QStringList capture{"capture", "--time-base", "5ms", "--frequency", "2500", "--duty", "36",
                              "--level", "2.5", "--edge", "falling"};
    // The second entry is the reset at the close: time base, frequency and level go back, while
    // duty 36 and the falling edge stay as the run had set them.
    const QList<Sent> captureSends{{TimeBase::Ms5, 2500, 36, 25, 'F'},
                                   {TimeBase::Us100, 1000, 36, 110, 'F'}};
    QTest::newRow("capture, model 3") << '3' << capture << captureSends;
    QTest::newRow("capture, model 2") << '2' << capture << captureSends;
    // A digit without a table of its own: commandText() falls back to model 0 and framed() to two
    // plain commands.
    QTest::newRow("measure, model 4 (unknown)")
        << '4' << QStringList{"measure", "--time-base", "2ms", "--seconds", "1"}
        << QList<Sent>{{TimeBase::Ms2, 1000, 50, 110, 'R'}, {TimeBase::Us100, 1000, 50, 110, 'R'}};
    // Left running: no reset at the close.
    QTest::newRow("generator, model 3")
        << '3' << QStringList{"generator", "--frequency", "123456", "--duty", "80"}
        << QList<Sent>{{TimeBase::Ms1, 123456, 80, 110, 'R'}};
}

// Compares the whole conversation from open to close. For the capture on model 3 that is OPEN, %,
// command, command, %, reset, reset, CLOSE: eight events.
void TestCliE2e::wireIsThePanels()
{
    QFETCH(char, model);
    QFETCH(QStringList, arguments);
    QFETCH(QList<Sent>, sends);

    VirtualInstrument *instrument =
        addInstrument(QStringLiteral("scope"), {"--model", QString(QChar(model))});
    QVERIFY(instrument);
    const CliRun r = runCli(arguments);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QVERIFY(waitForClose(*instrument));

    QStringList expected{QStringLiteral("OPEN")};
    for (const Sent &s : sends)
        expected += framed(commandText(s, model), model);
    expected.append(QStringLiteral("CLOSE"));
    // Stray bytes are kept in the selection, so anything sent beside the expected writes makes the
    // lists differ.
    const QList<WireEvent> events =
        only(instrument->record().events(), {WireEvent::Open, WireEvent::Close, WireEvent::Percent,
                                             WireEvent::Command, WireEvent::Stray});
    QCOMPARE(describe(events), expected);
    // The pauses within each send are the panel's 50 ms.
    if (model != '2') {
        // Leaves out the OPEN at index 0 and the CLOSE at the end. Model 2 is skipped altogether,
        // because its sends are a single write and have no pause inside.
        for (qsizetype i = 1; i + 1 < events.size(); ++i) {
            const int perSend = model == '3' ? 3 : 2;
            // The first write of a send has no pause to keep. On model 3 the sends start at 1 and
            // 4, so the gaps before 2, 3, 5 and 6 are measured.
            if ((i - 1) % perSend == 0)
                continue;
            const double pause = events.at(i).seconds - events.at(i - 1).seconds;
            QVERIFY2(pause >= kPauseLowS && pause <= kPauseHighS,
                     qPrintable(QStringLiteral("%1 ms before write %2").arg(pause * 1000).arg(i)));
        }
    }
}

void TestCliE2e::badValuesOpenNothing_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("time base 3ms") << QStringList{"capture", "--time-base", "3ms"};
    QTest::newRow("count -1") << QStringList{"capture", "--count", "-1"};
    QTest::newRow("frequency out of range") << QStringList{"generator", "--frequency", "200001"};
    QTest::newRow("level above the range") << QStringList{"capture", "--range", "5", "--level", "6"};
    QTest::newRow("unknown option") << QStringList{"measure", "--bogus"};
    QTest::newRow("a device as output") << QStringList{"capture", "--output", "/dev/null"};
    QTest::newRow("response above 20 kHz") << QStringList{"response", "--to", "25000"};
    QTest::newRow("response with a malformed calibration")
        << QStringList{"response", "--calibration", "@WORK@/malformed.csv"};
    // Both files are written by the test itself, once the row's directory exists.
    QTest::newRow("response with a calibration measured against another")
        << QStringList{"response", "--calibration", "@WORK@/calibrated.csv"};
}

// Wrong values must be found before the port is touched: status 2, a single line on stderr,
// nothing on stdout and no open in the instrument's record.
void TestCliE2e::badValuesOpenNothing()
{
    QFETCH(QStringList, arguments);

    VirtualInstrument *instrument = addInstrument(QStringLiteral("scope"), {"--model", "3"});
    QVERIFY(instrument);
    // The first file's row has three fields and is malformed. The second is whole, but its last
    // field lacks the "uncalibrated" flag that a run without a calibration carries, so it counts
    // as measured against another and cannot serve as a calibration.
    const QList<std::pair<QString, QByteArray>> files{
        {QStringLiteral("malformed.csv"),
         QByteArray(response::kCsvHeader.data(), qsizetype(response::kCsvHeader.size()))
             + "\n100,100.2,-0.1\n"},
        {QStringLiteral("calibrated.csv"),
         QByteArray(response::kCsvHeader.data(), qsizetype(response::kCsvHeader.size()))
             + "\n100,100.2,-0.1,0.1,\n"}};
    for (const auto &[name, text] : files) {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    }
    const CliRun r = runCli(arguments + QStringList{"--port", instrument->portPath()});
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(linesOf(r.err).size(), 1);
    QVERIFY(r.err.startsWith("scopelet-cli: "));
    QCOMPARE(instrument->record().count(WireEvent::Open), 0);
}

// The statuses follow the shell's custom of 128 plus the signal: 128 + 2 = 130 and 128 + 15 = 143.
void TestCliE2e::stopKeepsRows_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("status");

    QTest::newRow("Ctrl-C") << int(SIGINT) << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
}

void TestCliE2e::stopKeepsRows()
{
    QFETCH(int, signal);
    QFETCH(int, status);

    VirtualInstrument *instrument = addInstrument(QStringLiteral("scope"), {"--model", "3"});
    QVERIFY(instrument);
    const QString output = path(QStringLiteral("rows.csv"));
    ChildProcess cli;
    QVERIFY(cli.start(QStringLiteral(SCOPELET_CLI_PATH),
                      {"measure", "--time-base", "500us", "--output", output}, environment(),
                      path(QStringLiteral("cli.log")), false));
    // Twenty newlines are the header and 19 rows. Waiting for them in the file shows that rows are
    // written out as the run goes on, and that the signal meets a run in progress.
    QTRY_VERIFY_WITH_TIMEOUT(readFile(output).count('\n') >= 20, 30000);
    cli.signal(signal);
    QVERIFY(cli.waitForExit(20000));
    // The program must catch the signal and leave by itself; being killed by it would count as a
    // crash exit here.
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), status);

    const QByteArray text = readFile(output);
    // With the check of the columns below, this shows that the last row was written whole.
    QVERIFY(text.endsWith('\n'));
    const QList<QByteArray> lines = linesOf(text);
    const qsizetype columns = lines.constFirst().split(',').size();
    for (const QByteArray &line : lines)
        QCOMPARE(line.split(',').size(), columns);

    // A clean stop: the reset the window sends at its close, then the close.
    QVERIFY(waitForClose(*instrument));
    const QStringList sent = describe(only(instrument->record().events(),
                                           {WireEvent::Close, WireEvent::Percent, WireEvent::Command}));
    const QString reset = commandText({TimeBase::Us100, 1000, 50, 110, 'R'}, '3');
    // The last four events of a model 3 run: the percent sign, the reset twice and the close. What
    // was sent earlier is not looked at here.
    QCOMPARE(sent.mid(sent.size() - 4), (QStringList{"%", reset, reset, "CLOSE"}));
}

// The instrument hangs up in the middle of the run. The rows so far must be whole JSON lines, the
// status 4, and stderr a single line that names the cause.
void TestCliE2e::unplugKeepsRows()
{
    VirtualInstrument *instrument =
        addInstrument(QStringLiteral("scope"), {"--model", "3", "--hangup-after", "60"});
    QVERIFY(instrument);
    const QString output = path(QStringLiteral("rows.jsonl"));
    const CliRun r = runCli({"measure", "--format", "json", "--output", output});
    QCOMPARE(r.exitCode, 4);
    QCOMPARE(linesOf(r.err).size(), 1);
    QVERIFY2(r.err.contains("unplugged"), r.err.constData());

    const QByteArray text = readFile(output);
    QVERIFY(text.endsWith('\n'));
    const QList<QByteArray> lines = linesOf(text);
    QVERIFY(lines.size() >= 10);
    for (const QByteArray &line : lines) {
        QJsonParseError error{};
        QJsonDocument::fromJson(line, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, line.constData());
    }
    // Nothing was sent once the line was gone.
    const QList<WireEvent> events = instrument->record().events();
    // Ends as the index of the last hangup in the record, or -1 when there was none, which fails
    // below.
    qsizetype hangup = -1;
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (events.at(i).kind == WireEvent::Hangup)
            hangup = i;
    }
    QVERIFY(hangup >= 0);
    for (const WireEvent &e : events.mid(hangup))
        QVERIFY(e.kind != WireEvent::Command && e.kind != WireEvent::Percent);
}

// Status 3 means that no instrument was found, be it a silent port or an empty directory; status 4
// that the port named could not be opened.
void TestCliE2e::noInstrument_data()
{
    QTest::addColumn<QStringList>("instrument"); // options; empty: no instrument
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");

    QTest::newRow("a silent port named")
        << QStringList{"--silent"} << QStringList{"capture", "--port", "@PORTS@/scope"} << 3
        << "no instrument answered on";
    QTest::newRow("an empty port directory") << QStringList{} << QStringList{"measure"} << 3
                                             << "holds no ports";
    QTest::newRow("a port that is not there")
        << QStringList{} << QStringList{"capture", "--port", "@WORK@/nothing"} << 4
        << "Could not open device";
}

// Apart from status and message, this checks when the output file is opened: a run that finds no
// instrument must not truncate the rows already in it.
void TestCliE2e::noInstrument()
{
    QFETCH(QStringList, instrument);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, says);

    if (!instrument.isEmpty())
        QVERIFY(addInstrument(QStringLiteral("scope"), instrument));
    // The rows of an earlier run stay in the file named: no instrument, no new run.
    const QByteArray earlier = "time,sweep\n2025-01-01T00:00:00,1\n";
    {
        // The inner scope closes the file, which flushes it, before the program runs.
        QFile file(path(QStringLiteral("earlier.csv")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    const CliRun r = runCli(arguments + QStringList{"--output", "@WORK@/earlier.csv"});
    QCOMPARE(r.exitCode, status);
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(linesOf(r.err).size(), 1);
    QVERIFY2(r.err.contains(says.toUtf8()), r.err.constData());
    QFile file(path(QStringLiteral("earlier.csv")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), earlier);
}

// The columns out and err hold a text that must appear in that stream; an empty one means that
// nothing may be written there.
void TestCliE2e::windowOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");

    QTest::newRow("help") << QStringList{"--help"} << 0 << QByteArray("--port-dir <DIR>") << QByteArray();
    QTest::newRow("version") << QStringList{"--version"} << 0 << QByteArray("scopelet " SCOPELET_VERSION "\n")
                             << QByteArray();
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << QByteArray()
                                    << QByteArray("Usage: scopelet [options]");
    QTest::newRow("port without a path") << QStringList{"--port"} << 2 << QByteArray()
                                         << QByteArray("Usage: scopelet [options]");
}

// These options must be dealt with before a window or a port is opened. There is no display in the
// environment, so a program that went on to open its window would fail here.
void TestCliE2e::windowOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);

    // An instrument to search for: nothing may open it.
    VirtualInstrument *instrument = addInstrument(QStringLiteral("scope"), {"--model", "3"});
    QVERIFY(instrument);
    const CliRun r = run(QStringLiteral(SCOPELET_PROGRAM_PATH), arguments);
    // Rules out a crash and a run cut off by the timeout.
    QVERIFY(r.exited);
    QCOMPARE(r.exitCode, status);
    QVERIFY2(out.isEmpty() ? r.out.isEmpty() : r.out.contains(out), r.out.constData());
    QVERIFY2(err.isEmpty() ? r.err.isEmpty() : r.err.contains(err), r.err.constData());
    QCOMPARE(instrument->record().count(WireEvent::Open), 0);
}

// Measures a plain wire, then a first-order low-pass at 1 kHz with the wire's file as calibration,
// and holds the result against the circuit's formula: each gain within 0.5 dB and the corner
// within 3 %.
void TestCliE2e::responseMatchesTheLowPass()
{
    // A run on a wire is the calibration of the run on the circuit.
    VirtualInstrument *through =
        addInstrument(QStringLiteral("through"), {"--model", "3", "--circuit", "through"});
    VirtualInstrument *lowpass =
        addInstrument(QStringLiteral("lowpass"), {"--model", "3", "--circuit", "lowpass:1000"});
    QVERIFY(through && lowpass);
    const QString calibration = path(QStringLiteral("through.csv"));
    const QStringList plan{"response", "--from", "100", "--to", "10000", "--ppd", "10", "--average", "2"};
    const CliRun cal = runCli(plan + QStringList{"--port", through->portPath(), "--output", calibration});
    QVERIFY2(cal.exitCode == 0, cal.err.constData());
    const response::CsvRead calRows = responseRows(readFile(calibration));
    QVERIFY2(calRows.ok(), calRows.error.c_str());
    // 100 Hz to 10 kHz is two decades: 2 x 10 steps and the starting point make 21.
    QCOMPARE(calRows.points.size(), std::size_t(21));
    for (const response::ResponsePoint &p : calRows.points) {
        QVERIFY(p.has(response::kUncalibrated));
        // A wire passes the signal as it is, so its gain must lie within 0.5 dB of zero.
        QVERIFY2(p.gainDb && std::abs(*p.gainDb) < 0.5, qPrintable(QString::number(p.setFrequencyHz)));
    }

    const CliRun r = runCli(plan + QStringList{"--port", lowpass->portPath(), "--calibration", calibration});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const response::CsvRead rows = responseRows(r.out);
    QVERIFY2(rows.ok(), rows.error.c_str());
    // The plan's points, and a few more that locate the corner.
    QVERIFY(rows.points.size() > calRows.points.size());
    // Points added near the corner are limited in number, so the run cannot grow without bound.
    QVERIFY(rows.points.size() <= calRows.points.size() + response::kMaxRefinementPoints);
    int compared = 0;
    for (const response::ResponsePoint &p : rows.points) {
        QVERIFY2(!p.has(response::kUncalibrated) && !p.has(response::kNoSweep),
                 qPrintable(QString::number(p.setFrequencyHz)));
        const double ratio = p.setFrequencyHz / 1000.0;
        // Gain of a first-order low-pass in dB, with the corner as the unit of frequency: -0.04 dB
        // at 100 Hz, -3.01 dB at 1 kHz and -20.04 dB at 10 kHz.
        const double theory = -10.0 * std::log10(1.0 + ratio * ratio);
        if (theory < -30.0 || p.has(response::kUpperBound))
            continue;
        ++compared;
        QVERIFY2(p.gainDb && std::abs(*p.gainDb - theory) <= 0.5,
                 qPrintable(QStringLiteral("%1 Hz: %2 dB, theory %3 dB")
                                .arg(p.setFrequencyHz)
                                .arg(p.gainDb.value_or(NAN))
                                .arg(theory)));
    }
    // No point may have been skipped above. The theory stays over -30 dB up to 10 kHz, so a
    // difference means that a point was flagged as an upper bound.
    QCOMPARE(compared, int(rows.points.size()));
    const std::vector<response::Corner> corners = response::corners(rows.points);
    QCOMPARE(corners.size(), std::size_t(1));
    QVERIFY(corners.front().falling);
    QVERIFY(corners.front().located);
    QVERIFY2(std::abs(corners.front().frequencyHz / 1000.0 - 1.0) <= 0.03,
             qPrintable(QString::number(corners.front().frequencyHz)));
    // The sign before the 3 is the typographic minus, not a hyphen; the bytes must match what the
    // program prints.
    QVERIFY2(r.err.contains("−3 dB at "), r.err.constData());
}

// A band-pass at 2 kHz with Q 5, after a run on a wire as its calibration,
// on the default ten points a decade (its −3 dB width is less than a step):
// the points the run adds locate the peak within 3 % of its frequency and Q
// within 10 %, and the uncertainty of nine points in ten covers the
// circuit's true gain.
void TestCliE2e::responseMatchesTheBandPass()
{
    VirtualInstrument *through =
        addInstrument(QStringLiteral("through"), {"--model", "3", "--circuit", "through"});
    VirtualInstrument *bandpass = addInstrument(QStringLiteral("bandpass"),
                                                {"--model", "3", "--circuit", "bandpass:2000:5"});
    QVERIFY(through && bandpass);
    const QString calibration = path(QStringLiteral("through.csv"));
    // 1 to 4 kHz is 0.6 of a decade, so about seven points at ten a decade. The dozen measured
    // points required below can be reached only with the points the run adds.
    const QStringList plan{"response", "--from", "1000", "--to", "4000", "--ppd", "10", "--average", "2"};
    const CliRun cal = runCli(plan + QStringList{"--port", through->portPath(), "--output", calibration});
    QVERIFY2(cal.exitCode == 0, cal.err.constData());
    const CliRun r = runCli(plan + QStringList{"--port", bandpass->portPath(), "--calibration", calibration});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const response::CsvRead rows = responseRows(r.out);
    QVERIFY2(rows.ok(), rows.error.c_str());

    const auto peak = response::peak(rows.points);
    QVERIFY(peak);
    QVERIFY2(std::abs(peak->frequencyHz / 2000.0 - 1.0) <= 0.03, qPrintable(QString::number(peak->frequencyHz)));
    const auto band = response::band(rows.points);
    QVERIFY(band);
    QVERIFY(band->located);
    const std::optional<double> q = band->q;
    // Within 10 % means a Q from 4.5 to 5.5.
    QVERIFY2(std::abs(*q / 5.0 - 1.0) <= 0.10, qPrintable(QString::number(*q)));

    int covered = 0;
    int measured = 0;
    for (const response::ResponsePoint &p : rows.points) {
        if (!p.gainDb || !p.uncertaintyDb)
            continue;
        // The curve is steep near the peak, so the true gain is worked out at the frequency
        // measured, and at the one set only where none was measured.
        const double f = p.measuredFrequencyHz.value_or(p.setFrequencyHz);
        const double w = f / 2000.0;
        // |H| of the band-pass, w in units of its centre: (w/Q) / |1 - w² + j w/Q|.
        const double bandwidth = w / 5.0;
        // At the centre w is 1 and the ratio 0.2 / 0.2, so 0 dB. At 1 kHz w is 0.5 and the ratio
        // 0.1 / 0.757, about -17.6 dB.
        const double truth = 20.0 * std::log10(bandwidth / std::hypot(1.0 - w * w, bandwidth));
        ++measured;
        covered += std::abs(*p.gainDb - truth) <= *p.uncertaintyDb;
    }
    QVERIFY(measured >= 12);
    // Nine in ten in whole numbers: of 12 points 11 must be covered, as 110 >= 108 but 100 is not.
    QVERIFY2(covered * 10 >= measured * 9, qPrintable(QStringLiteral("%1 of %2 covered, peak %3 Hz, Q %4")
                                                        .arg(covered)
                                                        .arg(measured)
                                                        .arg(peak->frequencyHz)
                                                        .arg(*q)));
    qInfo("band-pass: peak %.1f Hz, Q %.2f, %d of %d points covered by their uncertainty",
          peak->frequencyHz, *q, covered, measured);
}

void TestCliE2e::responseDuration()
{
    // The whole range at one sweep a point: the run's duration beside the
    // least time its plan needs on the line, for the log (a figure, not a
    // bound: the machine's load is not the program's).
    VirtualInstrument *instrument = addInstrument(QStringLiteral("scope"), {"--model", "3"});
    QVERIFY(instrument);
    const CliRun r = runCli({"response", "--from", "31", "--to", "20000", "--ppd", "10", "--average",
                             "1", "--port", instrument->portPath()});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const response::CsvRead rows = responseRows(r.out);
    QVERIFY2(rows.ok(), rows.error.c_str());
    // From 31 Hz to 20 kHz is 2.81 decades, hence 28 steps at ten a decade and 29 points.
    QCOMPARE(rows.points.size(), std::size_t(29));
    for (const response::ResponsePoint &p : rows.points)
        QVERIFY2(!p.has(response::kNoSweep), qPrintable(QString::number(p.setFrequencyHz)));
    // A wire has no corner: no point added, no curve to speak of.
    const QList<QByteArray> err = linesOf(r.err);
    // The one line is the summary of the run; a corner or peak found on a wire would add to it.
    QCOMPARE(err.size(), 1);
    QVERIFY2(err.constFirst().contains("29 points in "), err.constFirst().constData());
    qInfo("31 Hz to 20 kHz, 10 a decade, 1 sweep a point: %s", err.constFirst().constData());
}

// Junk and no frame from an instrument that answered: the run ends after a
// few seconds without a whole frame, says so, and exits with a status of
// its own, not with every point "no-sweep" and 0.
void TestCliE2e::responseWithoutFrames()
{
    VirtualInstrument *scope =
        addInstrument(QStringLiteral("scope"), {"--model", "3", "--random-bytes"});
    QVERIFY(scope);
    const CliRun r = runCli({"response", "--from", "1000", "--to", "2000", "--port", scope->portPath()});
    QVERIFY(r.exited);
    QCOMPARE(r.exitCode, 5);
    QVERIFY2(r.err.contains("no whole frame within 5 s"), r.err.constData());
    QVERIFY2(r.err.contains("stopped after 0 of"), r.err.constData());
    // The output must still parse as a response file, with no points in it.
    const response::CsvRead rows = responseRows(r.out);
    QVERIFY2(rows.ok(), rows.error.c_str());
    QVERIFY(rows.points.empty());
}

void TestCliE2e::responseEndsEarly_data()
{
    QTest::addColumn<QStringList>("instrument");
    QTest::addColumn<int>("signal"); // 0: none, the instrument hangs up
    QTest::addColumn<int>("status");

    QTest::newRow("Ctrl-C") << QStringList{"--model", "3"} << int(SIGINT) << 130;
    QTest::newRow("unplugged") << QStringList{"--model", "3", "--hangup-after", "40"} << 0 << 4;
}

// Stops a long response run by a signal or by a hangup. Both must leave a file that parses, with
// plausible gains in each row; they differ in the status and in what the instrument sees at the
// end.
void TestCliE2e::responseEndsEarly()
{
    QFETCH(QStringList, instrument);
    QFETCH(int, signal);
    QFETCH(int, status);

    VirtualInstrument *scope = addInstrument(QStringLiteral("scope"), instrument);
    QVERIFY(scope);
    const QString output = path(QStringLiteral("response.csv"));
    ChildProcess cli;
    // Four sweeps a point at 100 points a decade: far longer than the test.
    QVERIFY(cli.start(QStringLiteral(SCOPELET_CLI_PATH),
                      {"response", "--ppd", "100", "--average", "4", "--output", output},
                      environment(), path(QStringLiteral("cli.log")), false));
    if (signal != 0) {
        // The header and three points must be in the file before the signal is sent, so that there
        // is something to keep.
        QTRY_VERIFY_WITH_TIMEOUT(readFile(output).count('\n') >= 1 + 3, 60000);
        cli.signal(signal);
    }
    QVERIFY(cli.waitForExit(60000));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), status);

    // Every point measured is there, whole, as the window's CSV.
    const QByteArray text = readFile(output);
    QVERIFY(text.endsWith('\n'));
    const response::CsvRead rows = responseRows(text);
    QVERIFY2(rows.ok(), rows.error.c_str());
    QVERIFY(rows.points.size() >= 3);
    // The upper bound shows that the run really ended early instead of working through its plan.
    QVERIFY(rows.points.size() < 300);
    for (const response::ResponsePoint &p : rows.points)
        QVERIFY2(p.gainDb && std::abs(*p.gainDb) < 0.5, qPrintable(QString::number(p.setFrequencyHz)));

    // The instrument that hung up saw the line go before the program ended.
    if (signal != 0)
        QVERIFY(waitForClose(*scope));
    const QStringList sent = describe(only(scope->record().events(),
                                           {WireEvent::Close, WireEvent::Percent, WireEvent::Command,
                                            WireEvent::Hangup}));
    if (signal != 0) {
        // A clean stop: the reset the window sends at its close, then the close.
        const QString reset = commandText({TimeBase::Us100, 1000, 50, 110, 'R'}, '3');
        // Only the last four events are compared, because the number of points measured before the
        // signal varies.
        QCOMPARE(sent.mid(sent.size() - 4), (QStringList{"%", reset, reset, "CLOSE"}));
    } else {
        // Nothing was sent once the line was gone.
        QVERIFY(sent.lastIndexOf(QStringLiteral("HANGUP")) >= 0);
        // From the last hangup on, just the hangup itself and a close may be on record.
        for (const QString &e : sent.mid(sent.lastIndexOf(QStringLiteral("HANGUP"))))
            QVERIFY2(e == QLatin1String("HANGUP") || e == QLatin1String("CLOSE"), qPrintable(e));
    }
}

// Gives the tests a QCoreApplication, which QProcess and the timed waits need for their event
// loop, without asking for a display.
QTEST_GUILESS_MAIN(TestCliE2e)
#include "tst_cli_e2e.moc"
