#include "app/ScopeletApplication.h"

#include "ui/ErrorReport.h"

ScopeletApplication::ScopeletApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("scopelet"));
    setApplicationDisplayName(QStringLiteral("Oscilloscope Ver.1.4"));
}

bool ScopeletApplication::notify(QObject *receiver, QEvent *event)
{
    bool result = false;
    ErrorReport::guarded([&] { result = QApplication::notify(receiver, event); });
    return result;
}
