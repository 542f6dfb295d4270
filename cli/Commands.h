#pragma once
// The subcommands of scopelet-cli, each run to its end: it opens what it
// needs, writes its rows, closes what it opened, and returns the exit
// status (CliOptions.h). Errors go to standard error, one line each,
// "scopelet-cli: WHAT: WHY".
//
// Main thread, with a QCoreApplication; StopRequest::install() first.

#include "cli/CliOptions.h"

namespace cli {

int runCommand(const CliOptions &options);

} // namespace cli
