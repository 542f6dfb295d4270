#pragma once
// The command line of scopelet-cli: a subcommand and its options, checked
// whole before anything is opened, so that a bad value costs no port and no
// output file.
//
// Pure functions of their arguments, except that --port-dir and --output
// are looked at in the file system (nothing is opened or created).

#include "rules/TimeBaseTable.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace cli {

// The exit statuses of scopelet-cli.
inline constexpr int kExitDone = 0;
inline constexpr int kExitOutputFailed = 1; // the output could not be written
inline constexpr int kExitUsage = 2;        // bad command line; nothing was opened
inline constexpr int kExitNoInstrument = 3; // no instrument answered
inline constexpr int kExitPortFailed = 4;   // the port failed or was unplugged
// The instrument answered, but no whole frame came within the time.
inline constexpr int kExitNoFrame = 5;
// capture --level: no sweep triggered within the time.
inline constexpr int kExitNoTrigger = 6;
// Sweeps (or response rows) were dropped because the output was not read
// fast enough to take them; the rest were written whole.
inline constexpr int kExitSweepsDropped = 8;
// A stop asked by a signal exits 128 + its number: 130 for Ctrl-C (SIGINT).
inline constexpr int kExitSignalBase = 128;

enum class Command { Ports, Capture, Measure, Generator, Response };
enum class Format { Csv, Json };

struct CliOptions {
    Command command = Command::Ports;
    // Where the instrument is: the one port named, or the port directory
    // (as SCOPELET_PORT_DIR); neither: the search over the listed ports.
    QString port;
    QString portDir;
    // ports: probe each port for the instrument.
    bool probe = false;
    // capture, measure: the time base and the range of the voltage axis.
    TimeBase timeBase = TimeBase::Ms1;
    int voltRange = 10;
    // capture: the trigger level in tenths of a volt, its edge ('R' or 'F'),
    // and whether the first triggered sweep is held (acquisition stops at it).
    std::optional<int> levelTenths;
    char edge = 'R';
    bool hold = false;
    // capture: how many sweeps; capture, measure: how long, in seconds.
    int count = 1;
    std::optional<double> seconds;
    // measure: one row every so many seconds instead of one per sweep.
    std::optional<double> every;
    Format format = Format::Csv;
    // capture, measure: the file written instead of standard output.
    QString output;
    // The generator's frequency (Hz) and duty (%): sent by capture, measure
    // and generator, as the panel's generator fields are.
    int frequency = 1000;
    int duty = 50;
    // response: the plan (start and stop frequency in hertz, points per
    // decade, sweeps averaged per point) and the calibration file, empty for
    // none (gains against the ideal square wave). The calibration is read
    // before the port is opened, not here.
    int fromHz = 31;
    int toHz = 20000;
    int pointsPerDecade = 10;
    int sweepsPerPoint = 2;
    QString calibration;
};

struct ParsedCommandLine {
    enum class Action {
        Run,     // options holds the command to run
        Help,    // text: the help asked for, for standard output
        Version, // text: "scopelet-cli VERSION"
        Usage    // text: one line saying what is wrong, for standard error
    };
    Action action = Action::Usage;
    CliOptions options;
    QString text;
};

// arguments: the whole command line, the program's name first.
ParsedCommandLine parseCommandLine(const QStringList &arguments, const QString &version);

// The time base's name on the command line ("100us" .. "10ms").
QString timeBaseName(TimeBase tb);

} // namespace cli
