#pragma once
// Saving from the analysis window: a text (the sweep or the spectrum as
// CSV) or a widget as drawn (a PNG at the screen's pixel density). A file is
// replaced whole or not at all. Failures throw std::runtime_error with
// "Could not save <path>" and the reason beneath it; the window's error
// report shows it.

#include <QByteArray>
#include <QString>

class QWidget;

namespace AnalysisExport {

void saveText(const QString &path, const QByteArray &bytes);
void saveImage(QWidget &widget, const QString &path);

} // namespace AnalysisExport
