#pragma once
// The user's runtime directory: where the program keeps files that live no
// longer than the session (the single-instance lock, Qt's own runtime files).

#include <string>

namespace RuntimeDirectory {

// $XDG_RUNTIME_DIR when it names a directory of the user's own that nobody
// else may write into; otherwise the private default (below). Empty when
// neither can be had.
std::string path();

// The private default: $TMPDIR (or /tmp) + "/runtime-<uid>", created with
// mode 0700 when missing. It is accepted only as a real directory (not a
// symbolic link) owned by the user; a directory of the user's with wider
// permissions is narrowed to 0700. Empty when it cannot be had that way.
std::string privateDefault();

// Before the application object exists: when XDG_RUNTIME_DIR is unset or
// empty, points it at the private default, so that Qt finds a sound runtime
// directory and does not warn. An XDG_RUNTIME_DIR already set is left alone.
void supplyDefault();

} // namespace RuntimeDirectory
