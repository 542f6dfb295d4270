/*
 * Feeds what a sweep source reports into an analysis session and draws the session's results in a
 * tabbed window with a statistics table and a status line. The feed's signals update m_session
 * first; scheduleDraw() then starts two throttled single-shot timers, and drawPlot() and
 * drawTexts() read the results back from the session. While frozen, new sweeps, settings and
 * alignments just set m_missed, and thawing catches up through followFeed(). The user's controls
 * change the same session and mostly ask for a drawing the same way, while a change of tab draws
 * at once. Files go through m_files, and log failures met while following the feed end in
 * logFailed().
 */
#include "ui/analysis/AnalysisWindow.h"

#include "analysis/CursorReadout.h"
#include "analysis/SweepText.h"
#include "ui/analysis/AnalysisControls.h"
#include "plot/AnalysisPlot.h"
#include "analysis/AnalysisReadout.h"
#include "plot/FrequencyPlot.h"
#include "plot/TrendPlot.h"
#include "ui/analysis/StatsTable.h"
#include "ui/common/BesideThePanel.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The height is used twice: for the window itself and, in buildControls(), to work out how much of
// it the plots get above the table.
constexpr QSize kWindowSize{940, 720};
// These indices must match the order of the addTab() calls in buildControls(). The trace is tab 0
// and has no constant: drawPlot() treats any other index as the trace.
constexpr int kSpectrumTab = 1;
constexpr int kTrendTab = 2;

} // namespace

// The order matters: the widgets must exist before they are connected or given axes, and the feed
// is read last, when everything that take() touches is ready. The window is still hidden here, so
// followFeed() fills the session without drawing; showEvent() makes the first drawing.
AnalysisWindow::AnalysisWindow(sweeps::SweepFeed &feed, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_feed(&feed)
{
    setObjectName(QStringLiteral("AnalysisWindow"));
    setWindowTitle(QStringLiteral("Analysis"));
    // The panel decides when the program ends: closing it ends the program
    // even while this window is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Started before followFeed(), because take() reads this clock for the sweep's place on the
    // trend, and an unstarted QElapsedTimer has no defined elapsed time.
    m_clock.start();
    buildControls();
    // Connected after building, so the index changes that Qt signals while the tabs and combo
    // boxes are being filled do not set off drawings or session changes.
    bindControls();
    // Single shot, so that an active timer means exactly one drawing is pending, which is what
    // startThrottled() tests.
    m_plotTimer.setSingleShot(true);
    connect(&m_plotTimer, &QTimer::timeout, this, &AnalysisWindow::drawPlot);
    m_textTimer.setSingleShot(true);
    connect(&m_textTimer, &QTimer::timeout, this, &AnalysisWindow::drawTexts);
    connect(&feed, &sweeps::SweepFeed::captured, this, &AnalysisWindow::captured);
    connect(&feed, &sweeps::SweepFeed::settingsChanged, this, &AnalysisWindow::settingsChanged);
    connect(&feed, &sweeps::SweepFeed::alignmentChanged, this, &AnalysisWindow::alignmentChanged);
    connect(&feed, &sweeps::SweepFeed::liveChanged, this, &AnalysisWindow::liveChanged);
    // The last sweep captured is the first on show.
    followScale();
    followFeed();
}

// Widgets are made without a parent here and get their owner when they are added to the tabs, a
// splitter or the layout.
void AnalysisWindow::buildControls()
{
    m_trace = new AnalysisPlot;
    m_tabs = new QTabWidget;
    m_tabs->addTab(m_trace, QStringLiteral("&Trace"));
    m_tabs->addTab(buildSpectrumPage(), QStringLiteral("&Spectrum"));
    m_tabs->addTab(buildTrendPage(), QStringLiteral("T&rend"));

    auto *upper = new QSplitter(Qt::Horizontal);
    m_controls = new AnalysisControls;
    upper->addWidget(m_tabs);
    upper->addWidget(m_controls);
    // Extra width goes to the tabs; the column of controls keeps its own.
    upper->setStretchFactor(0, 1);
    upper->setChildrenCollapsible(false);

    m_stats = new StatsTable;
    m_stats->setMinimumHeight(120);
    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(upper);
    split->addWidget(m_stats);
    split->setStretchFactor(0, 1);
    split->setChildrenCollapsible(false);
    // Opens with the table at its preferred height and the plots on the rest: a hint of 200 gives
    // 520 and 200. The splitter scales these to the room it really has, as the margins and the
    // status line take some of the 720.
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
    // Each item carries the enum value as its data, so the choice is read back from the data and
    // does not depend on the order of the rows.
    for (const analysis::WindowFunction w : analysis::kWindowFunctions)
        m_window->addItem(analysis::windowFunctionName(w), static_cast<int>(w));
    // The session's own default decides the first choice, so the box and the session agree before
    // the user touches either.
    m_window->setCurrentIndex(m_window->findData(static_cast<int>(m_session.windowFunction())));
    auto *label = new QLabel(QStringLiteral("&Window function"));
    label->setBuddy(m_window);
    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_window);
    row->addStretch(1);
    // The instrument has no anti-alias filter: the spectrum says what may fold.
    m_aliasNote = new QLabel;
    m_aliasNote->setObjectName(QStringLiteral("aliasNote"));
    m_aliasNote->setWordWrap(true);
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->addLayout(row);
    layout->addWidget(m_aliasNote);
    layout->addWidget(m_spectrum, 1);
    return page;
}

QWidget *AnalysisWindow::buildTrendPage()
{
    m_trendPlot = new TrendPlot;
    m_trendQuantity = new QComboBox;
    m_trendQuantity->setObjectName(QStringLiteral("trendQuantity"));
    for (const analysis::Quantity q : analysis::kQuantities)
        m_trendQuantity->addItem(analysis::quantityName(q), static_cast<int>(q));
    auto *label = new QLabel(QStringLiteral("&Measurement"));
    label->setBuddy(m_trendQuantity);
    m_trendNote = new QLabel;
    m_trendNote->setObjectName(QStringLiteral("trendNote"));
    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_trendQuantity);
    row->addWidget(m_trendNote, 1);
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->addLayout(row);
    layout->addWidget(m_trendPlot, 1);
    return page;
}

analysis::Quantity AnalysisWindow::trendQuantity() const
{
    return static_cast<analysis::Quantity>(m_trendQuantity->currentData().toInt());
}

// Goes through the combo box, whose index change makes drawPlot() run; choosing the quantity
// already shown changes no index and draws nothing.
void AnalysisWindow::setTrendQuantity(analysis::Quantity q)
{
    m_trendQuantity->setCurrentIndex(m_trendQuantity->findData(static_cast<int>(q)));
}

QString AnalysisWindow::trendText() const
{
    const analysis::MeasurementTrend &trend = m_session.trend();
    if (trend.sweeps() == 0)
        return QString();
    // Above 1, a point stands for several sweeps and the text says so: 1200 sweeps at 4 per point
    // in 300 points read "1200 sweeps, 300 points, each the mean of up to 4 sweeps" with the note
    // on the band. At 1 that clause is left out.
    const int per = trend.sweepsPerPoint();
    return QStringLiteral("%1 sweeps, %2 points%3; flagged values left out")
        .arg(trend.sweeps())
        .arg(trend.points().size())
        .arg(per > 1 ? QStringLiteral(", each the mean of up to %1 sweeps (band: least to greatest)")
                           .arg(per)
                     : QString());
}

void AnalysisWindow::bindControls()
{
    // The new tab must be drawn now, since drawPlot() does not update the plots of hidden tabs and
    // they may be showing old data.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { redraw(); });
    connect(m_trendQuantity, &QComboBox::currentIndexChanged, this, [this] { drawPlot(); });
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
    // Works wherever the focus is inside this window, not just on one widget. The action sits in
    // no menu, so addAction() below is what makes the shortcut live.
    copy->setShortcutContext(Qt::WindowShortcut);
    connect(copy, &QAction::triggered, this, &AnalysisWindow::copyReadout);
    addAction(copy);
}

void AnalysisWindow::present()
{
    // Placed once only; later calls leave the window where the user moved it.
    if (!m_placed)
        placeBesideThePanel(*this);
    m_placed = true;
    show();
    raise();
    activateWindow();
}

// ---- Following the sweeps ----

void AnalysisWindow::captured(const sweeps::Sweep &sweep)
{
    // A sweep that comes while frozen is not kept here, so it reaches neither the statistics, the
    // trend nor the log. On thawing, followFeed() can pick up just the feed's last one.
    if (m_frozen) {
        m_missed = true;
        return;
    }
    take(sweep);
}

void AnalysisWindow::settingsChanged(const sweeps::CaptureSettings &settings)
{
    if (m_frozen) {
        m_missed = true;
        return;
    }
    m_session.setSettings(settings);
    followScale();
    scheduleDraw();
}

void AnalysisWindow::alignmentChanged(std::optional<double> pretrigger)
{
    if (m_frozen) {
        m_missed = true;
        return;
    }
    m_session.setAlignment(pretrigger);
    followScale();
    scheduleDraw();
}

// m_disconnected is the inverse of live, so the first test drops a repeated signal and one loss is
// noted in the session once. The time is looked up only for a running log; otherwise a null time
// is passed.
void AnalysisWindow::liveChanged(bool live)
{
    // Said even while frozen: the frozen sweep is what the instrument sent,
    // but nothing more will come.
    if (live == !m_disconnected)
        return;
    m_disconnected = !live;
    if (!live) {
        const QDateTime when =
            m_session.log().running() ? QDateTime::currentDateTime() : QDateTime();
        if (const QString error = m_session.noteDisconnected(when); !error.isEmpty())
            logFailed(error);
    }
    updateStatus();
}

// The order of the steps decides the result. Alignment is set before the sweep is taken, so the
// sweep is handled under it. The settings in force are set after, because take() puts the sweep's
// own settings into the session and they would otherwise remain.
void AnalysisWindow::followFeed()
{
    if (!m_feed)
        return;
    m_session.setAlignment(m_feed->alignment());
    const std::optional<sweeps::Sweep> &last = m_feed->last();
    const std::optional<sweeps::Sweep> &taken = m_session.lastSweep();
    // The number tells whether the session already holds this sweep. Without the test, a thaw
    // after a mere change of settings would take the same sweep a second time.
    if (last && (!taken || taken->number != last->number))
        take(*last);
    // A sweep of other settings than those in force is no longer what the
    // panel shows: the session lets it go.
    m_session.setSettings(m_feed->settingsInForce());
    // Set after take(), which clears the flag. A feed that has not delivered a sweep yet is not
    // called disconnected, even if it is not live.
    m_disconnected = !m_feed->live() && m_feed->count() > 0;
    followScale();
    scheduleDraw();
}

// Unlike the traces, the axes are set at once and do not wait for a timer, so this must follow
// each change of the session's settings or alignment.
void AnalysisWindow::followScale()
{
    const SweepScale &scale = m_session.scale();
    m_trace->setAxes(scale.timeMax, scale.voltMax, scale.unit, {scale.recordLo, scale.recordHi});
}

// The common path for a sweep from captured() and from followFeed(). The sweep's settings go into
// the session before the sweep itself, so its samples are read on their own scale.
void AnalysisWindow::take(const sweeps::Sweep &sweep)
{
    // A sweep arriving proves that the instrument is there again, even without a liveChanged()
    // signal.
    m_disconnected = false;
    m_session.setSettings(sweep.settings);
    followScale();
    // Only a row of the log needs the time (the local time is not free): the
    // sweep's capture, else now.
    QDateTime when;
    if (m_session.log().running())
        when = sweep.capturedAtMs ? QDateTime::fromMSecsSinceEpoch(*sweep.capturedAtMs)
                                  : QDateTime::currentDateTime();
    // Two times go in: the date for the log row, null when no log runs, and the seconds since this
    // window was built for the trend, so 2,500,000,000 ns become 2.5. The second does not jump
    // when the system clock is set.
    const QString error =
        m_session.takeSweep(sweep, when, double(m_clock.nsecsElapsed()) * 1e-9);
    // An aligned sweep may widen the record.
    followScale();
    // Reported after the session and the axes are up to date; a failed log row does not keep the
    // sweep from being drawn.
    if (!error.isEmpty())
        logFailed(error);
    scheduleDraw();
}

// The control is set even when the state does not change, so a call from code and a click leave it
// showing the same. Thawing reads the feed again only if something was missed.
void AnalysisWindow::setFrozen(bool frozen)
{
    m_controls->setFrozen(frozen);
    if (frozen == m_frozen)
        return;
    m_frozen = frozen;
    if (!frozen && m_missed)
        followFeed();
    m_missed = false;
    updateStatus();
}

// ---- Drawing ----

namespace {

// Starts a single-shot timer to fire `interval` ms after the last drawing
// it made, at once when that is past; a running timer is left alone.
void startThrottled(QTimer &timer, const QElapsedTimer &since, int interval)
{
    // The pending drawing will read the session as it is when the timer fires, so further requests
    // until then are merged into it.
    if (timer.isActive())
        return;
    // A timer never started counts as a full interval, so the first drawing is not delayed. With
    // an interval of 66, 20 ms since the last drawing gives a wait of 46, and 500 ms gives 0,
    // which fires on the next pass of the event loop.
    const qint64 elapsed = since.isValid() ? since.elapsed() : interval;
    timer.start(static_cast<int>(std::max<qint64>(0, interval - elapsed)));
}

} // namespace

void AnalysisWindow::scheduleDraw()
{
    // Nothing is lost by returning: the session already holds the change and showEvent() draws
    // everything.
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

void AnalysisWindow::drawPlot()
{
    // A direct call, as from a change of tab, takes the place of the pending drawing, and the
    // throttle counts from here.
    m_plotTimer.stop();
    m_sincePlot.restart();
    // Only the plot on show; the other takes what is on show when its tab
    // is chosen.
    if (m_tabs->currentIndex() == kSpectrumTab) {
        m_spectrum->setSpectrum(m_session.spectrum(), m_session.peak());
        m_aliasNote->setText(aliasText());
        // The readout's peak line names the peak the plot labels, of the same
        // sweep, not the one of the texts' slower pace.
        updateReadout();
    } else if (m_tabs->currentIndex() == kTrendTab) {
        m_trendPlot->setTrend(m_session.trend(), trendQuantity());
        m_trendNote->setText(trendText());
    } else {
        QList<QPointF> marker;
        // An untriggered sweep is not aligned, so a trigger mark on it would point at nothing; the
        // list then stays empty.
        if (const std::optional<QPointF> at = m_session.marker(); at && !m_session.untriggered())
            marker << *at;
        m_trace->setTraces(m_session.shown(), m_session.persistence(), m_session.reference(),
                           marker);
    }
}

void AnalysisWindow::drawTexts()
{
    m_textTimer.stop();
    m_sinceTexts.restart();
    m_stats->showStats(m_session.stats(), m_session.reading());
    updateReadout();
    updateStatus();
}

// Also called straight from cursorsMoved, so the numbers follow a dragged cursor without waiting
// for the text timer.
void AnalysisWindow::updateReadout()
{
    const AnalysisPlot::Cursors &c = m_trace->cursors();
    const sweeps::TimeUnit unit = m_session.scale().unit;
    const analysis::CursorReadout r =
        analysis::readCursors(m_session.shown(), unit, c.timeA, c.timeB, c.voltA, c.voltB);
    QStringList lines = AnalysisReadout::cursorLines(r, unit);
    // A note on the peak gets a line of its own in the narrow column.
    const QString peak = AnalysisReadout::peakLine(m_session.peak(), m_session.sampling());
    // A line of the form "A (B)" becomes "A" and "(B)": mid() skips the space and keeps the
    // bracket. Without a note the index is -1, for which left() returns the whole string.
    const qsizetype note = peak.indexOf(QStringLiteral(" ("));
    lines << peak.left(note);
    if (note >= 0)
        lines << peak.mid(note + 1);
    m_controls->setReadout(lines.join(QLatin1Char('\n')));
}

QString AnalysisWindow::statusText() const
{
    QStringList parts{QStringLiteral("%1 sweeps since reset").arg(m_session.stats().sweeps())};
    // The missing trigger comes first: a progress such as "averaging 3 of 16" would mislead while
    // nothing is being averaged.
    if (m_session.averagingNeedsTrigger())
        parts << QStringLiteral("not averaging: averaging needs a trigger (Keep running on trigger)");
    else if (m_session.averaging() > 1)
        parts << QStringLiteral("averaging %1 of %2")
                     .arg(m_session.averaged())
                     .arg(m_session.averaging());
    // The position is a fraction of the time axis, so 0.25 reads as 25 %. With no alignment set,
    // the line says nothing about it.
    if (const std::optional<double> p = m_session.alignment()) {
        parts << (m_session.untriggered()
                      ? QStringLiteral("Auto: the last sweep did not trigger (not aligned)")
                      : QStringLiteral("aligned on the trigger at %1 %").arg(qRound(*p * 100)));
    }
    if (m_frozen)
        parts << QStringLiteral("frozen");
    if (m_disconnected)
        parts << QStringLiteral("instrument disconnected");
    if (m_session.log().running())
        parts << QStringLiteral("logging to %1 (%2 rows)")
                     .arg(m_session.log().path())
                     .arg(m_session.log().rows());
    return parts.join(QStringLiteral(" · "));
}

void AnalysisWindow::updateStatus() { m_status->setText(statusText()); }

QString AnalysisWindow::aliasText() const
{
    const SamplingContext sampling = m_session.sampling();
    return analysis::aliasNote(sampling.sampleRateHz, sampling.generatorHz);
}

// Computed afresh from the session, so the copy does not lag behind by the pace of the text timer.
// Unlike the column on screen it adds the measurement lines, keeps the peak and its note on one
// line and ends with a newline.
QString AnalysisWindow::readoutText()
{
    const AnalysisPlot::Cursors &c = m_trace->cursors();
    const sweeps::TimeUnit unit = m_session.scale().unit;
    const analysis::CursorReadout r =
        analysis::readCursors(m_session.shown(), unit, c.timeA, c.timeB, c.voltA, c.voltB);
    QStringList lines = AnalysisReadout::cursorLines(r, unit);
    lines << AnalysisReadout::measurementLines(m_session.reading())
          << AnalysisReadout::peakLine(m_session.peak(), m_session.sampling());
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// ---- Controls ----

void AnalysisWindow::resetForNewInstrument() { resetStatistics(); }

// The trend is cleared by a call of its own beside the session's reset, so both are needed for a
// fresh start.
void AnalysisWindow::resetStatistics()
{
    m_session.reset();
    m_session.clearTrend();
    scheduleDraw();
}

// May come from the control or from code, so the control is set as well to show the depth the
// session uses. setPersistence() works the same way.
void AnalysisWindow::setAveraging(int depth)
{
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
    // The contents are passed as a function, so the trace and the note describing it are read from
    // the session together, when saveText() calls for them.
    m_files.saveText(QStringLiteral("Save sweep as CSV"), QStringLiteral("sweep.csv"), [this] {
        QString about = QStringLiteral("trace on show");
        if (const std::optional<sweeps::Sweep> &last = m_session.lastSweep())
            about += QStringLiteral(", last sweep %1").arg(last->number);
        // Names the number of sweeps averaged so far, which can be smaller than the depth chosen.
        if (m_session.averaging() > 1)
            about += QStringLiteral(", average of %1 sweeps").arg(m_session.averaged());
        if (const std::optional<double> p = m_session.alignment(); p && !m_session.untriggered())
            about += QStringLiteral(", aligned on the trigger at %1 % of the time axis")
                         .arg(qRound(*p * 100));
        // The period is in seconds and is divided by the length of the axis unit: 20 μs on a
        // millisecond axis is 0.00002 / 0.001 = 0.02. A period of zero or less is left out.
        const double period = m_session.settings().samplePeriodSeconds();
        if (period > 0)
            about += QStringLiteral(", sample period ")
                + analysis::timeText(period / sweeps::secondsPerUnit(m_session.scale().unit),
                                     m_session.scale().unit);
        return analysis::traceCsv(m_session.shown(), m_session.scale().unit, about);
    });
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
        // The last argument asks for a path to append to, so an existing file may be chosen. An
        // empty path means the user chose none, and nothing changes.
        const QString path = m_files.askPath(QStringLiteral("Log measurements to CSV"),
                                             QStringLiteral("measurements.csv"), true);
        if (path.isEmpty())
            return;
        if (const QString error = m_session.startLog(path); !error.isEmpty())
            m_files.reportError(error);
    }
    // Taken from the session and not assumed from the click, so a log that failed to start is
    // shown as not running.
    m_controls->setLogging(m_session.log().running());
    updateStatus();
}

// Used by take() and liveChanged(), where a row fails without the user having clicked. The control
// and the status line are updated before the box appears; toggleLog() reports a failed start
// itself.
void AnalysisWindow::logFailed(const QString &error)
{
    m_controls->setLogging(false);
    updateStatus();
    m_files.reportError(error);
}
