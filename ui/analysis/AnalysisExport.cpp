/*
 * Asks for a path, then writes text or a picture of the window to it, and reports any failure to
 * the user. Both kinds of save go through QSaveFile, so an existing file is replaced only when
 * commit succeeds. Two optional callbacks, chooseSavePath and showError, take the place of the
 * dialogs when they are set.
 */
#include "ui/analysis/AnalysisExport.h"

#include "services/RunSettings.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QSaveFile>
#include <QWidget>

namespace {

QString couldNotSave(const QString &path, const QString &reason)
{
    return QStringLiteral("Could not save ") + path + QStringLiteral("\n\n") + reason;
}

QString filterFor(const QString &fileName)
{
    return fileName.endsWith(QStringLiteral(".png")) ? QStringLiteral("PNG images (*.png)")
                                                     : QStringLiteral("CSV files (*.csv)");
}

} // namespace

QString AnalysisExport::askPath(const QString &title, const QString &fileName, bool appending)
{
    if (chooseSavePath)
        return chooseSavePath(fileName);
    RunSettings::keepInTheRun();
    QFileDialog::Options options = QFileDialog::DontUseNativeDialog;
    // The dialog's question about replacing the file would be misleading when the file is to be
    // added to.
    if (appending)
        options |= QFileDialog::DontConfirmOverwrite;
    return QFileDialog::getSaveFileName(&m_window, title, QDir::home().filePath(fileName),
                                        filterFor(fileName), nullptr, options);
}

// bytes is called only once a path is chosen and the file is open, so a cancelled dialog costs no
// formatting and the content dates from the moment of writing.
void AnalysisExport::saveText(const QString &title, const QString &fileName,
                              const std::function<QByteArray()> &bytes)
{
    const QString path = askPath(title, fileName, false);
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        reportError(couldNotSave(path, file.errorString()));
        return;
    }
    file.write(bytes());
    // Also catches a failed write above: QSaveFile remembers the error and commit then returns
    // false.
    if (!file.commit())
        reportError(couldNotSave(path, file.errorString()));
}

void AnalysisExport::saveImage(const QString &title, const QString &fileName)
{
    const QString path = askPath(title, fileName, false);
    if (path.isEmpty())
        return;
    // grab() renders at the window's device pixel ratio.
    const QPixmap image = m_window.grab();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        reportError(couldNotSave(path, file.errorString()));
        return;
    }
    if (!image.save(&file, "PNG")) {
        reportError(couldNotSave(path, QStringLiteral("The image could not be written.")));
        // Leaving without commit discards the temporary file and keeps what was at path.
        return;
    }
    if (!file.commit())
        reportError(couldNotSave(path, file.errorString()));
}

void AnalysisExport::reportError(const QString &message)
{
    if (showError) {
        showError(message);
        return;
    }
    // Shown without waiting for an answer, so the caller carries on at once; the box deletes
    // itself when closed.
    auto *box = new QMessageBox(QMessageBox::Critical, m_window.windowTitle(), message,
                                QMessageBox::Ok, &m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->show();
}
