/*
 * Sets up the parser of one command: the constructor registers the options shared by the commands,
 * then the command's own, and gives the parser the description for its help, broken into lines by
 * wrapped(). commandName() and commandNamed() translate between a Command and its word on the
 * command line, the second by searching with the first. A new Command has to be entered in three
 * places: the constructor's switch, the switch in commandName() and the list in commandNamed().
 */
#include "cli/CommandParser.h"

#include <QStringList>

namespace cli {

namespace {

// QCommandLineParser breaks the help texts of the options itself but prints the application
// description as it stands, so the description has to bring its own line breaks.
constexpr qsizetype kHelpWidth = 79;

// text broken at blanks into lines of at most kHelpWidth characters.
QString wrapped(const QString &text)
{
    QString out;
    qsizetype lineLength = 0;
    // Runs of blanks collapse to one, which lets the literals below be joined from pieces freely.
    // A newline in the text would stay inside its word and count as a character, not start a new
    // count.
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &word : words) {
        // The 1 is the blank before the word: a line of 70 takes a word of 8 (70 + 1 + 8 = 79),
        // while a word of 9 would make 80 and starts the next line. The test for a line already
        // begun keeps an overlong word from leaving an empty line before it; such a word is not
        // cut and overruns the width.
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

} // namespace

CommandParser::CommandParser(Command command)
{
    // Registered whatever the command, so each parser accepts them, ports included.
    addOptions({help, port, portDir});
    // No default case, so a compiler can warn of a Command without one; such a command would get
    // the shared options alone and no description.
    switch (command) {
    case Command::Ports:
        parser.setApplicationDescription(wrapped(QStringLiteral(
            "List the serial ports the search would probe, one a line: name, device path "
            "and description, separated by tabs. With --probe a fourth column says what "
            "each port did: \"model 3\" (the instrument answered), \"no answer\", "
            "\"bytes came but no announcement among them\" or \"could not open: REASON\"; the exit status is 3 when none answered.")));
        addOptions({probe});
        break;
    case Command::Capture:
        parser.setApplicationDescription(wrapped(QStringLiteral(
            "Capture whole sweeps of 500 samples. CSV: a header row \"time_s,volts,sweep\", "
            "then one row per sample (time from the sweep's first sample). JSON: one "
            "object per sweep and line, with its settings, its trigger and \"volts\", the "
            "500 samples; \"sweep\" is the frame's number on the line, so a frame dropped "
            "on the way is a gap. With --level only triggered sweeps are captured, each "
            "as it comes. Exit status 5 when no whole frame came within 5 s (or within "
            "--seconds); 6 with --level when no sweep triggered within 10 s of the last "
            "one (or within --seconds).")));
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
        // No level, edge or hold here: a measuring run takes sweeps whether they triggered or not.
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
        // The frequency and duty options are left out because the run sets the generator itself at
        // each point; given here, they are rejected as unknown options.
        addOptions({from, to, ppd, average, calibration, output});
        break;
    }
}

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
    // Response leaves the switch to end here, which gives the function a return value on every
    // path.
    return QStringLiteral("response");
}

std::optional<Command> commandNamed(const QString &name)
{
    // Written by hand, since C++ cannot walk an enumeration: a Command missing here has a name but
    // is never found by it.
    for (Command c : {Command::Ports, Command::Capture, Command::Measure, Command::Generator,
                      Command::Response}) {
        // The match is exact and case-sensitive: "capture" is found, "Capture" and "cap" end in
        // nullopt.
        if (commandName(c) == name)
            return c;
    }
    return std::nullopt;
}

} // namespace cli
