#include "ui/AnalysisWindow.h"

#include "analysis/CursorReadout.h"
#include "display/ChartLayer.h"
#include "display/SweepCsv.h"
#include "ui/AnalysisExport.h"
#include "ui/AnalysisPlot.h"
#include "ui/AnalysisReadout.h"
#include "ui/SpectrumPlot.h"
#include "ui/StatsTable.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr std::array<int, 5> kPersistenceDepths{1, 4, 8, 16, 32};
constexpr QSize kWindowSize{940, 720};

QComboBox *depthChooser(const auto &depths)
{
    auto *box = new QComboBox;
    for (const int n : depths)
        box->addItem(n == 1 ? QStringLiteral("off") : QString::number(n), n);
    return box;
}

QPushButton *button(const QString &text, AnalysisWindow *receiver, void (AnalysisWindow::*slot)())
{
    auto *b = new QPushButton(text);
    QObject::connect(b, &QPushButton::clicked, receiver, slot);
    return b;
}

} // namespace

AnalysisWindow::AnalysisWindow(ChartView &chart, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_chart(&chart)
{
    setObjectName(QStringLiteral("AnalysisWindow"));
    setWindowTitle(QStringLiteral("Analysis"));
    buildControls();
    m_drawTimer.setSingleShot(true);
    connect(&m_drawTimer, &QTimer::timeout, this, &AnalysisWindow::redraw);
    connect(&chart, &ChartView::sweepDrawn, this, &AnalysisWindow::sweepDrawn);
    connect(&chart, &ChartView::scaleChanged, this, &AnalysisWindow::scaleChanged);
    // What the panel shows now is the first sweep.
    followScale();
    if (!chart.waveform().points().isEmpty())
        takeFromChart();
}

void AnalysisWindow::buildControls()
{
    m_trace = new AnalysisPlot;
    m_spectrum = new SpectrumPlot;
    m_window = new QComboBox;
    for (const analysis::WindowFunction w : analysis::kWindowFunctions)
        m_window->addItem(analysis::windowFunctionName(w), static_cast<int>(w));
    m_window->setCurrentIndex(m_window->findData(static_cast<int>(analysis::WindowFunction::Hann)));
    connect(m_window, &QComboBox::currentIndexChanged, this, &AnalysisWindow::setWindowFunction);
    auto *spectrumPage = new QWidget;
    auto *spectrumLayout = new QVBoxLayout(spectrumPage);
    spectrumLayout->setContentsMargins(0, 4, 0, 0);
    auto *windowRow = new QHBoxLayout;
    auto *windowLabel = new QLabel(QStringLiteral("&Window function"));
    windowLabel->setBuddy(m_window);
    windowRow->addWidget(windowLabel);
    windowRow->addWidget(m_window);
    windowRow->addStretch(1);
    spectrumLayout->addLayout(windowRow);
    spectrumLayout->addWidget(m_spectrum, 1);

    m_tabs = new QTabWidget;
    m_tabs->addTab(m_trace, QStringLiteral("&Trace"));
    m_tabs->addTab(spectrumPage, QStringLiteral("&Spectrum"));
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { redraw(); });
    connect(m_trace, &AnalysisPlot::cursorsMoved, this, &AnalysisWindow::updateReadout);

    auto *upper = new QSplitter(Qt::Horizontal);
    upper->addWidget(m_tabs);
    upper->addWidget(buildSide());
    upper->setStretchFactor(0, 1);
    upper->setChildrenCollapsible(false);

    m_stats = new StatsTable;
    m_stats->setMinimumHeight(120);
    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(upper);
    split->addWidget(m_stats);
    split->setStretchFactor(0, 1);
    split->setChildrenCollapsible(false);
    split->setSizes({kWindowSize.height() - m_stats->sizeHint().height(), m_stats->sizeHint().height()});

    m_status = new QLabel;
    m_status->setTextInteractionFlags(Qt::NoTextInteraction);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 4);
    layout->addWidget(split, 1);
    layout->addWidget(m_status);

    auto *copy = new QAction(QStringLiteral("Copy readout"), this);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WindowShortcut);
    connect(copy, &QAction::triggered, this, &AnalysisWindow::copyReadout);
    addAction(copy);

    setMinimumSize(640, 480);
    resize(kWindowSize);
}

QWidget *AnalysisWindow::buildSide()
{
    m_freeze = new QPushButton(QStringLiteral("&Freeze"));
    m_freeze->setCheckable(true);
    connect(m_freeze, &QPushButton::toggled, this, &AnalysisWindow::setFrozen);
    m_averaging = depthChooser(analysis::SweepAverager::kDepths);
    connect(m_averaging, &QComboBox::currentIndexChanged, this,
            [this](int i) { setAveraging(m_averaging->itemData(i).toInt()); });
    m_persistence = depthChooser(kPersistenceDepths);
    connect(m_persistence, &QComboBox::currentIndexChanged, this,
            [this](int i) { setPersistence(m_persistence->itemData(i).toInt()); });

    auto *exportMenu = new QMenu(this);
    exportMenu->addAction(QStringLiteral("Sweep as CSV…"), this, &AnalysisWindow::saveSweepAs);
    exportMenu->addAction(QStringLiteral("Spectrum as CSV…"), this, &AnalysisWindow::saveSpectrumAs);
    exportMenu->addAction(QStringLiteral("Window as PNG…"), this, &AnalysisWindow::saveImageAs);
    auto *exportButton = new QPushButton(QStringLiteral("&Export"));
    exportButton->setMenu(exportMenu);
    m_log = button(QStringLiteral("&Log to CSV…"), this, &AnalysisWindow::toggleLog);

    m_readout = new QLabel;
    m_readout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_readout->setMinimumWidth(m_readout->fontMetrics().horizontalAdvance(QStringLiteral("A -0000.000 μs 00.00 V")));

    auto *side = new QWidget;
    auto *grid = new QGridLayout(side);
    grid->setContentsMargins(6, 0, 0, 0);
    int row = 0;
    grid->addWidget(m_freeze, row, 0);
    grid->addWidget(button(QStringLiteral("&Reset"), this, &AnalysisWindow::resetStatistics), row++, 1);
    auto *choosers = new QFormLayout;
    choosers->addRow(QStringLiteral("&Averaging"), m_averaging);
    choosers->addRow(QStringLiteral("&Persistence"), m_persistence);
    grid->addLayout(choosers, row++, 0, 1, 2);
    grid->addWidget(button(QStringLiteral("Save as reference"), this, &AnalysisWindow::keepReference), row, 0);
    grid->addWidget(button(QStringLiteral("Clear reference"), this, &AnalysisWindow::clearReference), row++, 1);
    grid->addWidget(m_readout, row++, 0, 1, 2);
    grid->setRowStretch(row++, 1);
    grid->addWidget(button(QStringLiteral("&Copy readout"), this, &AnalysisWindow::copyReadout), row, 0);
    grid->addWidget(exportButton, row++, 1);
    grid->addWidget(m_log, row++, 0, 1, 2);
    return side;
}

void AnalysisWindow::present()
{
    if (!m_placed && parentWidget()) {
        // Beside the panel, inside the screen it is on.
        const QRect panel = parentWidget()->frameGeometry();
        QPoint at(panel.right() + 10, panel.top());
        if (const QScreen *screen = parentWidget()->screen()) {
            const QRect room = screen->availableGeometry();
            at.setX(std::max(room.left(), std::min(at.x(), room.right() - width())));
            at.setY(std::max(room.top(), std::min(at.y(), room.bottom() - height())));
        }
        move(at);
    }
    m_placed = true;
    show();
    raise();
    activateWindow();
}

// ---- Following the panel ----

void AnalysisWindow::sweepDrawn()
{
    if (m_frozen) {
        m_missed = true;
        return;
    }
    takeFromChart();
}

void AnalysisWindow::scaleChanged()
{
    if (m_frozen) {
        m_missed = true;
        return;
    }
    followScale();
    scheduleDraw();
}

void AnalysisWindow::followScale()
{
    if (!m_chart)
        return;
    const SweepScale scale{m_chart->timeAxisMax(), m_chart->voltAxisMax(), m_chart->timeUnitMicro()};
    if (m_session.setScale(scale))
        m_trace->setAxes(scale.timeMax, scale.voltMax, scale.micro);
}

void AnalysisWindow::takeFromChart()
{
    if (!m_chart)
        return;
    followScale();
    QList<QPointF> points = m_chart->waveform().points();
    // A window of a fast time base may reach past the axis's end.
    const double end = m_chart->timeAxisMax();
    if (!points.isEmpty() && points.last().x() > end)
        points.removeIf([end](QPointF p) { return p.x() > end; });
    const QString error = m_session.takeSweep(points, QDateTime::currentDateTime());
    if (!error.isEmpty())
        logFailed(error);
    scheduleDraw();
}

void AnalysisWindow::setFrozen(bool frozen)
{
    if (m_freeze->isChecked() != frozen)
        m_freeze->setChecked(frozen);   // comes back here through toggled
    if (frozen == m_frozen)
        return;
    m_frozen = frozen;
    if (!frozen && m_missed)
        takeFromChart();
    m_missed = false;
    updateStatus();
}

// ---- Drawing ----

void AnalysisWindow::scheduleDraw()
{
    m_drawPending = true;
    if (!isVisible() || m_drawTimer.isActive())
        return;
    const qint64 since = m_sinceDraw.isValid() ? m_sinceDraw.elapsed() : kDrawIntervalMs;
    m_drawTimer.start(static_cast<int>(std::max<qint64>(0, kDrawIntervalMs - since)));
}

void AnalysisWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    redraw();
}

void AnalysisWindow::redraw()
{
    m_drawTimer.stop();
    m_drawPending = false;
    m_sinceDraw.restart();
    // The marker is added after its sweep is drawn: take it now.
    if (!m_frozen && m_chart)
        m_marker = m_chart->marker().points();
    m_trace->setTraces(m_session.shown(), m_session.persistence(), m_session.reference(), m_marker);
    if (m_tabs->currentIndex() == 1)
        m_spectrum->setSpectrum(m_session.spectrum(), m_session.peak());
    m_stats->showStats(m_session.stats());
    updateReadout();
    updateStatus();
}

void AnalysisWindow::updateReadout()
{
    const AnalysisPlot::Cursors &c = m_trace->cursors();
    const analysis::CursorReadout r =
        analysis::readCursors(m_session.shown(), m_session.scale().micro, c.timeA, c.timeB, c.voltA, c.voltB);
    m_readout->setText((AnalysisReadout::cursorLines(r, m_session.scale().micro)
                        << AnalysisReadout::peakLine(m_session.peak()))
                           .join(QLatin1Char('\n')));
}

void AnalysisWindow::updateStatus()
{
    QStringList parts{QStringLiteral("%1 sweeps since reset").arg(m_session.stats().sweeps())};
    if (m_session.averaging() > 1)
        parts << QStringLiteral("averaging %1 of %2").arg(m_session.averaged()).arg(m_session.averaging());
    if (m_frozen)
        parts << QStringLiteral("frozen");
    if (m_session.log().running())
        parts << QStringLiteral("logging to %1 (%2 rows)").arg(m_session.log().path()).arg(m_session.log().rows());
    m_status->setText(parts.join(QStringLiteral(" · ")));
}

QString AnalysisWindow::readoutText() const
{
    const AnalysisPlot::Cursors &c = m_trace->cursors();
    const bool micro = m_session.scale().micro;
    const analysis::CursorReadout r =
        analysis::readCursors(m_session.shown(), micro, c.timeA, c.timeB, c.voltA, c.voltB);
    return (AnalysisReadout::cursorLines(r, micro) << AnalysisReadout::measurementLines(m_session.values())
                                                    << AnalysisReadout::peakLine(m_session.peak()))
               .join(QLatin1Char('\n'))
           + QLatin1Char('\n');
}

// ---- Controls ----

void AnalysisWindow::resetForNewInstrument()
{
    m_session.reset();
    scheduleDraw();
}

void AnalysisWindow::resetStatistics()
{
    m_session.reset();
    scheduleDraw();
}

void AnalysisWindow::setAveraging(int depth)
{
    const int index = m_averaging->findData(depth);
    if (index >= 0 && index != m_averaging->currentIndex())
        m_averaging->setCurrentIndex(index);
    m_session.setAveraging(depth);
    scheduleDraw();
}

void AnalysisWindow::setPersistence(int depth)
{
    const int index = m_persistence->findData(depth);
    if (index >= 0 && index != m_persistence->currentIndex())
        m_persistence->setCurrentIndex(index);
    m_session.setPersistence(depth);
    scheduleDraw();
}

void AnalysisWindow::setWindowFunction(int index)
{
    m_session.setWindowFunction(static_cast<analysis::WindowFunction>(m_window->itemData(index).toInt()));
    scheduleDraw();
}

void AnalysisWindow::keepReference()
{
    m_session.keepReference();
    scheduleDraw();
}

void AnalysisWindow::clearReference()
{
    m_session.clearReference();
    scheduleDraw();
}

void AnalysisWindow::copyReadout()
{
    QGuiApplication::clipboard()->setText(readoutText());
}

// ---- Files ----

QString AnalysisWindow::askSavePath(const QString &title, const QString &fileName, const QString &filter,
                                    bool appending)
{
    if (chooseSavePath)
        return chooseSavePath(fileName);
    // Qt's own dialog: nothing about the places chosen outlives the run.
    QFileDialog::Options options = QFileDialog::DontUseNativeDialog;
    if (appending)
        options |= QFileDialog::DontConfirmOverwrite;
    return QFileDialog::getSaveFileName(this, title, QDir::home().filePath(fileName), filter, nullptr, options);
}

void AnalysisWindow::saveSweepAs()
{
    const QString path = askSavePath(QStringLiteral("Save sweep as CSV"), QStringLiteral("sweep.csv"),
                                     QStringLiteral("CSV files (*.csv)"), false);
    if (!path.isEmpty())
        saveWith([&] { AnalysisExport::saveText(path, sweepCsv(m_session.shown(), m_session.scale().micro)); });
}

void AnalysisWindow::saveSpectrumAs()
{
    const QString path = askSavePath(QStringLiteral("Save spectrum as CSV"), QStringLiteral("spectrum.csv"),
                                     QStringLiteral("CSV files (*.csv)"), false);
    if (!path.isEmpty())
        saveWith([&] { AnalysisExport::saveText(path, analysis::spectrumCsv(m_session.spectrum())); });
}

void AnalysisWindow::saveImageAs()
{
    const QString path = askSavePath(QStringLiteral("Save window as PNG"), QStringLiteral("analysis.png"),
                                     QStringLiteral("PNG images (*.png)"), false);
    if (!path.isEmpty())
        saveWith([&] { AnalysisExport::saveImage(*this, path); });
}

void AnalysisWindow::toggleLog()
{
    if (m_session.log().running()) {
        m_session.stopLog();
    } else {
        const QString path = askSavePath(QStringLiteral("Log measurements to CSV"), QStringLiteral("measurements.csv"),
                                         QStringLiteral("CSV files (*.csv)"), true);
        if (path.isEmpty())
            return;
        const QString error = m_session.startLog(path);
        if (!error.isEmpty()) {
            reportError(error);
            return;
        }
    }
    m_log->setText(m_session.log().running() ? QStringLiteral("Stop &logging") : QStringLiteral("&Log to CSV…"));
    updateStatus();
}

void AnalysisWindow::logFailed(const QString &error)
{
    m_log->setText(QStringLiteral("&Log to CSV…"));
    updateStatus();
    reportError(error);
}

void AnalysisWindow::saveWith(const std::function<void()> &save)
{
    try {
        save();
    } catch (const std::exception &e) {
        reportError(QString::fromUtf8(e.what()));
    }
}

void AnalysisWindow::reportError(const QString &message)
{
    if (showError) {
        showError(message);
        return;
    }
    // Modal to this window only: a failure found while the panel draws a
    // sweep (a log row) must not hold the panel's acquisition.
    auto *box = new QMessageBox(QMessageBox::Critical, windowTitle(), message, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->show();
}
