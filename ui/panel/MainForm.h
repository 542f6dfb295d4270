#pragma once
// TMain: the instrument's front panel. Owns every control, the chart, the
// serial port `Serial`, the acquisition timer `Timer1` and the scope state
// (inherited, so handlers read `TriggerLevel` as plain fields). Each handler
// is a few lines of glue over the logic of its subsystem's folder.
// User-interface thread only.
//
// The names of the controls and handlers are the panel's fixed outer surface
// and keep their historical form; what the less obvious ones are:
//   ChartLineSeries1   the waveform: the sweep (or window of it) on show
//   ChartLineSeries2   the trigger-level line across the chart
//   ChartLineSeries3   the trigger marker: a circle at the trigger sample
//   SerialRxData       the single-sweep decoder: each frame drawn whole
//   SerialRxData1(n)   the multi-sweep decoder: each frame as one of n
//                      windows, for the fast time bases
//   SerialHexData      every byte waiting, as hex text (the Read button)
//   LabelWave          the generator's title; LabelWave1 its "Hz" unit label
//   Timer1             the acquisition tick (Timer1Timer): sends the settings
//                      or hands the bytes received to a decoder
//   Sender             the control an event came from; no handler uses it
// Where each concern lives: PanelControls.cpp builds the controls,
// PanelSearch.cpp finds the instrument and keeps track of it, PanelTick.cpp
// runs the tick and hosts the decoders, ChartMenu.cpp the chart's menu and
// its dialogs, PanelShortcuts.cpp the keyboard, NormalTrigger.cpp and
// TriggerControls.cpp the trigger modes and their controls, TickGate.h when
// a tick may run; this file's source binds the events and holds the handlers.

#include "acquire/DecoderHost.h"
#include "acquire/FrameDecoder.h"
#include "link/ConnectionState.h"
#include "link/DeviceSearch.h"
#include "response/ResponseRunner.h"
#include "response/ResponseSequencer.h"
#include "state/ScopeState.h"
#include "sweep/SweepFeed.h"
#include "ui/common/ErrorReport.h"
#include "link/QtWaits.h"
#include "control/CommandPacer.h"
#include "control/SilenceRearm.h"
#include "control/TickGate.h"
#include "ui/panel/PanelLayout.h"
#include "rules/TriggerMode.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QTime>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class ChartView;
class ChartSeries;
class RecordStrip;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStatusBar;
class QTimer;
class SerialPort;
class TSplash;
class AnalysisWindow;
class ResponseWindow;
class QAction;
class QActionGroup;
class QComboBox;
class QDoubleSpinBox;

class TMain : public QWidget,
              public ScopeState,
              private DecoderHost,
              private SearchPanel,
              private response::ResponseHost,
              public response::ResponseRunner {
    Q_OBJECT

public:
    // Builds the window and its controls with the state all zero, and sets
    // `Main` to it first thing. FormCreate is not run here: the entry runs it
    // (the search blocks), tests may leave it out.
    explicit TMain(QWidget *parent = nullptr);
    // Runs FormDestroy, which sends the reset settings through one tick.
    ~TMain() override;

    // Lifetime handlers.
    void FormCreate(QObject *Sender);
    void FormDestroy(QObject *Sender);

    // Time base.
    void RadioButton100usClick(QObject *Sender);
    void RadioButton200usClick(QObject *Sender);
    void RadioButton500usClick(QObject *Sender);
    void RadioButton1msClick(QObject *Sender);
    void RadioButton2msClick(QObject *Sender);
    void RadioButton5msClick(QObject *Sender);
    void RadioButton10msClick(QObject *Sender);
    // Voltage range.
    void RadioButton5VClick(QObject *Sender);
    void RadioButton10VClick(QObject *Sender);
    // Trigger edge, run/stop, trigger level.
    void RadioButtonRisingClick(QObject *Sender);
    void RadioButtonFallingClick(QObject *Sender);
    void ToggleBoxChange(QObject *Sender);
    void TrackBarMouseUp(QObject *Sender);
    // Generator, device search, read, serial status.
    void WaveBtnClick(QObject *Sender);
    void BtnDeviceSearchClick(QObject *Sender);
    void ReadBtnClick(QObject *Sender);
    void SerialStatus(QObject *Sender, unsigned char Reason, const QString &Value);
    // Acquisition tick.
    void Timer1Timer(QObject *Sender);

    // Plain methods.
    QString SerialHexData();
    void SerialRxData();
    void SerialRxData1(int n);
    void SendSettings();

    // What the last device search ended in (for start-up and tests).
    SearchOutcome lastSearchOutcome() const { return m_lastOutcome; }
    // Whether a device search is running now (also the search of the port
    // an instrument went away from).
    bool searchRunning() const { return m_searchRunning; }
    // Whether the port of an instrument that went away is being watched for
    // its return, and how often it is looked at.
    bool watchingForInstrument() const;
    static constexpr int kPortWatchMs = 1000;

    // Controls, in creation order.
    ChartView *Chart = nullptr;
    ChartSeries *ChartLineSeries1 = nullptr;
    ChartSeries *ChartLineSeries2 = nullptr;
    ChartSeries *ChartLineSeries3 = nullptr;
    QPlainTextEdit *Memo = nullptr;
    QGroupBox *RadioGroupVoltage = nullptr;
    QRadioButton *RadioButton5V = nullptr;
    QRadioButton *RadioButton10V = nullptr;
    QGroupBox *RadioGroupTime = nullptr;
    QRadioButton *RadioButton100us = nullptr;
    QRadioButton *RadioButton200us = nullptr;
    QRadioButton *RadioButton500us = nullptr;
    QRadioButton *RadioButton1ms = nullptr;
    QRadioButton *RadioButton2ms = nullptr;
    QRadioButton *RadioButton5ms = nullptr;
    QRadioButton *RadioButton10ms = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QPushButton *BtnDeviceSearch = nullptr;
    QLabel *LabelVoltage = nullptr;
    QLabel *LabelTime = nullptr;
    QLabel *LabelWave = nullptr;
    QSpinBox *SpinEditFreq = nullptr;
    QLabel *LabelWave1 = nullptr;
    QSlider *TrackBar = nullptr;
    QPushButton *ToggleBox = nullptr;
    QLabel *LabelTrigger = nullptr;
    QGroupBox *RadioGroupTrigger = nullptr;
    QRadioButton *RadioButtonRising = nullptr;
    QRadioButton *RadioButtonFalling = nullptr;
    QSpinBox *SpinEditDuty = nullptr;
    QLabel *LabelFreq = nullptr;
    QLabel *LabelDuty = nullptr;
    QPushButton *WaveBtn = nullptr;
    QPushButton *ReadBtn = nullptr;
    // Not among the original controls: what the panel is connected to, at
    // the status bar's right end.
    QLabel *ConnectionIndicator = nullptr;
    // The measurement box's numbers above the chart, shown while the
    // waveform leaves the box no place of its own in the plot.
    QLabel *MeasurementReadout = nullptr;
    // Not among the original controls: the trigger level in force, in
    // volts, under LabelTrigger beside the slider's top (levelText()).
    QLabel *LabelLevel = nullptr;
    // Not among the original controls, in the strip under the toggle and
    // the edge group (TriggerControls.cpp): the trigger mode (Single, Normal,
    // Auto), where Normal and Auto put the trigger on the time axis, the
    // level typed in volts, and the trigger's state line.
    QComboBox *TriggerModeBox = nullptr;
    QComboBox *TriggerPositionBox = nullptr;
    QDoubleSpinBox *LevelField = nullptr;
    QLabel *LabelTriggerState = nullptr;
    // Not among the original controls: the whole record under the chart,
    // shown at the time bases whose axis shows part of it (RecordView.cpp).
    RecordStrip *WholeRecord = nullptr;
    // The chart menu's choice: the box measures the whole record there.
    QAction *MeasureWholeRecordAction = nullptr;

    // Non-visual components.
    SerialPort *Serial = nullptr;
    QTimer *Timer1 = nullptr;

    // The port every handler talks to: `Serial`, unless a test puts a fake
    // in its place. The pauses of the search and the settings command, which
    // tests may replace with a fake clock.
    SerialIo *port = nullptr;
    Waits *waits = &m_qtWaits;
    // Replaces the "Time out" box (tests): given the box's text, "Time out"
    // and beneath it a line per port tried.
    std::function<void(const QString &)> showTimeOut;
    // Replaces the save dialog (tests): given the proposed file name, returns
    // the chosen path, empty for none.
    std::function<QString(const QString &)> chooseSavePath;

    // The chart's context menu: save the sweep on show as CSV, save the chart
    // as PNG, copy the chart image.
    void saveSweepAs();
    void saveImageAs();
    void copyChartImage();
    // The chart menu's "Copy readout": at a fast time base the part of the
    // record shown and what the box measures, then the box's numbers and
    // the cursors' differences, one item a line ("ΔT 2.000 ms"), to the
    // clipboard.
    void copyReadout();
    // The chart menu's "Remove cursors".
    void removeCursors();
    // The chart menu's "Keep running on trigger": checked in Normal and
    // Auto, where a triggered sweep does not hold acquisition (KeepRunning);
    // checking it chooses Normal, unchecking it Single.
    QAction *KeepRunningAction = nullptr;
    // The settings the user left are kept in file between runs
    // (KeptSettings.cpp): applied once the first search ends, kept when
    // the window closes. Nothing is kept unless the program names a file.
    void keepSettingsIn(const QString &file);
    // The chart menu's "Start values": 1 ms/div, 10 V, 1000 Hz at 50 %, the
    // trigger off on the rising edge, Single; sent at once.
    void returnToStartValues();
    // Where normal trigger mode draws a triggered sweep's trigger sample, as
    // a fraction of the time axis (the chart menu's choice: 10 % or the centre).
    // The trigger mode (the selector, in step with the chart menu). Single,
    // the start, holds the first triggered sweep; Normal and Auto keep
    // reading. The settings command is the same in all three.
    TriggerMode triggerMode() const { return m_triggerMode; }
    void setTriggerMode(TriggerMode mode);
    // Where Normal and Auto draw a triggered sweep's trigger sample, as a
    // fraction of the time axis (10 %, the centre, or where it was dragged).
    double triggerPosition() const { return m_normal.pretrigger; }
    void setTriggerPosition(double pretrigger);
    // The keyboard shortcuts, one "keys<TAB>what" line each.
    static QString shortcutsText();
    // The same list as a table, as the F1 box shows it.
    static QString shortcutsHtml();
    // The analysis window beside the panel, made when first opened; opening
    // it again raises it. Null until then.
    void openAnalysis();
    AnalysisWindow *analysisWindow() const { return m_analysis; }
    // Every whole frame as captured, with the settings it was captured with:
    // what the chart's helpers, the exports and the analysis window read.
    sweeps::SweepFeed &sweeps() { return m_sweeps; }

    // The frequency-response window beside the panel (chart menu, Ctrl+Shift+F),
    // made when first opened. Null until then.
    void openResponse();
    ResponseWindow *responseWindow() const { return m_responseWindow; }
    // A frequency-response run on the instrument (ResponseHostPanel.cpp).
    // While it runs the panel's controls are locked and each point's
    // settings go out through the panel's own settings command; its end, a
    // stop or an unplug puts back and sends the panel's own settings. False,
    // doing nothing, while a run is on, the line is down or a search runs.
    bool startResponse(const response::Plan &plan,
                       std::optional<response::Calibration> calibration) override;
    void stopResponse() override;
    const response::ResponseSequencer &responseRun() const override { return m_responseRun; }
    int runnerDeviceModel() const override { return DeviceModel; }
    // Seconds on the run's monotonic clock: `responseClock` when a test sets
    // one, else an elapsed timer.
    double responseNow() const override;
    std::function<double()> responseClock;
    // Milliseconds on the command spacing's monotonic clock: `commandClock`
    // when a test sets one, else an elapsed timer.
    std::int64_t commandNow() const;
    std::function<std::int64_t()> commandClock;
    // Re-arms sent under "Keep running on trigger" after a silent line.
    std::uint64_t silenceRearms() const { return m_silence.count(); }
    // The text of the tooltip on every control a run locks.
    static QString responseLockText();

signals:
    void responsePointRecorded(std::size_t index, const response::ResponsePoint &point);
    void responseFinished(response::RunEnd end);

public:

    // The size the window defines its controls' places at, and opens at
    // when nothing is remembered; the least it can be made.
    static constexpr QSize kDefinedSize{800, 500};

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The controls follow the window's size (PanelLayout.cpp).
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildControls();
    // The panel at any size (PanelLayout.cpp): every control of the window
    // with its place at the defined size and how it follows the window.
    struct Anchored {
        QPointer<QWidget> control;
        QRect defined;
        PanelAnchor anchor;
    };
    std::vector<Anchored> m_anchored;
    PanelAnchor anchorOf(const QWidget *control, const QRect &defined) const;
    // Records every control's place; run once they are all built, at the
    // defined size.
    void anchorControls();
    void layOutControls();
    void bindHandlers();
    void bindExportMenu();
    // The chart menu's readout and cursor entries, at its end (ChartMenu.cpp).
    void bindCursorMenu();
    // The whole record at the fast time bases (RecordView.cpp).
    void bindRecordStrip();
    // Samples of a record the time axis shows: 500 when it shows all.
    int recordShownCount() const;
    // The last sweep captured, when the axis shows part of it at its own
    // time base; null otherwise.
    const sweeps::Sweep *recordOnShow() const;
    // The first sample of the part on show: the user's choice, the
    // trigger's place under normal trigger mode, else the decoder's window.
    int recordPartFirst(const sweeps::Sweep &sweep) const;
    // The part of a sweep from first on the chart, with its marker.
    void showRecordPart(const sweeps::Sweep &sweep, int first);
    // The user chose a part (nullopt: the decoder's again).
    void chooseRecordPart(std::optional<int> first);
    // Draws the user's part in place of the decoder's; false when none is chosen.
    bool showChosenRecordPart();
    // The strip and what the box measures, for the sweep on show.
    void showRecord();
    // The part the user chose, while it holds.
    std::optional<int> m_recordFirst;
    // Normal trigger mode and the panel's keyboard shortcuts (PanelShortcuts.cpp).
    void bindShortcuts();
    // Checks the time-base button step rows faster (-1) or slower (+1).
    void stepTimeBase(int step);
    QString askSavePath(const QString &title, const QString &fileName, const QString &filter);
    // Applies one row of the time-base table (the seven time-base handlers).
    void selectTimeBase(int row);
    // Redraws the trigger-level line from VoltRange and TriggerLevel, and
    // shows the level beside the slider.
    void redrawTriggerLine();
    // LabelLevel and LevelField from TriggerLevel and VoltRange.
    void showLevel();
    // While the slider or the level line is dragged: the level the slider's
    // position would take, on the line, beside the slider ("→ 3.5 V") and in
    // the field; it is in force at the release.
    void previewLevel(int position);
    // A level typed into LevelField: the slider goes to it and takes it, as a
    // release of the slider there does.
    void levelTyped(double volts);
    // The trigger mode's selector, the position's, the level field and the
    // state line, bound (TriggerControls.cpp).
    void buildTriggerControls();
    void bindTriggerControls();
    // LabelTriggerState from the mode, the toggle, the last sweep and the level.
    void showTriggerState();
    // A drag of the level line on the chart: the slider follows it, and the
    // line shows where it would go; the drop takes the level as a release
    // of the slider there does.
    void levelLineDragged(double volts);
    void levelLineDropped(double volts);
    // Takes the number typed into a generator field, within its range.
    void commitTypedValue(QSpinBox *field);
    // The row of the checked time-base button (1 ms/div when none is).
    int checkedTimeBaseRow() const;
    // The time-base code from the checked time-base button.
    char checkedTimeBaseCode() const;
    std::array<QRadioButton *, 7> timeBaseButtons() const;
    // Runs a handler from an event, showing an error that leaves it.
    template <class F>
    void run(F &&f);

    // DecoderHost
    std::vector<std::uint8_t> readReceived() override;
    void waveClear() override;
    void waveAppend(double x, double y) override;
    int waveCount() const override;
    void markerAppend(double x, double y) override;
    void suspendDrawing() override;
    void resumeDrawing() override;
    void processEvents() override;
    void setToggleChecked(bool checked) override;
    void setTimerEnabled(bool enabled) override;
    void frameCaptured(std::span<const std::uint8_t> samples, int triggerIndex) override;

    // The settings the command about to be sent puts in force.
    sweeps::CaptureSettings settingsToSend() const;
    // Sends the settings as the tick does: the command, then the chart
    // cleared for the sweeps it brings.
    void sendAndClear();
    // The chart shows no sweep (the waveform and the marker cleared, its
    // drawing on) and its box tells the sampling of `next`, the settings the
    // next sweep brings. Called where the settings to come make the sweep on
    // show wrong to read under the chart's axis: a time base chosen while
    // running, a command sent.
    void clearForSettings(const sweeps::CaptureSettings &next);

    // ResponseHost
    std::uint64_t applyPoint(const response::PlannedPoint &point) override;
    void restore() override;
    void pointRecorded(std::size_t index, const response::ResponsePoint &point) override;
    void finished(response::RunEnd end) override;
    // Hands the sweeps captured meanwhile and the time to the run, outside
    // any tick (a tick lets events run in the middle of its frames).
    void pumpResponse();
    void queueResponsePump();
    // Disables (or enables again) every control that changes the
    // instrument's settings, with the lock's tooltip (or theirs back).
    void lockForResponse(bool locked, const std::vector<QString> &toolTips = {});
    std::vector<QWidget *> responseLockedControls() const;
    // Sends the settings as a tick does, now.
    void sendSettingsNow();

    // SearchPanel
    QList<PortInfo> ports() override;
    void memoAppend(const QString &line) override;
    void showDutyControls() override;

    // Normal and Auto's picture (NormalTrigger.cpp). While one is on, the
    // decoders draw into a list of their own; the chart shows each triggered
    // sweep aligned on its trigger with its marker; an untriggered one is
    // drawn as it came in Auto ("Auto") and leaves the last triggered one
    // on show in Normal.
    void bindNormalTrigger();
    void showNormalTriggerPicture();
    // A triggered sweep drawn aligned on its trigger, with its marker.
    void showAligned(const sweeps::Sweep &sweep);
    // TriggerPositionBox from the trigger position.
    void showTriggerPosition();
    // The points the chart shows for a sweep, aligned on its trigger.
    QList<QPointF> alignedPoints(const sweeps::Sweep &sweep) const;
    // After a change of the time axis's unit, the points on show keep their
    // times (a held sweep stays on its own time scale).
    void keepTimesOnShow(sweeps::TimeUnit before, sweeps::TimeUnit after);
    // The box's sample rate and generator frequency: those the sweep on
    // show was captured with.
    void showSampling(const sweeps::CaptureSettings &settings);
    // The chart's note about a held sweep captured at another time base.
    void noteHeldSweep();
    sweeps::TimeUnit chartUnit() const;
    struct NormalTrigger {
        QList<QPointF> raw;                  // the waveform as the decoders drew it
        std::optional<sweeps::Sweep> frame;  // the last frame captured
        bool frameShown = false;             // its picture is on the chart
        std::optional<sweeps::Sweep> aligned; // the triggered sweep on show, aligned
        double pretrigger = 0.1;
    } m_normal;
    // The chart menu's two trigger positions (10 %, the centre).
    QActionGroup *m_positionActions = nullptr;
    TriggerMode m_triggerMode = TriggerMode::Single;
    // Single: the decoders hold a triggered sweep (they pressed the toggle).
    bool m_heldOnTrigger = false;
    // The sampling the box was last told (see showSampling).
    std::optional<double> m_boxRate;
    std::optional<double> m_boxGenerator;
    // A time base was chosen while running and its command has not gone
    // out: the chart was cleared at the choice, and a sweep decoded
    // meanwhile (captured with the settings in force, under the axis of the
    // time base to come) is published but not drawn.
    bool m_waveAwaitsCommand = false;

    // Shows the connection state in ConnectionIndicator.
    void showConnection();
    // FormCreate's three steps (PanelSearch.cpp).
    // The search of every port with the splash on show; Ready false
    // meanwhile. Throws SerialError, searching nothing, when the port
    // directory cannot serve.
    SearchReport searchWithSplash();
    // What the search ended in: the connection indicator and the status
    // bar, "Time out" when the tries ran out. Throws the serial layer's
    // error of a port that could not be opened when no instrument answered.
    void reportSearch(const SearchReport &report);
    // Ready, the start values, the checked time base, the toggle released
    // and acquisition started (also after the instrument came back). An
    // instrument that answered and whose line then went away is said gone
    // and watched for.
    // The start's generator, trigger level and edge, in the state and on the
    // generator's fields and the slider.
    void takeStartValues();
    void applyStartValues();
    // The "Time out" box: a line per port tried (or why none was listed).
    void showTimeOutBox(const SearchReport &report);
    // Whether the panel has a line to talk to: a port is open, or it holds
    // an instrument connected (a closed port is then an error worth a box).
    // After a search that found none, or once the instrument went away,
    // nothing is sent or read: the status bar says why.
    bool hasLine() const;
    // The instrument's port closed outside a search: the chart and the
    // sweep feed say the last sweep is no longer live, the toggle stops,
    // and the port is watched for its return.
    void instrumentWentAway(const QString &path);
    // Once a second while the instrument is away: when its port is listed
    // again (after it was missing, or for the first time since it went
    // away), searches that port alone.
    void watchGonePort();
    void searchGonePort();
    // After a search that found no instrument: a port listed anew since the
    // last look is probed by itself (one a look), and found, taken as after
    // a return.
    void watchForNewPorts();
    // The instrument found again (or at last): Ready, the panel's own
    // settings in force and sent by the next tick, acquisition running, the
    // analysis window's averages and statistics started afresh.
    void resumeWithPanelSettings();
    // The decoders' counters, one line on standard error.
    void printDecoderCounters() const;
    // The live read (PanelTick.cpp): at the line's pace while acquisition
    // runs, the settings command once the spacing allows it, or
    // the bytes come since the last read, handed to the decoder the time
    // base calls for just after each whole frame.
    void applyKeptSettings();
    // "Start values", last in the chart's menu.
    void bindStartValues();
    void keepSettings() const;
    void bindLiveReading();
    void liveRead();
    // One live read; how long until the next.
    int liveReadOnce();
    // The next live read within ms at the latest.
    void readLiveWithin(int ms);
    // The settings shown differ from those sent: the command leaves as soon
    // as the spacing allows.
    void markSettingsDirty();
    void decodeWaiting();
    // The indicator's sweeps received and painted since its last call.
    void countSweeps();
    // One frame's time at the settings in force: its capture and its transfer.
    std::int64_t frameMs() const;

    QtWaits m_qtWaits;
    ConnectionState m_connection;
    QElapsedTimer m_connectionClock;
    QTimer *m_connectionRefresh = nullptr;
    std::uint64_t m_framesCounted = 0; // of the decoder's frames shown
    std::uint64_t m_paintsCounted = 0; // of the chart's sweeps painted
    QTimer *m_liveRead = nullptr;
    QString m_memoryFile;
    bool m_keptApplied = false;
    // Bytes read since the last hand-over to a decoder.
    QByteArray m_gathered;
    // When the last read that brought bytes returned (ms since the epoch):
    // a frame whole in it was captured then, to within the read's pace.
    std::optional<std::int64_t> m_bytesArrivedAtMs;
    QElapsedTimer m_commandClock;
    CommandPacer m_pacer;
    SilenceRearm m_silence;
    // A generator setting applied while acquisition is held waits for the
    // command spacing.
    bool m_heldCommandDue = false;
    // The figures on standard error (SCOPELET_DECODER_COUNTERS): the last
    // command's time and the sweeps published before it, until a sweep
    // taken after it is painted.
    bool m_printFigures = false;
    struct FirstPaint {
        double commandAt; // seconds, monotonic clock
        std::uint64_t sweepsBefore;
    };
    std::optional<FirstPaint> m_firstPaint;
    FrameDecoder m_decoder;
    sweeps::SweepFeed m_sweeps;
    AnalysisWindow *m_analysis = nullptr; // a child window of the panel
    SearchOutcome m_lastOutcome = SearchOutcome::Skipped;
    // The port the instrument answered on, and while it is away, the watch
    // for its return: whether the port has been missing from the list since
    // the last search of it, and whether it has been searched since the
    // instrument went away.
    PortInfo m_instrumentPort;
    QTimer *m_portWatch = nullptr;
    bool m_gonePortMissing = false;
    bool m_gonePortSearched = false;
    // With no instrument found: the ports listed at the last look, probed
    // in vain or not worth a probe (a port listed again after it was gone is
    // probed again).
    QStringList m_portsWithoutInstrument;
    // When the last whole sweep was captured (wall clock), for the stale
    // note; invalid before the first.
    // When the last sweep came, in milliseconds since the epoch; 0 before any.
    qint64 m_lastSweepAt = 0;
    bool m_searchRunning = false;
    bool m_destroyed = false;
    // Whether a tick may run, and which of its errors are shown.
    TickGate m_tickGate;
    // The frequency-response run and what it put aside (ResponseHostPanel.cpp).
    response::ResponseSequencer m_responseRun{*this};
    ResponseWindow *m_responseWindow = nullptr;
    QTimer *m_responsePoll = nullptr;
    QElapsedTimer m_responseClock;
    std::vector<sweeps::Sweep> m_responseSweeps; // captured, not yet handed over
    bool m_responsePumpQueued = false;
    struct ResponseStart {
        response::Plan plan;
        std::optional<response::Calibration> calibration;
    };
    std::optional<ResponseStart> m_responseStart; // asked for, not yet begun
    bool m_responseStopAsked = false;
    // The time-base row last applied (selectTimeBase): its axis, unit and
    // time scale are the chart's; not always the checked button's (after a
    // search before the first click, a run's point).
    int m_appliedRow = 3; // 1 ms/div
    // The panel's own settings, put aside while a run drives the instrument.
    struct PanelSettings {
        ScopeState state;
        bool timerActive = false;
        double voltAxisMax = 10;
        int voltIntervals = 10;
        std::vector<QString> toolTips; // of the locked controls, in their order
    };
    std::optional<PanelSettings> m_panelBeforeRun;
};

template <class F>
void TMain::run(F &&f)
{
    ErrorReport::guarded(std::forward<F>(f), this);
}

// The program-wide reference to the main window; set before FormCreate runs.
extern TMain *Main;
