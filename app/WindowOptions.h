#pragma once
// The window's command line. It is read before the application object
// exists, so that --help, --version and a wrong option need no display, and
// before the single-instance guard and the device search, so that nothing
// of the panel starts for them.
//
// Pure function of the arguments; callable before QCoreApplication exists.

#include <QString>
#include <QStringList>

struct WindowOptions {
    enum class Action {
        Run,     // start the panel
        Help,    // print helpText() on standard output, exit 0
        Version, // print "scopelet VERSION" on standard output, exit 0
        Usage    // print error and helpText() on standard error, exit 2
    };
    Action action = Action::Run;
    // --port PATH: the one port the search opens; empty when not given.
    QString port;
    // --port-dir DIR: the port directory (as SCOPELET_PORT_DIR); empty when
    // not given.
    QString portDir;
    // For Usage: what was wrong, one line.
    QString error;
};

// arguments: the whole command line, the program's name first. Qt's own
// options of a graphical program (-platform NAME, -display NAME, -style
// NAME, -reverse, ...) are accepted and left for the application object.
WindowOptions parseWindowOptions(const QStringList &arguments);

// The usage line, what the program does and every option, ending in '\n'.
QString windowHelpText();
