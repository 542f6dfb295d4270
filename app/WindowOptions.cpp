/*
 * Turns the command line into a WindowOptions and writes the help text, both from the option table
 * that Parser builds anew for each call. Parsing errors and stray words are refused first, then
 * help and version are answered, and only after that are the port options checked. It uses
 * parse(), which reports an error to the caller instead of ending the process.
 */
#include "app/WindowOptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <array>

namespace {

const QString kProgram = QStringLiteral("scopelet");

// Qt's options of a graphical program that take a value, and those that do
// not: the application object reads them, the parser only lets them pass.
constexpr std::array kQtValueOptions{"platform",  "platformpluginpath", "platformtheme",
                                     "plugin",    "display",            "geometry",
                                     "qwindowgeometry", "style",        "stylesheet",
                                     "session",   "qwindowtitle",       "qwindowicon",
                                     "fontengine", "title",             "icon"};
constexpr std::array kQtFlagOptions{"reverse", "nograb", "dograb", "sync", "widgetcount"};

// The program's own options are members because the same objects are registered here and later
// passed to isSet() and value(). They are initialised before the constructor body runs, so
// addOption gets them complete.
struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Show this help and exit.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Show the program's version and exit.")};
    QCommandLineOption port{
        QStringLiteral("port"),
        QStringLiteral("Open the serial port PATH and wait there for the instrument's "
                       "announcement; no other port is searched. A name without a slash is "
                       "looked for in /dev."),
        QStringLiteral("PATH")};
    QCommandLineOption portDir{
        QStringLiteral("port-dir"),
        QStringLiteral("Search only the ports of DIR: its entries, symbolic links to tty "
                       "devices, are the port list (the same as SCOPELET_PORT_DIR=DIR)."),
        QStringLiteral("DIR")};

    Parser()
    {
        parser.setApplicationDescription(QStringLiteral(
            "The front panel of the oscilloscope and square-wave generator board on a\n"
            "serial port. Without options it searches the machine's serial ports (or\n"
            "those of SCOPELET_PORT_DIR) for the instrument."));
        // -platform and the other options of Qt are words after one dash.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOption(help);
        parser.addOption(version);
        parser.addOption(port);
        parser.addOption(portDir);
        // The value name makes the parser take the next word as the option's value. In "-platform
        // xcb", "xcb" would otherwise count as a positional argument and be refused.
        for (const char *name : kQtValueOptions) {
            QCommandLineOption option(QString::fromLatin1(name), QString(),
                                      QStringLiteral("value"));
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        }
        for (const char *name : kQtFlagOptions) {
            QCommandLineOption option(QString::fromLatin1(name));
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        }
    }
};

WindowOptions usage(const QString &error)
{
    WindowOptions options;
    options.action = WindowOptions::Action::Usage;
    options.error = error;
    return options;
}

} // namespace

WindowOptions parseWindowOptions(const QStringList &arguments)
{
    Parser p;
    // Fails for an unknown option, or for one that needs a value when no word follows it.
    if (!p.parser.parse(arguments))
        return usage(p.parser.errorText());
    if (!p.parser.positionalArguments().isEmpty()) {
        return usage(QStringLiteral("Unexpected argument '%1'.")
                         .arg(p.parser.positionalArguments().constFirst()));
    }
    WindowOptions options;
    // Help comes before version, so both together give Help. Either one returns before the port
    // checks: "--help --port=" still shows the help.
    if (p.parser.isSet(p.help)) {
        options.action = WindowOptions::Action::Help;
        return options;
    }
    if (p.parser.isSet(p.version)) {
        options.action = WindowOptions::Action::Version;
        return options;
    }
    // An option given more than once yields its last value.
    options.port = p.parser.value(p.port);
    options.portDir = p.parser.value(p.portDir);
    // "--port=" passes the parser as set with an empty value; isSet tells it apart from an option
    // not given, which is also empty.
    if (p.parser.isSet(p.port) && options.port.isEmpty())
        return usage(QStringLiteral("--port needs a path."));
    if (p.parser.isSet(p.portDir) && options.portDir.isEmpty())
        return usage(QStringLiteral("--port-dir needs a directory."));
    if (!options.port.isEmpty() && !options.portDir.isEmpty())
        return usage(QStringLiteral("--port and --port-dir cannot be used together."));
    return options;
}

QString windowHelpText()
{
    Parser p;
    // The parser names the program after the application object's first
    // argument, and there is none yet: the usage line is written here.
    const QString text = p.parser.helpText();
    // Everything from the first line break on is kept, that break included, so only the parser's
    // own usage line is replaced.
    return QStringLiteral("Usage: ") + kProgram + QStringLiteral(" [options]")
        + text.mid(text.indexOf(QLatin1Char('\n')));
}
