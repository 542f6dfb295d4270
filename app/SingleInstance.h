#pragma once
// The single-instance guard: one copy of the program per user session.
// A lock (flock) on a file named after the guard's name in the user's runtime
// directory (RuntimeDirectory::path(): $XDG_RUNTIME_DIR, or a directory of the
// user's own under the temp directory). The system releases the lock when the
// process ends, even by a crash, so a dead copy never blocks a new start. The
// lock file is opened close-on-exec, so children the program starts do not
// hold it, and never through a symbolic link: a link in its place is
// replaced by the lock file itself.

namespace SingleInstance {

// Takes the guard of that name for the rest of the process. Returns true when
// another live process holds it already. Where no lock file can be made the
// guard lets the program run, and says so on standard error.
bool alreadyRunning(const char *name);

// At the end of a run that took the guard: the lock file is removed while
// still held, then let go. A copy starting meanwhile finds the file it
// locked gone and takes the guard afresh.
void release();

} // namespace SingleInstance
