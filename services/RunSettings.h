#pragma once
// Nothing of a run outlives it: Qt's own file dialog keeps its history, last
// folder and column sizes in the user's settings (QtProject.conf) when it
// closes. This sends the user scope of settings, for the rest of the run, to
// a directory of the run's own that is removed when the program ends.
// Safe to call more than once; user-interface thread.

namespace RunSettings {

void keepInTheRun();

} // namespace RunSettings
