/*
 * Shows an error in a modal box or through a replaceable presenter, with a count that keeps
 * isOpen() true while either runs.
 */
#include "ui/common/ErrorReport.h"

#include <QApplication>
#include <QMessageBox>

namespace {
// A count, since a box's nested event loop can bring a second show().
int g_openBoxes = 0;
std::function<void(const QString &)> g_presenter;
} // namespace

void ErrorReport::show(const QString &message, QWidget *parent)
{
    ++g_openBoxes;
    if (g_presenter) {
        g_presenter(message);
    } else {
        QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), message,
                        QMessageBox::Ok, parent);
        box.setObjectName(QStringLiteral("ErrorBox"));
        box.exec();
    }
    --g_openBoxes;
}

bool ErrorReport::isOpen() { return g_openBoxes > 0; }

void ErrorReport::setPresenter(std::function<void(const QString &)> presenter)
{
    g_presenter = std::move(presenter);
}
