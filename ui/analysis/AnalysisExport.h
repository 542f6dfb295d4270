#pragma once
// Files of the analysis window: the save dialog (Qt's own, so nothing about
// the places chosen outlives the run), writing a text (the sweep or the
// spectrum as CSV) or the window's picture (a PNG at the screen's pixel
// density) whole or not at all, and the error box when a file fails. The box
// is modal to the analysis window only and does not wait: a failure found
// while the panel draws a sweep (a log row) must not hold the panel.
// User-interface thread only.

#include <QByteArray>
#include <QString>

#include <functional>

class QWidget;

class AnalysisExport {
public:
    // window: the analysis window, parent of the dialog and the box, and
    // what saveImage() draws.
    explicit AnalysisExport(QWidget &window)
        : m_window(window)
    {
    }

    // Replaces the save dialog (tests): given the proposed file name,
    // returns the chosen path, empty for none.
    std::function<QString(const QString &)> chooseSavePath;
    // Replaces the error box (tests).
    std::function<void(const QString &)> showError;

    // The path the user chooses for a new file (or, appending, for a file
    // that may exist); empty for none.
    QString askPath(const QString &title, const QString &fileName, bool appending);
    // Asks for a path and writes bytes() there; a failure is shown as
    // "Could not save <path>" with the reason beneath.
    void saveText(const QString &title, const QString &fileName,
                  const std::function<QByteArray()> &bytes);
    void saveImage(const QString &title, const QString &fileName);
    void reportError(const QString &message);

private:
    QWidget &m_window;
};
