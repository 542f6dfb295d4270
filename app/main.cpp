// The program's entry: one copy per session, then the front panel.

#include "app/RuntimeDirectory.h"
#include "app/ScopeletApplication.h"
#include "app/SingleInstance.h"
#include "ui/ErrorReport.h"
#include "ui/MainForm.h"
#include "ui/RunSettings.h"

int main(int argc, char **argv)
{
    // Qt keeps files of its own in the runtime directory and warns when
    // XDG_RUNTIME_DIR is unset; the guard's lock lives there too.
    RuntimeDirectory::supplyDefault();

    // A second copy ends at once: no window, no message, normal exit.
    if (SingleInstance::alreadyRunning("velmar_scopelet"))
        return 0;

    ScopeletApplication app(argc, argv);

    // Nothing is kept between runs, not even by Qt's own file dialog.
    RunSettings::keepInTheRun();

    // The window sets `Main` to itself before its creation handler runs; the
    // device search runs inside that handler, before the window is shown.
    auto *window = new TMain();
    // An error that cuts start-up short is shown; the window is still shown
    // and the user can search again.
    ErrorReport::guarded([window] { window->FormCreate(window); });
    window->show();
    const int status = app.exec();
    delete window;
    return status;
}
