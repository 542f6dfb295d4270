#include "cli/CliOptions.h"

#include "response/ResponsePlan.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QList>
#include <QSet>

#include <array>
#include <cmath>
#include <utility>

namespace cli {

namespace {

constexpr int kFrequencyMinHz = 31;
constexpr int kFrequencyMaxHz = 200000;
constexpr int kDutyMax = 100;
// --seconds and --every: from a tenth of a second to a year.
constexpr double kSecondsMin = 0.1;
constexpr double kSecondsMax = 366.0 * 24 * 3600;
constexpr int kCountMax = 1000000;
// The response's frequencies are checked against the fastest instruments'
// reach; a slower model's plan ends lower, said when the run starts.
constexpr int kResponseModel = 3;

constexpr std::array<std::pair<TimeBase, const char *>, kTimeBaseCount> kTimeBaseNames{{
    {TimeBase::Us100, "100us"},
    {TimeBase::Us200, "200us"},
    {TimeBase::Us500, "500us"},
    {TimeBase::Ms1, "1ms"},
    {TimeBase::Ms2, "2ms"},
    {TimeBase::Ms5, "5ms"},
    {TimeBase::Ms10, "10ms"},
}};

const QString kProgram = QStringLiteral("scopelet-cli");
constexpr qsizetype kHelpWidth = 79;

// text broken at blanks into lines of at most kHelpWidth characters.
QString wrapped(const QString &text)
{
    QString out;
    qsizetype lineLength = 0;
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &word : words) {
        if (lineLength > 0 && lineLength + 1 + word.size() > kHelpWidth) {
            out += QLatin1Char('\n');
            lineLength = 0;
        } else if (lineLength > 0) {
            out += QLatin1Char(' ');
            ++lineLength;
        }
        out += word;
        lineLength += word.size();
    }
    return out;
}

const QString kCommandsText = QStringLiteral(
    "Commands:\n"
    "  ports      List the serial ports; with --probe, which one answers and its model.\n"
    "  capture    Capture sweeps (all 500 samples each) as CSV or JSON lines.\n"
    "  measure    Measure every sweep, or every so many seconds, as CSV or JSON lines.\n"
    "  generator  Set the generator's frequency and duty and leave it running.\n"
    "  response   Measure a circuit's gain from the generator's frequency, point by\n"
    "             point, as CSV (a run on a wire is a calibration for later runs).\n"
    "\n"
    "'scopelet-cli COMMAND --help' shows the options of a command.\n"
    "\n"
    "Exit status: 0 done, 1 the output could not be written, 2 bad command line\n"
    "(nothing was opened), 3 no instrument found, 4 the port failed or was unplugged\n"
    "(rows already written are kept whole), 130 stopped by Ctrl-C (128 + the signal's\n"
    "number for SIGTERM and SIGHUP) after a clean stop.\n");

// Options of one command, and the parser that reads them.
struct CommandParser {
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Show this help and exit.")};
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("Open the serial port PATH and wait there for the "
                                           "instrument's announcement; no other port is tried."),
                            QStringLiteral("PATH")};
    QCommandLineOption portDir{QStringLiteral("port-dir"),
                               QStringLiteral("Search the ports of DIR only: its entries, "
                                              "symbolic links to tty devices (the same as "
                                              "SCOPELET_PORT_DIR=DIR)."),
                               QStringLiteral("DIR")};
    QCommandLineOption probe{QStringLiteral("probe"),
                             QStringLiteral("Open each port and say whether the instrument "
                                            "answers there, and its model (about 2 s a port).")};
    QCommandLineOption timeBase{QStringLiteral("time-base"),
                                QStringLiteral("Time per division: 100us, 200us, 500us, 1ms, "
                                               "2ms, 5ms or 10ms (default 1ms)."),
                                QStringLiteral("TB"), QStringLiteral("1ms")};
    QCommandLineOption range{QStringLiteral("range"),
                             QStringLiteral("Full scale of the voltage axis: 5 or 10 volts "
                                            "(default 10); the trigger level lies within it."),
                             QStringLiteral("V"), QStringLiteral("10")};
    QCommandLineOption level{QStringLiteral("level"),
                             QStringLiteral("Trigger at VOLTS (0 to the range, in steps of "
                                            "0.1 V): only triggered sweeps are captured."),
                             QStringLiteral("VOLTS")};
    QCommandLineOption edge{QStringLiteral("edge"),
                            QStringLiteral("The trigger's edge: rising or falling (default "
                                           "rising)."),
                            QStringLiteral("EDGE"), QStringLiteral("rising")};
    QCommandLineOption hold{QStringLiteral("hold"),
                            QStringLiteral("Capture the first triggered sweep and hold it, as "
                                           "the panel does by default (needs --level)."),
                            QString()};
    QCommandLineOption count{QStringLiteral("count"),
                             QStringLiteral("Capture N sweeps (default 1)."), QStringLiteral("N")};
    QCommandLineOption seconds{QStringLiteral("seconds"),
                               QStringLiteral("Run for SECONDS (at least 0.1)."),
                               QStringLiteral("SECONDS")};
    QCommandLineOption every{QStringLiteral("every"),
                             QStringLiteral("One row every SECONDS (at least 0.1), of the "
                                            "newest sweep, instead of one row per sweep."),
                             QStringLiteral("SECONDS")};
    QCommandLineOption format{QStringLiteral("format"),
                              QStringLiteral("csv (a header row, then rows) or json (one "
                                             "object per line); default csv."),
                              QStringLiteral("FORMAT"), QStringLiteral("csv")};
    QCommandLineOption output{QStringLiteral("output"),
                              QStringLiteral("Write to FILE (created, or emptied if it is a "
                                             "regular file) instead of standard output."),
                              QStringLiteral("FILE")};
    QCommandLineOption frequency{QStringLiteral("frequency"),
                                 QStringLiteral("The generator's frequency: 31 to 200000 Hz."),
                                 QStringLiteral("HZ")};
    QCommandLineOption from{QStringLiteral("from"),
                            QStringLiteral("The first frequency of the response: 31 to 20000 Hz "
                                           "(default 31)."),
                            QStringLiteral("HZ")};
    QCommandLineOption to{QStringLiteral("to"),
                          QStringLiteral("The last frequency of the response: up to 20000 Hz "
                                         "(default 20000; 10000 for an instrument of unknown "
                                         "model)."),
                          QStringLiteral("HZ")};
    QCommandLineOption ppd{QStringLiteral("ppd"),
                           QStringLiteral("Points per decade, log-spaced: 1 to 100 (default 10)."),
                           QStringLiteral("N")};
    QCommandLineOption average{QStringLiteral("average"),
                               QStringLiteral("Fresh sweeps averaged for each point: 1 to 64 "
                                              "(default 2)."),
                               QStringLiteral("N")};
    QCommandLineOption calibration{QStringLiteral("calibration"),
                                   QStringLiteral("Gains against FILE, a response measured with "
                                                  "the generator wired straight to the input "
                                                  "(this command's CSV); without it, against an "
                                                  "ideal square wave (\"uncalibrated\")."),
                                   QStringLiteral("FILE")};
    QCommandLineOption duty{QStringLiteral("duty"),
                            QStringLiteral("The generator's duty cycle: 0 to 100 % (default "
                                           "50; instruments of model 2 and 3 follow it)."),
                            QStringLiteral("PERCENT"), QStringLiteral("50")};

    // Whether the command has the option and the command line set it (a
    // command's parser knows only its own options).
    bool isSet(const QCommandLineOption &option) const
    {
        return added.contains(option.names().constFirst()) && parser.isSet(option);
    }
    QString value(const QCommandLineOption &option) const
    {
        return isSet(option) ? parser.value(option) : QString();
    }

    explicit CommandParser(Command command)
    {
        addOptions({help, port, portDir});
        switch (command) {
        case Command::Ports:
            parser.setApplicationDescription(wrapped(QStringLiteral(
                "List the serial ports the search would probe, one a line: name, device path "
                "and description, separated by tabs. With --probe a fourth column says what "
                "each port did: \"model 3\" (the instrument answered), \"no answer\" or "
                "\"could not open: REASON\"; the exit status is 3 when none answered.")));
            addOptions({probe});
            break;
        case Command::Capture:
            parser.setApplicationDescription(wrapped(QStringLiteral(
                "Capture whole sweeps of 500 samples. CSV: a header row \"time_s,volts,sweep\", "
                "then one row per sample (time from the sweep's first sample). JSON: one "
                "object per sweep and line, with its settings, its trigger and \"volts\", the "
                "500 samples. With --level only triggered sweeps are captured, as long as it "
                "takes (bound it with --seconds).")));
            addOptions({timeBase, range, level, edge, hold, count, seconds, format,
                               output, frequency, duty});
            break;
        case Command::Measure:
            parser.setApplicationDescription(wrapped(QStringLiteral(
                "Measure sweeps as the panel's box does (frequency, period, duty, max, min, "
                "p-p, mean) with the analysis window's RMS and rise/fall times, one row per "
                "sweep or --every SECONDS, each with its local time and flushed at once; until "
                "--seconds or Ctrl-C. Units: Hz, s, %, V. An unknown value is empty (CSV) or "
                "null (JSON); \"flags\" says \"few samples\", \"generator above fs/2\" (no "
                "frequency, period or duty then) or \"no new sweep\", as the panel does.")));
            addOptions({timeBase, range, every, seconds, format, output, frequency, duty});
            break;
        case Command::Generator:
            parser.setApplicationDescription(wrapped(QStringLiteral(
                "Set the generator's frequency and duty and leave it running: one settings "
                "command, then the port is closed without the reset the panel sends at its "
                "close. The next program to open the port resets the instrument.")));
            addOptions({frequency, duty});
            break;
        case Command::Response:
            parser.setApplicationDescription(wrapped(QStringLiteral(
                "Measure the gain of a circuit wired between the generator and the input, at "
                "log-spaced frequencies: for each point the generator is set (duty 50 %), the "
                "time base chosen for at least three periods a sweep, and the fundamental "
                "fitted over fresh sweeps captured after the command. Gain only: the phase "
                "cannot be seen with one channel. CSV, one row a point, written as it is "
                "measured: \"set_frequency_hz,measured_frequency_hz,gain_db,"
                "gain_uncertainty_db,flags\"; flags say \"upper-bound\" (below the noise), "
                "\"uncalibrated\", \"few-samples\", \"clipped\", \"harmonic-alias\", "
                "\"off-frequency\" or \"no-sweep\" (not measured). Progress goes to standard "
                "error when it is a terminal; the run's duration beside the least time its plan "
                "needs on the line ends it there in any case. At the end, on Ctrl-C or an "
                "unplug, the points measured are kept and the instrument gets the reset the "
                "window sends at its close.")));
            addOptions({from, to, ppd, average, calibration, output});
            break;
        }
    }

private:
    void addOptions(const QList<QCommandLineOption> &options)
    {
        parser.addOptions(options);
        for (const QCommandLineOption &option : options)
            added.insert(option.names().constFirst());
    }

    QSet<QString> added;
};

QString commandName(Command command)
{
    switch (command) {
    case Command::Ports:
        return QStringLiteral("ports");
    case Command::Capture:
        return QStringLiteral("capture");
    case Command::Measure:
        return QStringLiteral("measure");
    case Command::Generator:
        return QStringLiteral("generator");
    case Command::Response:
        break;
    }
    return QStringLiteral("response");
}

std::optional<Command> commandNamed(const QString &name)
{
    for (Command c : {Command::Ports, Command::Capture, Command::Measure, Command::Generator,
                      Command::Response}) {
        if (commandName(c) == name)
            return c;
    }
    return std::nullopt;
}

// The parser's help with the program's own usage line.
QString helpText(const QCommandLineParser &parser, const QString &usage)
{
    QString text = parser.helpText();
    const qsizetype firstLineEnd = text.indexOf(QLatin1Char('\n'));
    return QStringLiteral("Usage: ") + usage + text.mid(firstLineEnd);
}

ParsedCommandLine usageError(const QString &what)
{
    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Action::Usage;
    parsed.text = what;
    return parsed;
}

std::optional<int> integerIn(const QString &text, int min, int max)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < min || value > max)
        return std::nullopt;
    return value;
}

std::optional<double> secondsIn(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < kSecondsMin || value > kSecondsMax)
        return std::nullopt;
    return value;
}

// The trigger level in tenths of a volt, for a text of volts on the 0.1 V
// steps from 0 to the range's full scale.
std::optional<int> levelTenths(const QString &text, int voltRange)
{
    bool ok = false;
    const double volts = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(volts))
        return std::nullopt;
    const double tenths = volts * 10.0;
    const double step = std::round(tenths);
    if (std::abs(tenths - step) > 1e-6 || step < 0 || step > voltRange * 10)
        return std::nullopt;
    return static_cast<int>(step);
}

// An output path that may be written: no directory, no device (a terminal
// or a serial port is never opened as output), no special file.
QString outputProblem(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        const QFileInfo dir(info.absolutePath());
        if (!dir.isDir())
            return QStringLiteral("--output: the folder %1 does not exist.").arg(dir.filePath());
        return QString();
    }
    if (!info.isFile())
        return QStringLiteral("--output: %1 exists and is not a regular file.").arg(path);
    if (!info.isWritable())
        return QStringLiteral("--output: %1 is not writable.").arg(path);
    return QString();
}

// The response's plan and calibration; an empty text when all are good.
QString readResponseOptions(const CommandParser &p, CliOptions &o)
{
    const int top = response::maxFrequencyHz(kResponseModel);
    const auto hertz = [&](const QCommandLineOption &option, int &value) {
        if (!p.isSet(option))
            return QString();
        const std::optional<int> hz = integerIn(p.value(option), response::kMinFrequencyHz, top);
        if (!hz)
            return QStringLiteral("--%1: '%2' is not a whole number of hertz from %3 to %4.")
                .arg(option.names().constFirst(), p.value(option))
                .arg(response::kMinFrequencyHz)
                .arg(top);
        value = *hz;
        return QString();
    };
    if (const QString problem = hertz(p.from, o.fromHz); !problem.isEmpty())
        return problem;
    if (const QString problem = hertz(p.to, o.toHz); !problem.isEmpty())
        return problem;
    if (o.fromHz > o.toHz)
        return QStringLiteral("--from %1 Hz lies above --to %2 Hz.").arg(o.fromHz).arg(o.toHz);
    if (p.isSet(p.ppd)) {
        const std::optional<int> n =
            integerIn(p.value(p.ppd), 1, response::kMaxPointsPerDecade);
        if (!n)
            return QStringLiteral("--ppd: '%1' is not a number of points per decade from 1 to %2.")
                .arg(p.value(p.ppd))
                .arg(response::kMaxPointsPerDecade);
        o.pointsPerDecade = *n;
    }
    if (p.isSet(p.average)) {
        const std::optional<int> n =
            integerIn(p.value(p.average), 1, response::kMaxSweepsPerPoint);
        if (!n)
            return QStringLiteral("--average: '%1' is not a number of sweeps from 1 to %2.")
                .arg(p.value(p.average))
                .arg(response::kMaxSweepsPerPoint);
        o.sweepsPerPoint = *n;
    }
    if (p.isSet(p.calibration)) {
        o.calibration = p.value(p.calibration);
        const QFileInfo info(o.calibration);
        if (o.calibration.isEmpty())
            return QStringLiteral("--calibration needs a file.");
        if (!info.isFile() || !info.isReadable())
            return QStringLiteral("--calibration: %1 is not a readable file.").arg(o.calibration);
        if (!o.output.isEmpty() && info == QFileInfo(o.output))
            return QStringLiteral("--calibration and --output name the same file.");
    }
    return QString();
}

// Reads the options of a command already parsed into options; an empty text
// when all are good, else what is wrong.
QString readOptions(const CommandParser &p, CliOptions &o)
{
    if (!p.parser.positionalArguments().isEmpty())
        return QStringLiteral("unexpected argument '%1'.")
            .arg(p.parser.positionalArguments().constFirst());
    o.port = p.value(p.port);
    o.portDir = p.value(p.portDir);
    if (p.isSet(p.port) && o.port.isEmpty())
        return QStringLiteral("--port needs a path.");
    if (!o.port.isEmpty() && p.isSet(p.portDir))
        return QStringLiteral("--port and --port-dir cannot be used together.");
    if (p.isSet(p.portDir) && !QFileInfo(o.portDir).isDir())
        return QStringLiteral("--port-dir: %1 is not a directory.").arg(o.portDir);
    o.probe = p.isSet(p.probe);

    if (p.isSet(p.timeBase)) {
        const QString name = p.value(p.timeBase).trimmed();
        bool known = false;
        for (const auto &[tb, text] : kTimeBaseNames) {
            if (name == QLatin1String(text)) {
                o.timeBase = tb;
                known = true;
            }
        }
        if (!known)
            return QStringLiteral("--time-base: '%1' is not one of 100us, 200us, 500us, 1ms, "
                                  "2ms, 5ms, 10ms.")
                .arg(name);
    }
    if (p.isSet(p.range)) {
        const QString range = p.value(p.range).trimmed();
        if (range != QLatin1String("5") && range != QLatin1String("10"))
            return QStringLiteral("--range: '%1' is not 5 or 10.").arg(range);
        o.voltRange = range.toInt();
    }
    if (p.isSet(p.level)) {
        o.levelTenths = levelTenths(p.value(p.level), o.voltRange);
        if (!o.levelTenths)
            return QStringLiteral("--level: '%1' is not a level from 0 to %2 V in steps of 0.1 V.")
                .arg(p.value(p.level))
                .arg(o.voltRange);
    }
    if (p.isSet(p.edge)) {
        const QString edge = p.value(p.edge).trimmed();
        if (edge == QLatin1String("rising"))
            o.edge = 'R';
        else if (edge == QLatin1String("falling"))
            o.edge = 'F';
        else
            return QStringLiteral("--edge: '%1' is not rising or falling.").arg(edge);
    }
    o.hold = p.isSet(p.hold);
    if ((p.isSet(p.edge) || o.hold) && !o.levelTenths)
        return QStringLiteral("--edge and --hold need a trigger --level.");
    if (p.isSet(p.count)) {
        const std::optional<int> count = integerIn(p.value(p.count), 1, kCountMax);
        if (!count)
            return QStringLiteral("--count: '%1' is not a number of sweeps from 1 to %2.")
                .arg(p.value(p.count))
                .arg(kCountMax);
        o.count = *count;
    }
    if (p.isSet(p.seconds)) {
        o.seconds = secondsIn(p.value(p.seconds));
        if (!o.seconds)
            return QStringLiteral("--seconds: '%1' is not a time of at least %2 s.")
                .arg(p.value(p.seconds))
                .arg(kSecondsMin);
    }
    if (p.isSet(p.count) && o.seconds)
        return QStringLiteral("--count and --seconds cannot be used together.");
    if (o.hold && (p.isSet(p.count) || o.seconds))
        return QStringLiteral("--hold captures one sweep: no --count or --seconds.");
    if (p.isSet(p.every)) {
        o.every = secondsIn(p.value(p.every));
        if (!o.every)
            return QStringLiteral("--every: '%1' is not a time of at least %2 s.")
                .arg(p.value(p.every))
                .arg(kSecondsMin);
    }
    if (p.isSet(p.format)) {
        const QString format = p.value(p.format).trimmed();
        if (format == QLatin1String("csv"))
            o.format = Format::Csv;
        else if (format == QLatin1String("json"))
            o.format = Format::Json;
        else
            return QStringLiteral("--format: '%1' is not csv or json.").arg(format);
    }
    if (p.isSet(p.output)) {
        o.output = p.value(p.output);
        if (o.output.isEmpty())
            return QStringLiteral("--output needs a file.");
        if (const QString problem = outputProblem(o.output); !problem.isEmpty())
            return problem;
    }
    if (const QString problem = readResponseOptions(p, o); !problem.isEmpty())
        return problem;
    if (p.isSet(p.frequency)) {
        const std::optional<int> hz =
            integerIn(p.value(p.frequency), kFrequencyMinHz, kFrequencyMaxHz);
        if (!hz)
            return QStringLiteral("--frequency: '%1' is not a whole number of hertz from %2 to "
                                  "%3.")
                .arg(p.value(p.frequency))
                .arg(kFrequencyMinHz)
                .arg(kFrequencyMaxHz);
        o.frequency = *hz;
    } else if (o.command == Command::Generator) {
        return QStringLiteral("generator needs --frequency.");
    }
    if (p.isSet(p.duty)) {
        const std::optional<int> duty = integerIn(p.value(p.duty), 0, kDutyMax);
        if (!duty)
            return QStringLiteral("--duty: '%1' is not a whole percentage from 0 to 100.")
                .arg(p.value(p.duty));
        o.duty = *duty;
    }
    return QString();
}

} // namespace

QString timeBaseName(TimeBase tb)
{
    for (const auto &[row, text] : kTimeBaseNames) {
        if (row == tb)
            return QLatin1String(text);
    }
    return QString();
}

ParsedCommandLine parseCommandLine(const QStringList &arguments, const QString &version)
{
    // The command is the first argument; every option comes after it, but
    // help and the version are also asked for alone.
    const QStringList rest = arguments.mid(1);
    ParsedCommandLine parsed;
    if (rest.isEmpty() || rest.constFirst() == QLatin1String("--help")
        || rest.constFirst() == QLatin1String("-h")) {
        parsed.action = rest.isEmpty() ? ParsedCommandLine::Action::Usage
                                       : ParsedCommandLine::Action::Help;
        const QString text = QStringLiteral(
            "Usage: scopelet-cli COMMAND [options]\n"
            "The oscilloscope and square-wave generator board from a script, without a "
            "window.\nWith neither --port nor --port-dir the instrument is searched for as "
            "the window does it.\n\n");
        parsed.text = rest.isEmpty() ? QStringLiteral("a command is needed; see "
                                                      "'scopelet-cli --help'.")
                                     : text + kCommandsText;
        return parsed;
    }
    if (rest.constFirst() == QLatin1String("--version")
        || rest.constFirst() == QLatin1String("-v")) {
        parsed.action = ParsedCommandLine::Action::Version;
        parsed.text = kProgram + QLatin1Char(' ') + version;
        return parsed;
    }
    const std::optional<Command> command = commandNamed(rest.constFirst());
    if (!command)
        return usageError(QStringLiteral("unknown command '%1'; see 'scopelet-cli --help'.")
                              .arg(rest.constFirst()));
    CommandParser p(*command);
    const QString name = commandName(*command);
    if (!p.parser.parse(QStringList{kProgram + QLatin1Char(' ') + name} + rest.mid(1)))
        return usageError(name + QStringLiteral(": ") + p.parser.errorText());
    if (p.isSet(p.help)) {
        parsed.action = ParsedCommandLine::Action::Help;
        parsed.text = helpText(p.parser, kProgram + QLatin1Char(' ') + name + QStringLiteral(" [options]"));
        return parsed;
    }
    parsed.options.command = *command;
    if (const QString problem = readOptions(p, parsed.options); !problem.isEmpty())
        return usageError(name + QStringLiteral(": ") + problem);
    parsed.action = ParsedCommandLine::Action::Run;
    return parsed;
}

} // namespace cli
