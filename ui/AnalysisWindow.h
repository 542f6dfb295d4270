#pragma once
// The analysis window: a second window beside the front panel that follows
// the sweeps its chart draws and shows them zoomable with cursors, as a
// spectrum, averaged or with persistence, against a reference, with the
// measurements' statistics, a measurement log and exports.
//
// It takes each sweep when the chart emits sweepDrawn() (the waveform's
// points, the time unit and both axis maxima; the trigger marker when it
// draws) and follows scaleChanged(); it never reads the serial port, never
// polls and never changes the panel or its chart. Numbers take every sweep;
// drawing is coalesced: the plot on show at most about 15 times a second,
// the statistics table, the readout and the status line 4 times a second,
// each showing the last sweep's numbers when it draws; nothing is drawn
// while the window is hidden. What the user does (a control, a cursor, a
// tab) shows at once. Only the points the time axis shows are taken, as
// the panel's own measurements do. Freeze stops the following; the panel
// runs on. Nothing is stored between runs.
//
// The chart may be destroyed before the window; the window then keeps what
// it has. User-interface thread only.

#include "ui/AnalysisExport.h"
#include "ui/AnalysisSession.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class AnalysisControls;
class AnalysisPlot;
class ChartView;
class QComboBox;
class TextLines;
class QTabWidget;
class FrequencyPlot;
class StatsTable;

class AnalysisWindow : public QWidget {
    Q_OBJECT

public:
    // Least time between two drawings of the plot on show, and of the texts.
    static constexpr int kPlotIntervalMs = 66;
    static constexpr int kTextIntervalMs = 250;

    explicit AnalysisWindow(ChartView &chart, QWidget *parent = nullptr);

    // Shows the window (the first time beside its parent), raises and
    // activates it.
    void present();

    // The save dialog and the error box, and their stand-ins for tests.
    AnalysisExport &files() { return m_files; }

    // The text "Copy readout" puts on the clipboard: the cursor lines, the
    // measurement lines and the spectrum's peak line.
    QString readoutText() const;
    bool frozen() const { return m_frozen; }
    const AnalysisSession &session() const { return m_session; }
    AnalysisPlot *tracePlot() const { return m_trace; }
    FrequencyPlot *spectrumPlot() const { return m_spectrum; }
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
    void bindControls();
    void sweepDrawn();
    void scaleChanged();
    void takeFromChart();
    void followScale();
    void scheduleDraw();
    // Draws the plot on show and the texts now.
    void redraw();
    void drawPlot();
    void drawTexts();
    void updateReadout();
    void updateStatus();
    void logFailed(const QString &error);

    QPointer<ChartView> m_chart;
    AnalysisSession m_session;
    AnalysisExport m_files{*this};
    QList<QPointF> m_marker;
    bool m_frozen = false;
    bool m_missed = false; // the chart drew or rescaled while frozen
    bool m_placed = false;
    QTimer m_plotTimer;
    QElapsedTimer m_sincePlot;
    QTimer m_textTimer;
    QElapsedTimer m_sinceTexts;

    QTabWidget *m_tabs = nullptr;
    AnalysisPlot *m_trace = nullptr;
    FrequencyPlot *m_spectrum = nullptr;
    QComboBox *m_window = nullptr;
    AnalysisControls *m_controls = nullptr;
    StatsTable *m_stats = nullptr;
    TextLines *m_status = nullptr;
};
