/*
 * Feeds each sweep the chart draws into an analysis session and shows the results as a trace or
 * spectrum, a statistics table, a cursor readout and a status line. Chart signals lead through
 * takeFromChart() or followScale() into the session, and from there scheduleDraw() arms two timers
 * whose slots read the session when they fire. The controls follow the same path: change the
 * session, then schedule a drawing. While frozen, chart signals only set a flag, and unfreezing
 * catches up once. The widgets must be built before signals are bound or a scale is followed,
 * since both dereference them.
 */
#include "ui/AnalysisWindow.h"

#include "analysis/CursorReadout.h"
#include "display/ChartView.h"
#include "display/SweepCsv.h"
#include "ui/AnalysisControls.h"
#include "ui/AnalysisPlot.h"
#include "ui/AnalysisReadout.h"
#include "ui/FrequencyPlot.h"
#include "ui/StatsTable.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The first size of the window, also used to share out the height between the plots and the table
// before any layout has run.
constexpr QSize kWindowSize{940, 720};
// Must match the order of the addTab() calls in buildControls(): the trace page is 0, the spectrum
// page 1. drawPlot() picks the plot to fill by this index.
constexpr int kSpectrumTab = 1;

} // namespace

AnalysisWindow::AnalysisWindow(ChartView &chart, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_chart(&chart)
{
    setObjectName(QStringLiteral("AnalysisWindow"));
    setWindowTitle(QStringLiteral("Analysis"));
    // The panel decides when the program ends: closing it ends the program
    // even while this window is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    buildControls();
    bindControls();
    // Single-shot, so each drawing needs a new scheduleDraw(); without sweeps or user actions
    // neither timer runs.
    m_plotTimer.setSingleShot(true);
    connect(&m_plotTimer, &QTimer::timeout, this, &AnalysisWindow::drawPlot);
    m_textTimer.setSingleShot(true);
    connect(&m_textTimer, &QTimer::timeout, this, &AnalysisWindow::drawTexts);
    connect(&chart, &ChartView::sweepDrawn, this, &AnalysisWindow::sweepDrawn);
    connect(&chart, &ChartView::scaleChanged, this, &AnalysisWindow::scaleChanged);
    // What the panel shows now is the first sweep.
    followScale();
    // An empty chart has no sweep to take, so the session then starts with the scale alone.
    if (!chart.waveform().points().isEmpty())
        takeFromChart();
}

// Widgets are created without a parent here; the tabs, splitters and the window's layout take
// ownership as they are added. Every member widget that bindControls() uses is set once this
// returns.
void AnalysisWindow::buildControls()
{
    m_trace = new AnalysisPlot;
    m_tabs = new QTabWidget;
    m_tabs->addTab(m_trace, QStringLiteral("&Trace"));
    m_tabs->addTab(buildSpectrumPage(), QStringLiteral("&Spectrum"));

    auto *upper = new QSplitter(Qt::Horizontal);
    m_controls = new AnalysisControls;
    upper->addWidget(m_tabs);
    upper->addWidget(m_controls);
    // Extra width goes to the plots, and the controls keep theirs; the vertical splitter below
    // does the same for height against the table.
    upper->setStretchFactor(0, 1);
    upper->setChildrenCollapsible(false);

    m_stats = new StatsTable;
    m_stats->setMinimumHeight(120);
    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(upper);
    split->addWidget(m_stats);
    split->setStretchFactor(0, 1);
    split->setChildrenCollapsible(false);
    // Starts the table at its preferred height and gives the plots the rest: with a hint of 200,
    // the split is 520 to 200 out of 720.
    split->setSizes(
        {kWindowSize.height() - m_stats->sizeHint().height(), m_stats->sizeHint().height()});

    m_status = new TextLines(1, {});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 4);
    layout->addWidget(split, 1);
    layout->addWidget(m_status);

    setMinimumSize(640, 480);
    resize(kWindowSize);
}

QWidget *AnalysisWindow::buildSpectrumPage()
{
    m_spectrum = new FrequencyPlot;
    m_window = new QComboBox;
    // Each entry carries its enum value as item data, so the selection is read back by value and
    // does not depend on the order of the list.
    for (const analysis::WindowFunction w : analysis::kWindowFunctions)
        m_window->addItem(analysis::windowFunctionName(w), static_cast<int>(w));
    // Set before bindControls() connects the box, so showing the session's initial choice does not
    // count as a change by the user.
    m_window->setCurrentIndex(m_window->findData(static_cast<int>(m_session.windowFunction())));
    auto *label = new QLabel(QStringLiteral("&Window function"));
    label->setBuddy(m_window);
    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_window);
    row->addStretch(1);
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->addLayout(row);
    layout->addWidget(m_spectrum, 1);
    return page;
}

void AnalysisWindow::bindControls()
{
    // The hidden plot is not kept up to date, so a newly chosen tab must be filled at once instead
    // of waiting for the next sweep.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { redraw(); });
    // Moving a cursor changes only the readout, which is therefore rewritten directly, past the
    // text timer.
    connect(m_trace, &AnalysisPlot::cursorsMoved, this, &AnalysisWindow::updateReadout);
    connect(m_window, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_session.setWindowFunction(
            static_cast<analysis::WindowFunction>(m_window->itemData(i).toInt()));
        scheduleDraw();
    });
    const AnalysisControls *c = m_controls;
    connect(c, &AnalysisControls::frozenToggled, this, &AnalysisWindow::setFrozen);
    connect(c, &AnalysisControls::averagingChosen, this, &AnalysisWindow::setAveraging);
    connect(c, &AnalysisControls::persistenceChosen, this, &AnalysisWindow::setPersistence);
    connect(c, &AnalysisControls::resetClicked, this, &AnalysisWindow::resetStatistics);
    connect(c, &AnalysisControls::keepReferenceClicked, this, &AnalysisWindow::keepReference);
    connect(c, &AnalysisControls::clearReferenceClicked, this, &AnalysisWindow::clearReference);
    connect(c, &AnalysisControls::copyClicked, this, &AnalysisWindow::copyReadout);
    connect(c, &AnalysisControls::saveSweepChosen, this, &AnalysisWindow::saveSweepAs);
    connect(c, &AnalysisControls::saveSpectrumChosen, this, &AnalysisWindow::saveSpectrumAs);
    connect(c, &AnalysisControls::saveImageChosen, this, &AnalysisWindow::saveImageAs);
    connect(c, &AnalysisControls::logClicked, this, &AnalysisWindow::toggleLog);

    auto *copy = new QAction(QStringLiteral("Copy readout"), this);
    copy->setShortcut(QKeySequence::Copy);
    // With window scope the copy shortcut works whichever child has the focus, but only because
    // addAction() below attaches the action to this window.
    copy->setShortcutContext(Qt::WindowShortcut);
    connect(copy, &QAction::triggered, this, &AnalysisWindow::copyReadout);
    addAction(copy);
}

void AnalysisWindow::present()
{
    // Only the first call places the window; later calls leave it where the user has moved it.
    if (!m_placed && parentWidget()) {
        // Beside the panel, inside the screen it is on.
        const QRect panel = parentWidget()->frameGeometry();
        QPoint at(panel.right() + 10, panel.top());
        if (const QScreen *screen = parentWidget()->screen()) {
            const QRect room = screen->availableGeometry();
            // The upper limit is applied first and the left edge last, so a window wider than the
            // screen still starts at its left edge. With room from 0 to 1919 and a width of 940, a
            // wanted x of 1646 becomes 979.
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
    // Only the fact that something was missed is kept, not the sweeps: setFrozen() later takes
    // what the chart shows then.
    if (m_frozen) {
        m_missed = true;
        return;
    }
    takeFromChart();
}

void AnalysisWindow::scaleChanged()
{
    // The old scale must stay while frozen, as it belongs to the sweep held on show. Unfreezing
    // reaches followScale() through takeFromChart().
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
    const SweepScale scale{m_chart->timeAxisMax(), m_chart->voltAxisMax(),
                           m_chart->timeUnitMicro()};
    // The session answers true only for a scale that differs from its own, so sweeps at an
    // unchanged scale do not set the plot's axes again.
    if (m_session.setScale(scale))
        m_trace->setAxes(scale.timeMax, scale.voltMax, scale.micro);
}

void AnalysisWindow::takeFromChart()
{
    if (!m_chart)
        return;
    // The scale goes first because the session takes a sweep at the scale it holds; a changed
    // scale also resets the averaging before this sweep joins it.
    followScale();
    QList<QPointF> points = m_chart->waveform().points();
    // A window of a fast time base may reach past the axis's end.
    const double end = m_chart->timeAxisMax();
    // Testing only the last point relies on times that ascend. A point exactly at the end stays:
    // with an end of 10, 10 is kept and 10.02 is dropped. The list is a copy, so the chart keeps
    // its points.
    if (!points.isEmpty() && points.last().x() > end)
        points.removeIf([end](QPointF p) { return p.x() > end; });
    // Only a row of the log needs the time (the local time is not free).
    const QDateTime when = m_session.log().running() ? QDateTime::currentDateTime() : QDateTime();
    const QString error = m_session.takeSweep(points, when);
    if (!error.isEmpty())
        logFailed(error);
    scheduleDraw();
}

void AnalysisWindow::setFrozen(bool frozen)
{
    // Done even when the state does not change, so that the control agrees with the window when
    // this slot is called from code.
    m_controls->setFrozen(frozen);
    if (frozen == m_frozen)
        return;
    // However many sweeps went by while frozen, at most one is taken here, so the statistics do
    // not count the others. With nothing missed, the sweep on show is left alone and not counted
    // twice.
    m_frozen = frozen;
    if (!frozen && m_missed)
        takeFromChart();
    m_missed = false;
    updateStatus();
}

// ---- Drawing ----

namespace {

// Starts a single-shot timer to fire `interval` ms after the last drawing
// it made, at once when that is past; a running timer is left alone.
void startThrottled(QTimer &timer, const QElapsedTimer &since, int interval)
{
    // A running timer needs no restart: its slot reads the session when it fires, so later changes
    // are included in that drawing.
    if (timer.isActive())
        return;
    // Before the first drawing the clock is invalid and a full interval counts as past. With an
    // interval of 66, 20 ms elapsed gives a wait of 46 ms, and 500 ms gives 0.
    const qint64 elapsed = since.isValid() ? since.elapsed() : interval;
    timer.start(static_cast<int>(std::max<qint64>(0, interval - elapsed)));
}

} // namespace

void AnalysisWindow::scheduleDraw()
{
    // The session still takes sweeps while the window is hidden; showEvent() draws the outcome.
    if (!isVisible())
        return;
    startThrottled(m_plotTimer, m_sincePlot, kPlotIntervalMs);
    startThrottled(m_textTimer, m_sinceTexts, kTextIntervalMs);
}

void AnalysisWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    redraw();
}

void AnalysisWindow::redraw()
{
    drawPlot();
    drawTexts();
}

// Runs from the timer or directly from redraw(). Stopping the timer drops a drawing this one makes
// needless, and restarting the clock measures the next wait from here. While frozen, the marker
// held is kept so that it still belongs to the sweep on show.
void AnalysisWindow::drawPlot()
{
    m_plotTimer.stop();
    m_sincePlot.restart();
    // The marker is added after its sweep is drawn: take it now.
    if (!m_frozen && m_chart)
        m_marker = m_chart->marker().points();
    // Only the plot on show; the other takes what is on show when its tab
    // is chosen.
    if (m_tabs->currentIndex() == kSpectrumTab)
        m_spectrum->setSpectrum(m_session.spectrum(), m_session.peak());
    else
        m_trace->setTraces(m_session.shown(), m_session.persistence(), m_session.reference(),
                           m_marker);
}

void AnalysisWindow::drawTexts()
{
    m_textTimer.stop();
    m_sinceTexts.restart();
    m_stats->showStats(m_session.stats());
    updateReadout();
    updateStatus();
}

// Reads the cursors against the sweep on show, so with averaging on the values are those of the
// average. The peak line is included whichever tab is chosen.
void AnalysisWindow::updateReadout()
{
    const AnalysisPlot::Cursors &c = m_trace->cursors();
    const bool micro = m_session.scale().micro;
    const analysis::CursorReadout r =
        analysis::readCursors(m_session.shown(), micro, c.timeA, c.timeB, c.voltA, c.voltB);
    m_controls->setReadout(
        (AnalysisReadout::cursorLines(r, micro) << AnalysisReadout::peakLine(m_session.peak()))
            .join(QLatin1Char('\n')));
}

void AnalysisWindow::updateStatus()
{
    // The parts that apply are joined in a fixed order, for example "12 sweeps since reset ·
    // averaging 8 of 8 · frozen". A depth of 1 means averaging is off and adds no part.
    QStringList parts{QStringLiteral("%1 sweeps since reset").arg(m_session.stats().sweeps())};
    if (m_session.averaging() > 1)
        parts << QStringLiteral("averaging %1 of %2")
                     .arg(m_session.averaged())
                     .arg(m_session.averaging());
    if (m_frozen)
        parts << QStringLiteral("frozen");
    if (m_session.log().running())
        parts << QStringLiteral("logging to %1 (%2 rows)")
                     .arg(m_session.log().path())
                     .arg(m_session.log().rows());
    m_status->setText(parts.join(QStringLiteral(" · ")));
}

// Computed afresh from the session, not copied from the controls, so it can be newer than the
// throttled text on screen. Unlike the readout there, it includes the measurement lines and ends
// with a line break.
QString AnalysisWindow::readoutText() const
{
    const AnalysisPlot::Cursors &c = m_trace->cursors();
    const bool micro = m_session.scale().micro;
    const analysis::CursorReadout r =
        analysis::readCursors(m_session.shown(), micro, c.timeA, c.timeB, c.voltA, c.voltB);
    QStringList lines = AnalysisReadout::cursorLines(r, micro);
    lines << AnalysisReadout::measurementLines(m_session.values())
          << AnalysisReadout::peakLine(m_session.peak());
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// ---- Controls ----

void AnalysisWindow::resetForNewInstrument() { resetStatistics(); }

void AnalysisWindow::resetStatistics()
{
    m_session.reset();
    scheduleDraw();
}

void AnalysisWindow::setAveraging(int depth)
{
    // Keeps the control in step when the depth is set from code; setPersistence() does likewise.
    m_controls->setAveraging(depth);
    m_session.setAveraging(depth);
    scheduleDraw();
}

void AnalysisWindow::setPersistence(int depth)
{
    m_controls->setPersistence(depth);
    m_session.setPersistence(depth);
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

void AnalysisWindow::copyReadout() { QGuiApplication::clipboard()->setText(readoutText()); }

// ---- Files ----

void AnalysisWindow::saveSweepAs()
{
    // The text is passed as a function, so it is built from the sweep on show when that function
    // is called, not when the save was asked for.
    m_files.saveText(QStringLiteral("Save sweep as CSV"), QStringLiteral("sweep.csv"),
                     [this] { return sweepCsv(m_session.shown(), m_session.scale().micro); });
}

void AnalysisWindow::saveSpectrumAs()
{
    m_files.saveText(QStringLiteral("Save spectrum as CSV"), QStringLiteral("spectrum.csv"),
                     [this] { return analysis::spectrumCsv(m_session.spectrum()); });
}

void AnalysisWindow::saveImageAs()
{
    m_files.saveImage(QStringLiteral("Save window as PNG"), QStringLiteral("analysis.png"));
}

void AnalysisWindow::toggleLog()
{
    if (m_session.log().running()) {
        m_session.stopLog();
    } else {
        const QString path = m_files.askPath(QStringLiteral("Log measurements to CSV"),
                                             QStringLiteral("measurements.csv"), true);
        // An empty path means no file was chosen: no log is started.
        if (path.isEmpty())
            return;
        if (const QString error = m_session.startLog(path); !error.isEmpty())
            m_files.reportError(error);
    }
    // Takes the state from the log itself, so a failed start leaves the control showing that no
    // log runs.
    m_controls->setLogging(m_session.log().running());
    updateStatus();
}

void AnalysisWindow::logFailed(const QString &error)
{
    // The control and the status line are corrected before the error is reported, so the window
    // already shows the log as stopped when the message appears.
    m_controls->setLogging(false);
    updateStatus();
    m_files.reportError(error);
}
