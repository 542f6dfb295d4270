#pragma once
// The analysis window: a second window beside the front panel that follows
// the sweeps the instrument sends and shows them zoomable with cursors, as a
// spectrum, averaged or with persistence, against a reference, with the
// measurements' statistics, a measurement log and exports.
//
// It takes each captured sweep once, whole (all 500 samples, with the
// settings it was captured with and its trigger), from the sweep feed's
// captured(); it follows the settings in force (settingsChanged), where the
// panel aligns triggered sweeps (alignmentChanged) and whether the
// instrument is there (liveChanged: "instrument disconnected" on the status
// line and a row in the log). It never reads the serial port or the chart,
// never polls and never changes the panel. Numbers take every sweep;
// drawing is coalesced: the plot on show at most about 15 times a second,
// the statistics table, the readout and the status line 4 times a second,
// each showing the last sweep's numbers when it draws; nothing is drawn
// while the window is hidden. What the user does (a control, a cursor, a
// tab) shows at once. Freeze stops the following; the panel runs on.
// Nothing is stored between runs.
//
// The feed may be destroyed before the window; the window then keeps what
// it has. User-interface thread only.

#include "ui/analysis/AnalysisExport.h"
#include "analysis/AnalysisSession.h"
#include "analysis/MeasurementSet.h"

#include "sweep/SweepFeed.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class AnalysisControls;
class AnalysisPlot;
class QComboBox;
class QLabel;
class TextLines;
class QTabWidget;
class FrequencyPlot;
class TrendPlot;
class StatsTable;

class AnalysisWindow : public QWidget {
    Q_OBJECT

public:
    // Least time between two drawings of the plot on show, and of the texts.
    static constexpr int kPlotIntervalMs = 66;
    static constexpr int kTextIntervalMs = 250;

    explicit AnalysisWindow(sweeps::SweepFeed &feed, QWidget *parent = nullptr);

    // Shows the window (the first time beside its parent), raises and
    // activates it.
    void present();

    // The save dialog and the error box, and their stand-ins for tests.
    AnalysisExport &files() { return m_files; }

    // The text "Copy readout" puts on the clipboard: the cursor lines, the
    // measurement lines and the spectrum's peak line.
    QString readoutText();
    // The status line: sweeps since reset, averaging, alignment, frozen,
    // "instrument disconnected", logging.
    QString statusText() const;
    // What the spectrum says about aliases.
    QString aliasText() const;
    bool frozen() const { return m_frozen; }
    const AnalysisSession &session() const { return m_session; }
    AnalysisPlot *tracePlot() const { return m_trace; }
    FrequencyPlot *spectrumPlot() const { return m_spectrum; }
    TrendPlot *trendPlot() const { return m_trendPlot; }
    // The measurement the trend shows, and the line above it.
    analysis::Quantity trendQuantity() const;
    void setTrendQuantity(analysis::Quantity q);
    QString trendText() const;
    StatsTable *statsTable() const { return m_stats; }
    AnalysisControls *controls() const { return m_controls; }
    QTabWidget *tabs() const { return m_tabs; }

public slots:
    // After a device search: averaging, persistence and statistics afresh.
    void resetForNewInstrument();
    void setFrozen(bool frozen);
    void setAveraging(int depth);
    void setPersistence(int depth);
    void resetStatistics();
    void keepReference();
    void clearReference();
    void copyReadout();
    void saveSweepAs();
    void saveSpectrumAs();
    void saveImageAs();
    // Starts logging to a file chosen by the user, or stops it.
    void toggleLog();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    QWidget *buildSpectrumPage();
    QWidget *buildTrendPage();
    void bindControls();
    void captured(const sweeps::Sweep &sweep);
    void settingsChanged(const sweeps::CaptureSettings &settings);
    void alignmentChanged(std::optional<double> pretrigger);
    void liveChanged(bool live);
    // Takes the feed's settings, alignment and last sweep (when it was
    // captured with the settings in force).
    void followFeed();
    void take(const sweeps::Sweep &sweep);
    void followScale();
    void scheduleDraw();
    // Draws the plot on show and the texts now.
    void redraw();
    void drawPlot();
    void drawTexts();
    void updateReadout();
    void updateStatus();
    void logFailed(const QString &error);

    QPointer<sweeps::SweepFeed> m_feed;
    AnalysisSession m_session;
    AnalysisExport m_files{*this};
    bool m_frozen = false;
    bool m_missed = false;       // the feed moved on while frozen
    bool m_disconnected = false; // the instrument went away and no sweep came since
    bool m_placed = false;
    QTimer m_plotTimer;
    QElapsedTimer m_sincePlot;
    QTimer m_textTimer;
    QElapsedTimer m_sinceTexts;
    QElapsedTimer m_clock; // the trend's time

    QTabWidget *m_tabs = nullptr;
    AnalysisPlot *m_trace = nullptr;
    FrequencyPlot *m_spectrum = nullptr;
    QComboBox *m_window = nullptr;
    QLabel *m_aliasNote = nullptr;
    TrendPlot *m_trendPlot = nullptr;
    QComboBox *m_trendQuantity = nullptr;
    QLabel *m_trendNote = nullptr;
    AnalysisControls *m_controls = nullptr;
    StatsTable *m_stats = nullptr;
    TextLines *m_status = nullptr;
};
