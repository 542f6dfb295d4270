// The command lines of scopelet-cli and of the window: what each value
// becomes, and every bad value refused with one line naming the option.

#include "app/WindowOptions.h"
#include "cli/CliOptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using cli::Command;
using cli::ParsedCommandLine;

// Drives parseCommandLine and parseWindowOptions from tables of argument lists. Qt Test runs each
// test slot once per row that its _data partner adds. For scopelet-cli a row passes through
// parse(), which fills in the temporary directory and puts the program name first. The test then
// checks the action before it looks at the text or the options. The rows share m_dir and the
// through.csv in it, so initTestCase() has to succeed before a row that names them means anything.
class TestCliOptions : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds this slot by its name and calls it once, before the first row of any test; if
    // it fails, the tests are not run.
    void initTestCase();
    void refused_data();
    void refused();
    void taken_data();
    void taken();
    void responseTaken_data();
    void responseTaken();
    void helpPerCommand_data();
    void helpPerCommand();
    void windowOptions_data();
    void windowOptions();

private:
    // The list is taken by value, so the replacement edits a copy and leaves the fetched row as it
    // was. @DIR@ is replaced anywhere in an argument, so "@DIR@/none.csv" becomes a path inside
    // m_dir.
    ParsedCommandLine parse(QStringList arguments)
    {
        for (QString &a : arguments)
            a.replace(QStringLiteral("@DIR@"), m_dir.path());
        // The parser expects the program's name as the first element, so an empty row still passes
        // one string.
        return cli::parseCommandLine(QStringList{QStringLiteral("scopelet-cli")} + arguments,
                                     QStringLiteral("1.4"));
    }
    // Made with the test object and deleted with its contents when that object goes, so every row
    // sees the same directory.
    QTemporaryDir m_dir;
};

void TestCliOptions::initTestCase()
{
    // An invalid QTemporaryDir has an empty path, and "@DIR@/no/such.csv" would then point at the
    // root of the file system.
    QVERIFY(m_dir.isValid());
    // A calibration to name: the command line only looks at it.
    QFile calibration(QDir(m_dir.path()).filePath(QStringLiteral("through.csv")));
    // Opening for writing creates the file, and it stays empty. Rows with through.csv rely on it
    // being there, just as those with none.csv rely on that one being absent.
    QVERIFY(calibration.open(QIODevice::WriteOnly));
}

// Most rows hold one fault in an otherwise acceptable line, so that the name in the message shows
// which check refused it. Many sit one step outside a limit whose inside is covered in
// taken_data() or responseTaken_data().
void TestCliOptions::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named"); // what the one line must name

    QTest::newRow("no command") << QStringList{} << "command";
    QTest::newRow("unknown command") << QStringList{"scope"} << "scope";
    // A name without dashes matches whether the message writes bogus or --bogus.
    QTest::newRow("unknown option") << QStringList{"capture", "--bogus"} << "bogus";
    // The same option with a number is accepted after capture, so options are judged per command
    // and not from one common list.
    QTest::newRow("option of another command") << QStringList{"generator", "--count", "2"} << "count";
    QTest::newRow("time base 3ms") << QStringList{"capture", "--time-base", "3ms"} << "--time-base";
    QTest::newRow("time base with a micro sign") << QStringList{"capture", "--time-base", "100µs"} << "--time-base";
    QTest::newRow("range 7") << QStringList{"measure", "--range", "7"} << "--range";
    // The value begins with a dash but has to be read as the value of --count; a complaint about
    // an unknown option 1 would not contain the name wanted here.
    QTest::newRow("count -1") << QStringList{"capture", "--count", "-1"} << "--count";
    QTest::newRow("count 0") << QStringList{"capture", "--count", "0"} << "--count";
    QTest::newRow("count 1.5") << QStringList{"capture", "--count", "1.5"} << "--count";
    QTest::newRow("count and seconds") << QStringList{"capture", "--count", "2", "--seconds", "3"} << "--seconds";
    QTest::newRow("seconds 0") << QStringList{"capture", "--seconds", "0"} << "--seconds";
    // Qt reads "nan" as a number, and every ordered comparison with it is false, so a check
    // written only as "refuse if <= 0" would let it through.
    QTest::newRow("seconds nan") << QStringList{"measure", "--seconds", "nan"} << "--seconds";
    QTest::newRow("every 0.01") << QStringList{"measure", "--every", "0.01"} << "--every";
    // One below the lowest frequency taken, 31; the next row is one above the highest, 200000.
    QTest::newRow("frequency 30") << QStringList{"generator", "--frequency", "30"} << "--frequency";
    QTest::newRow("frequency 200001") << QStringList{"generator", "--frequency", "200001"} << "--frequency";
    QTest::newRow("frequency 1k") << QStringList{"generator", "--frequency", "1k"} << "--frequency";
    // The other commands fall back to 1000 Hz, but generator has to be told its frequency.
    QTest::newRow("generator without frequency") << QStringList{"generator"} << "--frequency";
    QTest::newRow("duty 101") << QStringList{"capture", "--duty", "101"} << "--duty";
    QTest::newRow("level above 10 V") << QStringList{"capture", "--level", "10.1"} << "--level";
    // 5.5 V would fit the default 10 V range, so the level has to be checked against the --range
    // given on the same line.
    QTest::newRow("level above the 5 V range") << QStringList{"capture", "--range", "5", "--level", "5.5"} << "--level";
    // Levels are kept as whole tenths of a volt, and 2.55 V falls between 25 and 26; it is
    // refused, not rounded.
    QTest::newRow("level off the 0.1 V steps") << QStringList{"capture", "--level", "2.55"} << "--level";
    QTest::newRow("level below 0") << QStringList{"capture", "--level", "-0.1"} << "--level";
    QTest::newRow("edge up") << QStringList{"capture", "--level", "2", "--edge", "up"} << "--edge";
    // The value falling is good in itself; what is wrong is the absent level, so the line names an
    // option the user did not type.
    QTest::newRow("edge without level") << QStringList{"capture", "--edge", "falling"} << "--level";
    QTest::newRow("hold without level") << QStringList{"capture", "--hold"} << "--level";
    QTest::newRow("hold with a count") << QStringList{"capture", "--level", "2", "--hold", "--count", "3"} << "--hold";
    QTest::newRow("format xml") << QStringList{"measure", "--format", "xml"} << "--format";
    QTest::newRow("output a directory") << QStringList{"capture", "--output", "@DIR@"} << "--output";
    // The path exists and is no directory, so checking only for those two things would accept it.
    QTest::newRow("output a device") << QStringList{"capture", "--output", "/dev/null"} << "--output";
    QTest::newRow("output in no folder") << QStringList{"capture", "--output", "@DIR@/no/such.csv"} << "--output";
    // The directory is a real one, which leaves the pairing as the reason to name --port-dir.
    QTest::newRow("port and port dir") << QStringList{"ports", "--port", "/x", "--port-dir", "@DIR@"} << "--port-dir";
    QTest::newRow("port dir not a directory") << QStringList{"ports", "--port-dir", "@DIR@/none"} << "--port-dir";
    QTest::newRow("a stray argument") << QStringList{"ports", "extra"} << "extra";
    QTest::newRow("response from 30 Hz") << QStringList{"response", "--from", "30"} << "--from";
    QTest::newRow("response to above 20 kHz") << QStringList{"response", "--to", "20001"} << "--to";
    QTest::newRow("response from 1k") << QStringList{"response", "--from", "1k"} << "--from";
    // Both ends lie within 31 to 20000, so only their order is wrong. Equal ends are accepted, as
    // the one-point row in responseTaken_data() shows.
    QTest::newRow("response from above to")
        << QStringList{"response", "--from", "2000", "--to", "1000"} << "--from";
    // With the next three rows this brackets the limits: 1 to 100 for --ppd and 1 to 64 for
    // --average.
    QTest::newRow("response ppd 0") << QStringList{"response", "--ppd", "0"} << "--ppd";
    QTest::newRow("response ppd 101") << QStringList{"response", "--ppd", "101"} << "--ppd";
    QTest::newRow("response average 0") << QStringList{"response", "--average", "0"} << "--average";
    QTest::newRow("response average 65") << QStringList{"response", "--average", "65"} << "--average";
    QTest::newRow("response calibration not there")
        << QStringList{"response", "--calibration", "@DIR@/none.csv"} << "--calibration";
    QTest::newRow("response calibration a directory")
        << QStringList{"response", "--calibration", "@DIR@"} << "--calibration";
    // The calibration exists and is accepted with another output file; here the run would
    // overwrite the file it has to read.
    QTest::newRow("response calibration written over")
        << QStringList{"response", "--calibration", "@DIR@/through.csv", "--output", "@DIR@/through.csv"}
        << "--calibration";
    QTest::newRow("response has no time base") << QStringList{"response", "--time-base", "1ms"} << "time-base";
}

void TestCliOptions::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);

    const ParsedCommandLine parsed = parse(arguments);
    // A failed check returns from the test, so the text is examined only once the line is known to
    // be refused.
    QCOMPARE(parsed.action, ParsedCommandLine::Action::Usage);
    QVERIFY2(parsed.text.contains(named), qPrintable(parsed.text));
    // Not even a trailing newline is allowed in the text.
    QVERIFY2(!parsed.text.contains(QLatin1Char('\n')), qPrintable(parsed.text));
}

// Every row states all eight resulting values, so options missing from its arguments are checked
// for their defaults too.
void TestCliOptions::taken_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("timeBase");
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("level"); // tenths; -1: none
    // The type has to match the char fetched in taken() exactly, which the literals 'R' and 'F'
    // do.
    QTest::addColumn<char>("edge");
    QTest::addColumn<bool>("hold");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("frequency");
    QTest::addColumn<int>("duty");

    const int ms1 = int(TimeBase::Ms1);
    QTest::newRow("the panel's start values") << QStringList{"capture"} << ms1 << 10 << -1 << 'R'
                                              << false << 1 << 1000 << 50;
    QTest::newRow("fastest time base, 5 V, falling at 2.5 V")
        << QStringList{"capture", "--time-base", "100us", "--range", "5", "--level", "2.5",
                       "--edge", "falling", "--count", "10"}
        << int(TimeBase::Us100) << 5 << 25 << 'F' << false << 10 << 1000 << 50;
    // The limit is inclusive: 5 V is 50 tenths on the 5 V range.
    QTest::newRow("the top of the 5 V range") << QStringList{"capture", "--range", "5", "--level", "5"}
                                              << ms1 << 5 << 50 << 'R' << false << 1 << 1000 << 50;
    // Level 0 is a real level and differs from none, which the table writes as -1. It also
    // satisfies the need of --hold for a level.
    QTest::newRow("level 0 and hold") << QStringList{"capture", "--level", "0", "--hold"} << ms1
                                      << 10 << 0 << 'R' << true << 1 << 1000 << 50;
    QTest::newRow("generator bounds") << QStringList{"generator", "--frequency", "200000", "--duty", "0"}
                                      << ms1 << 10 << -1 << 'R' << false << 1 << 200000 << 0;
    QTest::newRow("slowest time base") << QStringList{"measure", "--time-base", "10ms", "--frequency", "31"}
                                       << int(TimeBase::Ms10) << 10 << -1 << 'R' << false << 1 << 31 << 50;
}

void TestCliOptions::taken()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, timeBase);
    QFETCH(int, range);
    QFETCH(int, level);
    QFETCH(char, edge);
    QFETCH(bool, hold);
    QFETCH(int, count);
    QFETCH(int, frequency);
    QFETCH(int, duty);

    const ParsedCommandLine parsed = parse(arguments);
    // Not a QCOMPARE, so that a line refused by mistake prints the parser's reason.
    QVERIFY2(parsed.action == ParsedCommandLine::Action::Run, qPrintable(parsed.text));
    const cli::CliOptions &o = parsed.options;
    QCOMPARE(int(o.timeBase), timeBase);
    QCOMPARE(o.voltRange, range);
    // The option is empty when no level was given; -1 can stand for that because negative levels
    // are refused.
    QCOMPARE(o.levelTenths.value_or(-1), level);
    QCOMPARE(o.edge, edge);
    QCOMPARE(o.hold, hold);
    QCOMPARE(o.count, count);
    QCOMPARE(o.frequency, frequency);
    QCOMPARE(o.duty, duty);
}

void TestCliOptions::responseTaken_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("fromHz");
    QTest::addColumn<int>("toHz");
    QTest::addColumn<int>("ppd");
    QTest::addColumn<int>("average");
    QTest::addColumn<bool>("calibrated");

    QTest::newRow("the window's defaults") << QStringList{"response"} << 31 << 20000 << 10 << 2 << false;
    // All four numbers sit on their outermost accepted values.
    QTest::newRow("the widest plan")
        << QStringList{"response", "--from", "31", "--to", "20000", "--ppd", "100", "--average", "64"}
        << 31 << 20000 << 100 << 64 << false;
    // Equal ends are a valid plan, and so are the lowest --ppd and --average. The calibration and
    // the output share a folder but are different files, and the output need not exist yet.
    QTest::newRow("one point, one sweep, calibrated")
        << QStringList{"response", "--from", "1000", "--to", "1000", "--ppd", "1", "--average", "1",
                       "--calibration", "@DIR@/through.csv", "--output", "@DIR@/lowpass.csv"}
        << 1000 << 1000 << 1 << 1 << true;
}

void TestCliOptions::responseTaken()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, fromHz);
    QFETCH(int, toHz);
    QFETCH(int, ppd);
    QFETCH(int, average);
    QFETCH(bool, calibrated);

    const ParsedCommandLine parsed = parse(arguments);
    QVERIFY2(parsed.action == ParsedCommandLine::Action::Run, qPrintable(parsed.text));
    const cli::CliOptions &o = parsed.options;
    QCOMPARE(o.command, Command::Response);
    QCOMPARE(o.fromHz, fromHz);
    QCOMPARE(o.toHz, toHz);
    QCOMPARE(o.pointsPerDecade, ppd);
    QCOMPARE(o.sweepsPerPoint, average);
    // Only whether a calibration was set is compared, since its full path changes with the
    // temporary directory.
    QCOMPARE(!o.calibration.isEmpty(), calibrated);
}

void TestCliOptions::helpPerCommand_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("mentions");

    QTest::newRow("program") << QStringList{"--help"}
                             << QStringList{"ports", "capture", "measure", "generator", "response",
                                            "Exit status"};
    QTest::newRow("ports") << QStringList{"ports", "--help"} << QStringList{"--probe", "--port-dir"};
    QTest::newRow("capture") << QStringList{"capture", "-h"}
                             << QStringList{"--time-base", "--range", "--level", "--edge", "--hold",
                                            "--count", "--seconds", "--format", "--output"};
    // The last two are not options but flags that a row of measurements can carry, and the help
    // has to use the same words.
    QTest::newRow("measure") << QStringList{"measure", "--help"}
                             << QStringList{"--every", "--seconds", "few samples", "generator above fs/2"};
    QTest::newRow("generator") << QStringList{"generator", "--help"}
                               << QStringList{"--frequency", "--duty"};
    QTest::newRow("response") << QStringList{"response", "--help"}
                              << QStringList{"--from", "--to", "--ppd", "--average", "--calibration",
                                             "--output", "gain_db", "upper-bound", "no-sweep"};
}

void TestCliOptions::helpPerCommand()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, mentions);

    const ParsedCommandLine parsed = parse(arguments);
    QCOMPARE(parsed.action, ParsedCommandLine::Action::Help);
    // The help of a single command has to open with the program's name as well.
    QVERIFY(parsed.text.startsWith(QStringLiteral("Usage: scopelet-cli")));
    for (const QString &m : mentions)
        QVERIFY2(parsed.text.contains(m), qPrintable(m));
}

// For Usage rows the port and portDir columns are placeholders, as windowOptions() returns before
// comparing them.
void TestCliOptions::windowOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("portDir");

    using A = WindowOptions::Action;
    QTest::newRow("none") << QStringList{} << int(A::Run) << "" << "";
    QTest::newRow("help") << QStringList{"--help"} << int(A::Help) << "" << "";
    QTest::newRow("version") << QStringList{"-v"} << int(A::Version) << "" << "";
    // The path is expected back as typed, and the result does not depend on such a device being
    // present.
    QTest::newRow("port") << QStringList{"--port", "/dev/ttyACM0"} << int(A::Run) << "/dev/ttyACM0" << "";
    QTest::newRow("port dir") << QStringList{"--port-dir", "/tmp/p"} << int(A::Run) << "" << "/tmp/p";
    // The value offscreen belongs to -platform and must not be counted as a stray argument, while
    // -reverse takes no value and must not swallow --port.
    QTest::newRow("Qt's options pass") << QStringList{"-platform", "offscreen", "-reverse", "--port", "p"}
                                       << int(A::Run) << "p" << "";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << int(A::Usage) << "" << "";
    QTest::newRow("a stray argument") << QStringList{"extra"} << int(A::Usage) << "" << "";
    QTest::newRow("port without a path") << QStringList{"--port"} << int(A::Usage) << "" << "";
    QTest::newRow("port and port dir") << QStringList{"--port", "a", "--port-dir", "b"} << int(A::Usage)
                                       << "" << "";
}

void TestCliOptions::windowOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QString, port);
    QFETCH(QString, portDir);

    const WindowOptions options =
        parseWindowOptions(QStringList{QStringLiteral("scopelet")} + arguments);
    QCOMPARE(int(options.action), action);
    // A refused line promises only an error text. Help and Version rows go on to the comparisons
    // below, with both paths empty.
    if (options.action == WindowOptions::Action::Usage) {
        QVERIFY(!options.error.isEmpty());
        return;
    }
    QCOMPARE(options.port, port);
    QCOMPARE(options.portDir, portDir);
    QVERIFY(windowHelpText().startsWith(QStringLiteral("Usage: scopelet [options]")));
}

// Creates a QCoreApplication, so even the window's options are tested without a display.
QTEST_GUILESS_MAIN(TestCliOptions)
#include "tst_cli_options.moc"
