/*
 * Writes the last sweep or a picture of the chart through QSaveFile, which fills a temporary file
 * and replaces the target only at commit(), so a failed save leaves an earlier file as it was.
 * Each failure it detects leaves through fail() as an exception.
 */
#include "ui/panel/ChartExport.h"

#include "analysis/SweepText.h"
#include "plot/ChartView.h"
#include "sweep/SweepFeed.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPixmap>
#include <QSaveFile>

#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString &path, const QString &reason)
{
    throw std::runtime_error(
        (QStringLiteral("Could not save ") + path + QStringLiteral("\n\n") + reason).toStdString());
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(path, file.errorString());
    // The result is not tested here: QSaveFile remembers a write error and commit() then returns
    // false.
    file.write(bytes);
    if (!file.commit())
        fail(path, file.errorString());
}

} // namespace

void ChartExport::saveSweepCsv(const sweeps::SweepFeed &feed, const QString &path)
{
    if (!feed.last())
        fail(path, QStringLiteral("No sweep has been captured yet."));
    writeFile(path, analysis::sweepCsv(*feed.last()));
}

void ChartExport::saveImagePng(ChartView &chart, const QString &path)
{
    // grab() renders at the screen's device pixel ratio.
    const QPixmap image = chart.grab();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(path, file.errorString());
    // Writing to a device gives no file name to take the format from, so it is named.
    if (!image.save(&file, "PNG"))
        fail(path, QStringLiteral("The image could not be written."));
    if (!file.commit())
        fail(path, file.errorString());
}

void ChartExport::copyImage(ChartView &chart)
{
    QGuiApplication::clipboard()->setPixmap(chart.grab());
}
