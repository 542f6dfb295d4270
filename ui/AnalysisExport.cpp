/*
 * Writes through QSaveFile, which collects the data in a temporary file and puts it in the
 * target's place only on commit(). Throwing before that leaves an existing file as it was.
 */
#include "ui/AnalysisExport.h"

#include <QPixmap>
#include <QSaveFile>
#include <QWidget>

#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString &path, const QString &reason)
{
    throw std::runtime_error(
        (QStringLiteral("Could not save ") + path + QStringLiteral("\n\n") + reason).toStdString());
}

} // namespace

void AnalysisExport::saveText(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(path, file.errorString());
    // The result needs no check here: QSaveFile remembers a write error and commit() then returns
    // false.
    file.write(bytes);
    if (!file.commit())
        fail(path, file.errorString());
}

void AnalysisExport::saveImage(QWidget &widget, const QString &path)
{
    // grab() renders at the widget's device pixel ratio.
    const QPixmap image = widget.grab();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(path, file.errorString());
    if (!image.save(&file, "PNG"))
        fail(path, QStringLiteral("The image could not be written."));
    if (!file.commit())
        fail(path, file.errorString());
}
