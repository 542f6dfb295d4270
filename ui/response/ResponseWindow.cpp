/*
 * Turns four number fields into a measuring plan, hands it to the runner and shows what comes
 * back. A run passes through start, then pointRecorded as points arrive, then runFinished, while a
 * timer refreshes the progress in between. m_running marks a run that start began and runFinished
 * has not yet closed; m_calibrating decides whether the finished points become the calibration
 * passed to later runs. The save methods write the points or the plot with the same notes, taken
 * from summary.
 */
#include "ui/response/ResponseWindow.h"

#include "response/CurveSummary.h"
#include "response/ResponseCsv.h"
#include "response/ResponseCurve.h"
#include "plot/ResponsePlot.h"
#include "ui/common/BesideThePanel.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QPainter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using response::frequencyText;

namespace {

constexpr int kProgressRefreshMs = 200;

// One decimal below ten seconds, none from there on: 9.4 gives "9.4 s" and 12.6 gives "13 s".
QString seconds(double s) { return QStringLiteral("%1 s").arg(s, 0, 'f', s < 10 ? 1 : 0); }

// Makes a box without a parent; the window becomes its parent through the layout. The range has to
// come before the value, since a new QSpinBox ends at 99 and would cut 20000 down to that.
QSpinBox *field(int lo, int hi, int value, const QString &suffix)
{
    auto *f = new QSpinBox;
    f->setRange(lo, hi);
    f->setValue(value);
    f->setSuffix(suffix);
    f->setKeyboardTracking(false);
    return f;
}

} // namespace

// The runner is held by reference and used until the window closes, so it must outlive the window.
ResponseWindow::ResponseWindow(response::ResponseRunner &runner, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_runner(runner)
{
    setWindowTitle(QStringLiteral("Frequency response"));
    setObjectName(QStringLiteral("ResponseWindow"));

    fromField = field(response::kMinFrequencyHz, 200000, response::kMinFrequencyHz,
                      QStringLiteral(" Hz"));
    toField = field(response::kMinFrequencyHz, 200000, 20000, QStringLiteral(" Hz"));
    perDecadeField = field(1, response::kMaxPointsPerDecade, response::kDefaultPointsPerDecade,
                           QString());
    sweepsField =
        field(1, response::kMaxSweepsPerPoint, response::kDefaultSweepsPerPoint, QString());
    auto *form = new QGridLayout;
    // The buddy gets the focus when the label's Alt letter is pressed. The letters marked with &
    // all differ across this window's labels and buttons; a shared one would only move the focus
    // between its holders.
    const auto label = [](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text);
        l->setBuddy(buddy);
        return l;
    };
    form->addWidget(label(QStringLiteral("&From"), fromField), 0, 0);
    form->addWidget(fromField, 0, 1);
    form->addWidget(label(QStringLiteral("T&o"), toField), 0, 2);
    form->addWidget(toField, 0, 3);
    form->addWidget(label(QStringLiteral("Points per &decade"), perDecadeField), 0, 4);
    form->addWidget(perDecadeField, 0, 5);
    form->addWidget(label(QStringLiteral("S&weeps per point"), sweepsField), 0, 6);
    form->addWidget(sweepsField, 0, 7);
    form->setColumnStretch(8, 1);

    runButton = new QPushButton(QStringLiteral("&Run"));
    stopButton = new QPushButton(QStringLiteral("S&top"));
    calibrateButton = new QPushButton(QStringLiteral("&Calibrate"));
    calibrateButton->setToolTip(QStringLiteral(
        "Wire the generator straight to the input: the sweep measured is the 0 dB of later runs"));
    loadCalibrationButton = new QPushButton(QStringLiteral("&Load calibration…"));
    clearCalibrationButton = new QPushButton(QStringLiteral("Clear calibratio&n"));
    clearCalibrationButton->setToolTip(
        QStringLiteral("Later runs are against an ideal square wave of the generator's levels"));
    saveCsvButton = new QPushButton(QStringLiteral("Save C&SV…"));
    savePngButton = new QPushButton(QStringLiteral("Save &PNG…"));
    keepReferenceButton = new QPushButton(QStringLiteral("&Keep as reference"));
    clearReferenceButton = new QPushButton(QStringLiteral("Cl&ear reference"));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {runButton, stopButton, calibrateButton, loadCalibrationButton,
                           clearCalibrationButton, saveCsvButton, savePngButton,
                           keepReferenceButton, clearReferenceButton}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);

    progress = new QProgressBar;
    // A range of 0 to 0 would show Qt's moving busy bar, so the idle bar gets 0 to 1.
    progress->setRange(0, 1);
    progress->setValue(0);
    progress->setTextVisible(true);
    statusLine = new QLabel(QStringLiteral("Wire the generator's output through the circuit to "
                                           "the input, then Run."));
    statusLine->setWordWrap(true);
    plot = new ResponsePlot;
    // Lines that wrap: a long summary never widens the window.
    curveLine = new QLabel;
    curveLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    curveLine->setWordWrap(true);
    timingLine = new QLabel;
    timingLine->setWordWrap(true);
    calibrationLine = new QLabel;
    calibrationLine->setWordWrap(true);
    auto *gainOnly = new QLabel(QStringLiteral(
        "Gain only: one channel triggered on its own input cannot see the generator's phase, "
        "so no phase is shown."));
    gainOnly->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(progress);
    layout->addWidget(statusLine);
    layout->addWidget(plot, 1);
    layout->addWidget(curveLine);
    layout->addWidget(timingLine);
    layout->addWidget(calibrationLine);
    layout->addWidget(gainOnly);

    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(kProgressRefreshMs);
    connect(m_progressTimer, &QTimer::timeout, this, &ResponseWindow::showProgress);

    connect(runButton, &QPushButton::clicked, this, &ResponseWindow::runMeasurement);
    connect(stopButton, &QPushButton::clicked, this, &ResponseWindow::stopRun);
    connect(calibrateButton, &QPushButton::clicked, this, &ResponseWindow::runCalibration);
    connect(loadCalibrationButton, &QPushButton::clicked, this, &ResponseWindow::loadCalibration);
    connect(clearCalibrationButton, &QPushButton::clicked, this, &ResponseWindow::clearCalibration);
    connect(saveCsvButton, &QPushButton::clicked, this, &ResponseWindow::saveCsv);
    connect(savePngButton, &QPushButton::clicked, this, &ResponseWindow::savePng);
    connect(keepReferenceButton, &QPushButton::clicked, this, &ResponseWindow::keepAsReference);
    connect(clearReferenceButton, &QPushButton::clicked, this, &ResponseWindow::clearReference);

    showCalibration(QString());
    showRunning(false);
    resize(860, 620);
}

void ResponseWindow::present()
{
    // The limit follows the model the runner reports now, so it is set on each showing. Lowering a
    // maximum also pulls a higher value down: with a limit of 100000, a stop of 150000 becomes
    // 100000.
    toField->setMaximum(response::maxFrequencyHz(m_runner.runnerDeviceModel()));
    fromField->setMaximum(toField->maximum());
    // Beside the panel, clear of its controls, inside the screen.
    if (!m_placed)
        placeBesideThePanel(*this);
    m_placed = true;
    show();
    raise();
    activateWindow();
}

void ResponseWindow::runMeasurement() { start(false); }
void ResponseWindow::runCalibration() { start(true); }

// Common path of a measurement and a calibration. The window's own state changes only once the
// runner accepts the plan, so a refusal leaves the last run's points, plot and texts in place,
// apart from the status line.
void ResponseWindow::start(bool calibrating)
{
    if (m_running)
        return;
    response::PlanRequest request;
    request.fromHz = fromField->value();
    request.toHz = toField->value();
    request.pointsPerDecade = perDecadeField->value();
    request.sweepsPerPoint = sweepsField->value();
    request.deviceModel = m_runner.runnerDeviceModel();
    m_plan = response::makePlan(request);
    std::optional<response::Calibration> reference;
    // A calibration run is given no reference, or the new 0 dB would be measured relative to the
    // old one.
    if (!calibrating)
        reference = m_calibration;
    if (!m_runner.startResponse(m_plan, reference)) {
        showError(QStringLiteral("No run: the panel has no instrument to drive (Device Search "
                                 "first) or a run is already on."));
        return;
    }
    m_calibrating = calibrating;
    // The old run's points go only now. The runner must not deliver a point from inside
    // startResponse, since this would erase it.
    m_points.clear();
    m_whole = false;
    m_endedAt = QDateTime();
    // The span comes from the plan and not from the points recorded, so it is known before the
    // first arrives. The plan must hold at least one point.
    plot->setSpan(m_plan.points.front().frequencyHz, m_plan.points.back().frequencyHz);
    plot->setPoints(m_points);
    plot->setCorners({});
    curveLine->clear();
    timingLine->clear();
    progress->setRange(0, static_cast<int>(m_plan.points.size()));
    progress->setValue(0);
    showRunning(true);
    statusLine->setText(calibrating ? QStringLiteral("Calibrating on the through connection…")
                                    : QStringLiteral("Measuring…"));
    m_progressTimer->start();
}

// Only asks: the controls and texts change when the runner's runFinished comes in.
void ResponseWindow::stopRun() { m_runner.stopResponse(); }

void ResponseWindow::pointRecorded(std::size_t, const response::ResponsePoint &point)
{
    m_points.push_back(point);
    plot->setPoints(m_points);
    showProgress();
}

void ResponseWindow::showProgress()
{
    const response::Progress p = m_runner.responseRun().progress(m_runner.responseNow());
    // A run adds points to locate its curve once its plan is measured.
    progress->setMaximum(static_cast<int>(p.pointsTotal));
    progress->setValue(static_cast<int>(p.pointsDone));
    if (m_running) {
        // arg fills in %1 alone; %v and %m are left for the bar, which puts in its value and
        // maximum. With 12 of 40 points done and 9.4 seconds to go it reads "12 of 40 points,
        // about 9.4 s left".
        progress->setFormat(QStringLiteral("%v of %m points, about %1 left")
                                .arg(seconds(p.estimatedLeftSeconds)));
    }
}

void ResponseWindow::runFinished(response::RunEnd end)
{
    m_progressTimer->stop();
    // Read before showRunning clears it. An end that comes with no run open, or a second one for
    // the same run, returns below and leaves the texts and the calibration alone.
    const bool wasRunning = m_running;
    showRunning(false);
    if (!wasRunning)
        return;
    // The last refresh may be out of date, so the final counts are fetched again; the runner must
    // still answer for the ended run.
    const response::Progress p = m_runner.responseRun().progress(m_runner.responseNow());
    progress->setMaximum(static_cast<int>(p.pointsTotal));
    progress->setValue(static_cast<int>(p.pointsDone));
    progress->setFormat(QStringLiteral("%v of %m points"));
    const QString duration = response::durationSummary(p.pointsDone, p.pointsPlanned,
                                                       p.pointsTotal, p.elapsedSeconds,
                                                       p.minimumSeconds);
    switch (end) {
    case response::RunEnd::Completed:
        statusLine->setText(QStringLiteral("Done."));
        break;
    case response::RunEnd::Stopped:
        statusLine->setText(QStringLiteral("Stopped: the points measured are kept; the panel has "
                                           "its own settings back."));
        break;
    case response::RunEnd::LineLost:
        // The panel says the rest (it watches for the instrument and takes
        // it back when it returns), as after any unplug.
        statusLine->setText(QStringLiteral("The instrument went away during the run: the points "
                                           "measured are kept."));
        break;
    }
    timingLine->setText(duration.left(1).toUpper() + duration.mid(1) + QLatin1Char('.'));
    m_endedAt = QDateTime::currentDateTime();
    m_whole = p.whole();
    showCurve(p.whole());
    if (m_calibrating) {
        m_calibrating = false;
        // A stopped or lost run never replaces the calibration. This message takes the place of
        // the end text set above, as both use the status line.
        if (end != response::RunEnd::Completed) {
            showError(QStringLiteral("The calibration did not finish; the one before stays."));
            return;
        }
        std::string why;
        std::optional<response::Calibration> c = response::Calibration::fromPoints(m_points, &why);
        if (!c) {
            showError(QStringLiteral("This run cannot serve as a calibration: %1")
                          .arg(QString::fromStdString(why)));
            return;
        }
        m_calibration = std::move(c);
        plot->setReference(m_calibration->points(), QStringLiteral("calibration"));
        // Tells clearCalibration that the reference line on the plot is its own to remove.
        m_referenceIsCalibration = true;
        showCalibration(QStringLiteral("measured now"));
    }
}

void ResponseWindow::showCurve(bool whole)
{
    // Part of a plan says nothing of the passband's maximum, so nothing of
    // the −3 dB level: no corner, peak or Q from it.
    std::vector<double> marks;
    if (whole) {
        for (const response::Corner &c : response::corners(m_points))
            marks.push_back(c.frequencyHz);
    }
    plot->setCorners(marks);
    curveLine->setText(whole ? response::curveSummary(m_points).join(QStringLiteral("; "))
                             : QStringLiteral("No −3 dB frequency, peak or Q from part of the "
                                              "plan."));
}

// The single place that changes m_running, so flag and buttons stay in step. The plan's fields and
// the calibration are locked during a run; the save and reference buttons stay enabled, so the
// points so far can be saved or kept.
void ResponseWindow::showRunning(bool running)
{
    m_running = running;
    for (QWidget *w : std::initializer_list<QWidget *>{
             fromField, toField, perDecadeField, sweepsField, runButton, calibrateButton,
             loadCalibrationButton, clearCalibrationButton})
        w->setEnabled(!running);
    stopButton->setEnabled(running);
}

void ResponseWindow::clearCalibration()
{
    if (!m_calibration)
        return;
    m_calibration.reset();
    // A curve kept with keepAsReference stays on the plot; only a reference drawn from the
    // calibration goes with it.
    if (m_referenceIsCalibration)
        plot->clearReference();
    showCalibration(QString());
    statusLine->setText(QStringLiteral("Calibration cleared: later runs are against an ideal "
                                       "square wave of the generator's levels."));
}

// Lines come in a fixed order: date, calibration, duration, curve. start clears the date, the
// timing text and m_whole, so a save made during a run carries the calibration line alone and
// nothing of the run before.
QStringList ResponseWindow::summary() const
{
    QStringList lines;
    if (m_endedAt.isValid())
        lines << QStringLiteral("measured %1").arg(m_endedAt.toString(Qt::ISODate));
    lines << calibrationLine->text();
    if (!timingLine->text().isEmpty())
        lines << timingLine->text();
    if (m_whole)
        lines += response::curveSummary(m_points);
    return lines;
}

// The argument names the source, a file name or "measured now", and is ignored without a
// calibration, which is why two callers pass an empty string. A calibration must hold at least one
// point for front and back.
void ResponseWindow::showCalibration(const QString &where)
{
    calibrationLine->setText(
        m_calibration ? QStringLiteral("Calibration: %1, %2 points, %3 to %4.")
                            .arg(where)
                            .arg(m_calibration->points().size())
                            .arg(frequencyText(m_calibration->points().front().setFrequencyHz),
                                 frequencyText(m_calibration->points().back().setFrequencyHz))
                      : QStringLiteral("No calibration: gain against an ideal square wave of the "
                                       "generator's levels (uncalibrated)."));
}

void ResponseWindow::showError(const QString &text) { statusLine->setText(text); }

// An empty result means the user cancelled, and both save methods then return without a change.
// The path is returned as chosen, with no file extension added.
QString ResponseWindow::askSavePath(const QString &title, const QString &name,
                                    const QString &filter)
{
    if (chooseSavePath)
        return chooseSavePath(name);
    return QFileDialog::getSaveFileName(this, title, QDir::home().filePath(name), filter, nullptr,
                                        QFileDialog::DontUseNativeDialog);
}

// Reads, checks, then replaces: a cancelled dialog, an unreadable file or unsuitable points each
// return before m_calibration is assigned, so the calibration in use survives.
void ResponseWindow::loadCalibration()
{
    const QString path = chooseOpenPath
        ? chooseOpenPath()
        : QFileDialog::getOpenFileName(this, QStringLiteral("Load calibration"), QDir::homePath(),
                                       QStringLiteral("CSV files (*.csv)"), nullptr,
                                       QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    const response::CsvRead read = response::readResponseCsv(path);
    if (!read.ok()) {
        showError(QString::fromStdString(read.error));
        return;
    }
    std::string why;
    std::optional<response::Calibration> c = response::Calibration::fromPoints(read.points, &why);
    if (!c) {
        showError(QStringLiteral("%1 cannot serve as a calibration: %2")
                      .arg(QFileInfo(path).fileName(), QString::fromStdString(why)));
        return;
    }
    m_calibration = std::move(c);
    plot->setReference(m_calibration->points(), QStringLiteral("calibration"));
    m_referenceIsCalibration = true;
    showCalibration(QFileInfo(path).fileName());
    statusLine->setText(QStringLiteral("Calibration loaded: later runs are against it."));
}

// The dialog runs its own event loop, so points can still arrive while it is open. Notes and
// points are read after it closes and therefore include them.
void ResponseWindow::saveCsv()
{
    const QString path = askSavePath(QStringLiteral("Save response as CSV"),
                                     m_calibrating ? QStringLiteral("calibration.csv")
                                                   : QStringLiteral("response.csv"),
                                     QStringLiteral("CSV files (*.csv)"));
    if (path.isEmpty())
        return;
    std::vector<std::string> notes;
    for (const QString &line : summary())
        notes.push_back(line.toStdString());
    const std::string error = response::writeResponseCsv(path, m_points, notes);
    statusLine->setText(error.empty() ? QStringLiteral("Saved %1.").arg(QFileInfo(path).fileName())
                                      : QString::fromStdString(error));
}

void ResponseWindow::savePng()
{
    const QString path = askSavePath(QStringLiteral("Save plot as PNG"),
                                     QStringLiteral("response.png"),
                                     QStringLiteral("PNG images (*.png)"));
    if (path.isEmpty())
        return;
    // The plot with what it says beneath: date, calibration, duration, the
    // curve's summary.
    const QPixmap picture = plot->grab();
    const QStringList lines = summary();
    const QFontMetrics metrics(font());
    const int margin = 8;
    // Text area below the plot, 8 pixels in from each side; 10000 is only ample height for
    // measuring the wrapped lines. With a plot of 840 by 400 it starts at (8, 404) and is 824
    // wide.
    const QRect text(margin, picture.height() + margin / 2, picture.width() - 2 * margin, 10000);
    const QRect needed = metrics.boundingRect(text, Qt::TextWordWrap, lines.join(QLatin1Char('\n')));
    // If the lines need 48 pixels under a plot 400 high, the image is 400 + 48 + 8 = 456 high,
    // with 4 pixels free above and below the text.
    QImage image(picture.width(), picture.height() + needed.height() + margin, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is saved.
        QPainter painter(&image);
        painter.drawPixmap(0, 0, picture);
        painter.setFont(font());
        painter.setPen(Qt::black);
        // Same rectangle, flags, text and font as in the measurement above; a difference could
        // wrap the lines elsewhere and cut off the last.
        painter.drawText(text, Qt::TextWordWrap, lines.join(QLatin1Char('\n')));
    }
    const bool saved = image.save(path, "PNG");
    statusLine->setText(saved ? QStringLiteral("Saved %1.").arg(QFileInfo(path).fileName())
                              : QStringLiteral("Could not write %1.").arg(path));
}

void ResponseWindow::keepAsReference()
{
    // With no points there is nothing to keep, and a reference already drawn stays.
    if (m_points.empty())
        return;
    plot->setReference(m_points, QStringLiteral("reference"));
    m_referenceIsCalibration = false;
}

// Removes only the drawn line. m_calibration stays and is still passed to later runs.
void ResponseWindow::clearReference()
{
    plot->clearReference();
    m_referenceIsCalibration = false;
}

// stopResponse is called whether or not a run is on, so the runner must accept it when idle.
void ResponseWindow::closeEvent(QCloseEvent *event)
{
    // Closing the window gives the panel its own settings back.
    m_runner.stopResponse();
    QWidget::closeEvent(event);
}
