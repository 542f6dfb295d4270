// The program's entry: its options, one copy per session, then the front panel.

#include "app/CloseOnSignal.h"
#include "app/RuntimeDirectory.h"
#include "app/ScopeletApplication.h"
#include "app/SingleInstance.h"
#include "app/WindowOptions.h"
#include "link/PortList.h"
#include "ui/common/ErrorReport.h"
#include "ui/panel/MainForm.h"
#include "services/RunSettings.h"
#include "services/WindowMemory.h"

#include <QApplication>
#include <QFile>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QStringList>

#include <cstdio>

namespace {

// After a signal, how often a box that came up is closed.
constexpr int kBoxCloseMs = 50;

// Where the panel's size and place are kept.
const QString kPanelGeometryKey = QStringLiteral("panel/geometry");

} // namespace

int main(int argc, char **argv)
{
    // Read before anything of the panel starts: help, the version and a
    // wrong option need no display, no lock and no search.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const WindowOptions options = parseWindowOptions(arguments);
    switch (options.action) {
    case WindowOptions::Action::Help:
        std::fputs(windowHelpText().toLocal8Bit().constData(), stdout);
        return 0;
    case WindowOptions::Action::Version:
        std::printf("scopelet %s\n", SCOPELET_VERSION);
        return 0;
    case WindowOptions::Action::Usage:
        std::fprintf(stderr, "scopelet: %s\n%s", options.error.toLocal8Bit().constData(),
                     windowHelpText().toLocal8Bit().constData());
        return 2;
    case WindowOptions::Action::Run:
        break;
    }
    if (!options.portDir.isEmpty())
        qputenv("SCOPELET_PORT_DIR", QFile::encodeName(options.portDir));
    // The search then probes that port alone; with no answer there its
    // "Time out" box names it.
    if (!options.port.isEmpty())
        setGivenPort(options.port);

    // Qt keeps files of its own in the runtime directory and warns when
    // XDG_RUNTIME_DIR is unset; the guard's lock lives there too.
    RuntimeDirectory::supplyDefault();

    // A second copy ends at once, normal exit, no window: a line on
    // standard error says why.
    if (SingleInstance::alreadyRunning("velmar_scopelet")) {
        std::fputs("scopelet: another copy is running in this session; this one ends\n", stderr);
        return 0;
    }

    ScopeletApplication app(argc, argv);
    // Ctrl-C, SIGTERM and SIGHUP close the window as the user would: the
    // search ends at its next pass, the event loops end, and the window's
    // destruction sends the reset.
    CloseOnSignal closeOnSignal;

    // Nothing is kept between runs, not even by Qt's own file dialog.
    RunSettings::keepInTheRun();

    // The window sets `Main` to itself before its creation handler runs; the
    // device search runs inside that handler, before the window is shown.
    auto *window = new TMain();
    closeOnSignal.onSignal = [window, &closeOnSignal] {
        window->Searching = false;
        // No one is there to answer a box: one open now, or one the search
        // or the close puts up later, is closed as it comes, and the event
        // loop ends.
        const auto endLoops = [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
            QCoreApplication::exit(0);
        };
        auto *closer = new QTimer(&closeOnSignal);
        QObject::connect(closer, &QTimer::timeout, endLoops);
        closer->start(kBoxCloseMs);
        endLoops();
    };
    // An error that cuts start-up short is shown; the window is still shown
    // and the user can search again.
    // The settings the user left at the last close come back after the search.
    window->keepSettingsIn(WindowMemory::filePath());
    ErrorReport::guarded([window] { window->FormCreate(window); });
    // The size and place the panel had when it last closed (maximised or
    // not); nothing kept, or a place no screen shows, leaves it at its own.
    const QString memory = WindowMemory::filePath();
    const QByteArray kept = WindowMemory::read(memory, kPanelGeometryKey);
    if (!kept.isEmpty())
        window->restoreGeometry(kept);
    int status = 0;
    if (!closeOnSignal.caught()) {
        window->show();
        status = app.exec();
        if (!WindowMemory::write(memory, kPanelGeometryKey, window->saveGeometry()))
            std::fprintf(stderr, "scopelet: the window's size and place could not be kept in %s\n",
                         memory.toLocal8Bit().constData());
    }
    delete window;
    SingleInstance::release();
    // Ended by a signal: the shell's status for it, after a clean close.
    return closeOnSignal.caught() ? 128 + closeOnSignal.caught() : status;
}
