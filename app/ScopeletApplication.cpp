#include "app/ScopeletApplication.h"

#include "ui/common/ErrorReport.h"

#include <QIcon>

ScopeletApplication::ScopeletApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("scopelet"));
    setApplicationDisplayName(QStringLiteral("Oscilloscope Ver.1.4"));
    // The installed icon, compiled in, so the program built in place shows it too.
    setWindowIcon(QIcon(QStringLiteral(":/icons/scopelet.svg")));
}

bool ScopeletApplication::notify(QObject *receiver, QEvent *event)
{
    bool result = false;
    ErrorReport::guarded([&] { result = QApplication::notify(receiver, event); });
    return result;
}
