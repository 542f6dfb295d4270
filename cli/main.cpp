// scopelet-cli: the instrument from a script, on the panel's own libraries
// and without a window.

#include "cli/CliOptions.h"
#include "cli/Commands.h"
#include "cli/StopRequest.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Installed before runCommand can open a port, so a signal from here on is noted rather than
    // ending the process at once.
    cli::StopRequest::install();
    const cli::ParsedCommandLine parsed =
        cli::parseCommandLine(QCoreApplication::arguments(), QStringLiteral(SCOPELET_VERSION));
    switch (parsed.action) {
    case cli::ParsedCommandLine::Action::Help:
    case cli::ParsedCommandLine::Action::Version:
        // Adds a line end only when the text lacks one. The converted bytes are a temporary that
        // lives until fputs returns.
        std::fputs((parsed.text + (parsed.text.endsWith(QLatin1Char('\n')) ? QString() : QStringLiteral("\n")))
                       .toLocal8Bit()
                       .constData(),
                   stdout);
        return cli::kExitDone;
    case cli::ParsedCommandLine::Action::Usage:
        // Goes to stderr, so a script reading stdout never takes the complaint for data.
        std::fprintf(stderr, "scopelet-cli: %s\n", parsed.text.toLocal8Bit().constData());
        return cli::kExitUsage;
    case cli::ParsedCommandLine::Action::Run:
        break;
    }
    return cli::runCommand(parsed.options);
}
