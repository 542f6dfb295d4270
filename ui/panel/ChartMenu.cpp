// The chart's context menu: saving the sweep as captured (CSV), the chart
// as drawn (PNG, the image on the clipboard) with the dialogs that ask
// where, the analysis and frequency-response windows beside the panel, and
// at its end the readout copied and the cursors removed.

#include "ui/panel/MainForm.h"

#include "plot/ChartView.h"
#include "plot/RecordStrip.h"
#include "ui/analysis/AnalysisWindow.h"
#include "ui/panel/ChartExport.h"
#include "ui/response/ResponseWindow.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QDir>
#include <QFileDialog>

void TMain::bindExportMenu()
{
    // A context menu on the chart; its shortcuts work anywhere in the window.
    Chart->setContextMenuPolicy(Qt::ActionsContextMenu);
    const auto add = [this](const QString &text, const QKeySequence &keys, auto handler) {
        auto *action = new QAction(text, Chart);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setShortcutVisibleInContextMenu(true);
        connect(action, &QAction::triggered, this,
                [this, handler] { run([&] { (this->*handler)(); }); });
        Chart->addAction(action);
        return action;
    };
    add(QStringLiteral("Save sweep as CSV…"), QKeySequence(Qt::CTRL | Qt::Key_S),
        &TMain::saveSweepAs);
    add(QStringLiteral("Save chart as PNG…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
        &TMain::saveImageAs);
    add(QStringLiteral("Copy chart image"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
        &TMain::copyChartImage);
    add(QStringLiteral("Analysis…"), QKeySequence(Qt::CTRL | Qt::Key_A), &TMain::openAnalysis);
    add(QStringLiteral("Frequency response…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
        &TMain::openResponse);
}

void TMain::bindCursorMenu()
{
    auto *separator = new QAction(Chart);
    separator->setSeparator(true);
    Chart->addAction(separator);
    const auto add = [this](const QString &text, void (TMain::*handler)()) {
        auto *action = new QAction(text, Chart);
        connect(action, &QAction::triggered, this,
                [this, handler] { run([&] { (this->*handler)(); }); });
        Chart->addAction(action);
    };
    add(QStringLiteral("Copy readout"), &TMain::copyReadout);
    add(QStringLiteral("Remove cursors"), &TMain::removeCursors);
}

void TMain::copyReadout()
{
    QString text = Chart->measurementText();
    const QString cursors = Chart->cursorText();
    if (!cursors.isEmpty())
        text += QLatin1Char('\n') + cursors;
    // The box pairs some items on a line; the copy has one a line.
    QStringList items;
    // At a fast time base: the part of the record shown, and what the box measures.
    if (!WholeRecord->isHidden())
        items.append(WholeRecord->text());
    if (!Chart->measurementScope().isEmpty())
        items.append(Chart->measurementScope());
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        for (const QString &item : line.split(QStringLiteral("   "), Qt::SkipEmptyParts))
            items.append(item.trimmed());
    }
    QGuiApplication::clipboard()->setText(items.join(QLatin1Char('\n')));
}

void TMain::removeCursors() { Chart->removeCursors(); }

void TMain::openResponse()
{
    if (!m_responseWindow) {
        m_responseWindow = new ResponseWindow(*this, this);
        connect(this, &TMain::responsePointRecorded, m_responseWindow,
                &ResponseWindow::pointRecorded);
        connect(this, &TMain::responseFinished, m_responseWindow, &ResponseWindow::runFinished);
    }
    m_responseWindow->present();
}

void TMain::openAnalysis()
{
    if (!m_analysis)
        m_analysis = new AnalysisWindow(m_sweeps, this);
    m_analysis->present();
}

QString TMain::askSavePath(const QString &title, const QString &fileName, const QString &filter)
{
    if (chooseSavePath)
        return chooseSavePath(fileName);
    // Qt's own dialog: nothing about the places chosen outlives the run.
    return QFileDialog::getSaveFileName(this, title, QDir::home().filePath(fileName), filter,
                                        nullptr, QFileDialog::DontUseNativeDialog);
}

void TMain::saveSweepAs()
{
    const QString path =
        askSavePath(QStringLiteral("Save sweep as CSV"), QStringLiteral("sweep.csv"),
                    QStringLiteral("CSV files (*.csv)"));
    if (!path.isEmpty())
        ChartExport::saveSweepCsv(m_sweeps, path);
}

void TMain::saveImageAs()
{
    const QString path =
        askSavePath(QStringLiteral("Save chart as PNG"), QStringLiteral("sweep.png"),
                    QStringLiteral("PNG images (*.png)"));
    if (!path.isEmpty())
        ChartExport::saveImagePng(*Chart, path);
}

void TMain::copyChartImage() { ChartExport::copyImage(*Chart); }
