/*
 * Keeps the options of all commands as members, of which the constructor registers those of its
 * own command through addOptions(). That hands them to Qt's parser and notes their first names in
 * the set behind isSet() and value(), so code shared by the commands can ask for any option and
 * finds a foreign one simply not set. The command line must have been parsed through the parser
 * member before either is asked.
 */
#pragma once
// The options of each scopelet-cli command, each with its help text, and a
// parser that knows only its own command's options; the commands' names.

#include "cli/CliOptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace cli {

// Options of one command, and the parser that reads them.
struct CommandParser {
    // Takes copies of the options, so changing a member after construction does not change what is
    // parsed. QCommandLineParser cannot be copied, and so neither can this struct: pass it by
    // reference.
    QCommandLineParser parser;
    // An ordinary option, not the one from addHelpOption(), so process() does not print the help
    // and exit by itself; whoever parses has to test for it.
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Show this help and exit.")};
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("Open the serial port PATH and wait there for the "
                                           "instrument's announcement; no other port is tried."),
                            QStringLiteral("PATH")};
    // runCommand() writes it to the environment before any port is looked for, replacing a value
    // inherited from the shell.
    QCommandLineOption portDir{QStringLiteral("port-dir"),
                               QStringLiteral("Search the ports of DIR only: its entries, "
                                              "symbolic links to tty devices (the same as "
                                              "SCOPELET_PORT_DIR=DIR)."),
                               QStringLiteral("DIR")};
    // Without it no port is opened and the listing can end with status 0 though no instrument is
    // there; with it, no answer on any port gives kExitNoInstrument.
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
    // 0 V is a real level, so absence must be told by isSet() and not by the number; runCapture()
    // likewise tests whether levelTenths has a value.
    QCommandLineOption level{QStringLiteral("level"),
                             QStringLiteral("Trigger at VOLTS (0 to the range, in steps of "
                                            "0.1 V): only triggered sweeps are captured."),
                             QStringLiteral("VOLTS")};
    QCommandLineOption edge{QStringLiteral("edge"),
                            QStringLiteral("The trigger's edge: rising or falling (default "
                                           "rising)."),
                            QStringLiteral("EDGE"), QStringLiteral("rising")};
    // Passed on inverted, as keepRunning. While a sweep is held, runCapture() suspends its limit
    // on the wait for frames, since silence is then expected.
    QCommandLineOption hold{QStringLiteral("hold"),
                            QStringLiteral("Capture the first triggered sweep and hold it, as "
                                           "the panel does by default (needs --level)."),
                            QString()};
    // Counts only without --seconds: with a duration runCapture() sets no wanted number and takes
    // sweeps until the time is up.
    QCommandLineOption count{QStringLiteral("count"),
                             QStringLiteral("Capture N sweeps (default 1)."), QStringLiteral("N")};
    // runTicks() rounds it to whole milliseconds, 2.5 to 2500. Without it the clock sets no end to
    // the run.
    QCommandLineOption seconds{QStringLiteral("seconds"),
                               QStringLiteral("Run for SECONDS (at least 0.1)."),
                               QStringLiteral("SECONDS")};
    // Rows fall due at multiples of the interval from the start: with 0.5, at 500, 1000 and 1500
    // ms. If a look at 1600 ms finds one row written, two follow at once, and the second is a "no
    // new sweep" row because the first used up the newest sweep.
    QCommandLineOption every{QStringLiteral("every"),
                             QStringLiteral("One row every SECONDS (at least 0.1), of the "
                                            "newest sweep, instead of one row per sweep."),
                             QStringLiteral("SECONDS")};
    // With csv the header is written before any sweep is read, so a run that gets none still has
    // that row; json then has nothing.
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
    // Carries no default value, as the default depends on the model, which is known only once the
    // instrument has answered.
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
        // The set is asked first because QCommandLineParser prints a warning when asked about an
        // option it was not given.
        return added.contains(option.names().constFirst()) && parser.isSet(option);
    }
    QString value(const QCommandLineOption &option) const
    {
        // An option not given yields a null string even if it was declared with a default such as
        // "1ms"; that default comes only from parser.value().
        return isSet(option) ? parser.value(option) : QString();
    }

    explicit CommandParser(Command command);

private:
    // The one way to register an option: one added to the parser directly would be parsed, yet
    // isSet() would deny it.
    void addOptions(const QList<QCommandLineOption> &options)
    {
        parser.addOptions(options);
        for (const QCommandLineOption &option : options)
            added.insert(option.names().constFirst());
    }

    // First names only, so help is kept as "h"; isSet() looks up by the same first name.
    QSet<QString> added;
};

QString commandName(Command command);
std::optional<Command> commandNamed(const QString &name);

} // namespace cli
