#pragma once
// A stop asked by SIGTERM, SIGINT or SIGHUP, seen as a descriptor that
// becomes readable, so a poll() loop wakes for it; SIGPIPE is ignored. For a
// program that publishes a port and must remove its link when stopped.

#include <string>

// Installs the handlers once per process. The read end of the stop pipe
// (non-blocking, close-on-exec), or -1 with error set.
int watchStopSignals(std::string &error);
