#pragma once
// The single-instance guard: one copy of the program per user session.
// A lock (flock) on a file named after the guard's name in the user's runtime
// directory (RuntimeDirectory::path(): $XDG_RUNTIME_DIR, or a directory of the
// user's own under the temp directory). The system releases the lock when the
// process ends, even by a crash, so a dead copy never blocks a new start. The
// lock file is opened close-on-exec, so children the program starts do not
// hold it.

namespace SingleInstance {

// Takes the guard of that name for the rest of the process. Returns true when
// another live process holds it already. Where no lock file can be made the
// guard lets the program run.
bool alreadyRunning(const char *name);

} // namespace SingleInstance
