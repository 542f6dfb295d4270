#include "cli/CliOptions.h"

#include "cli/CommandParser.h"
#include "response/ResponsePlan.h"

#include <QFileInfo>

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
    "(rows already written are kept whole), 5 no whole frame came within the time\n"
    "(the instrument answered but sends nothing readable), 6 capture --level: no\n"
    "sweep triggered within the time, 8 sweeps were dropped because the output was\n"
    "not read fast enough (the rest are whole), 130 stopped\n"
    "by Ctrl-C (128 + the signal's number for SIGTERM and SIGHUP) after a clean stop.\n");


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
