// The panel's construction and shutdown, the binding of each event to its
// handler, and the handlers of the time base, the range, the trigger level,
// run/stop, the edge, the generator and the Read button. The controls' places
// are in PanelControls.cpp, the device search in PanelSearch.cpp, the
// acquisition tick in PanelTick.cpp.

#include "ui/panel/MainForm.h"

#include "control/RunStop.h"
#include "link/SerialPort.h"
#include "plot/ChartView.h"
#include "plot/paint/MeasurementBox.h"
#include "rules/LevelText.h"
#include "rules/TimeBaseTable.h"
#include "rules/VoltageRange.h"
#include "services/WindowPlace.h"
#include "ui/common/ErrorReport.h"

#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

TMain *Main = nullptr;

namespace {

// The panel's place on a screen with room for it, and what a window
// manager's frame usually adds around the client area.
const QPoint kFixedPlace(837, 233);
const QMargins kFrameAllowance(4, 30, 4, 4);

} // namespace

TMain::TMain(QWidget *parent)
    : QWidget(parent)
{
    Main = this;
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(QStringLiteral("Oscilloscope Ver.1.4"));
    // Resizable and maximisable; never smaller than the size its controls
    // are defined at.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setMinimumSize(kDefinedSize);
    resize(kDefinedSize);
    // Until the window manager has framed the window its frame is unknown:
    // a title bar and thin borders are allowed for.
    const QScreen *where = QGuiApplication::screenAt(kFixedPlace);
    if (!where)
        where = QGuiApplication::primaryScreen();
    move(where ? panelPlace(where->availableGeometry(), size(), kFrameAllowance, kFixedPlace)
               : kFixedPlace);
    buildControls();
    buildTriggerControls();
    anchorControls();
    bindHandlers();
    // The chart holds the focus at start: no field takes the shortcuts' keys.
    Chart->setFocus();
    showLevel();
}

TMain::~TMain()
{
    if (!m_destroyed) {
        m_destroyed = true;
        ErrorReport::guarded([this] { FormDestroy(this); }, this);
    }
    // The port closes with its component; its status report must not reach a
    // window that is going away.
    Serial->disconnect(this);
    delete Serial;
    Serial = nullptr;
    port = nullptr;
    if (Main == this)
        Main = nullptr;
}

void TMain::bindHandlers()
{
    const auto click = [this](QAbstractButton *button, void (TMain::*handler)(QObject *)) {
        connect(button, &QAbstractButton::clicked, this,
                [this, button, handler] { run([&] { (this->*handler)(button); }); });
    };
    click(RadioButton100us, &TMain::RadioButton100usClick);
    click(RadioButton200us, &TMain::RadioButton200usClick);
    click(RadioButton500us, &TMain::RadioButton500usClick);
    click(RadioButton1ms, &TMain::RadioButton1msClick);
    click(RadioButton2ms, &TMain::RadioButton2msClick);
    click(RadioButton5ms, &TMain::RadioButton5msClick);
    click(RadioButton10ms, &TMain::RadioButton10msClick);
    click(RadioButton5V, &TMain::RadioButton5VClick);
    click(RadioButton10V, &TMain::RadioButton10VClick);
    click(RadioButtonRising, &TMain::RadioButtonRisingClick);
    click(RadioButtonFalling, &TMain::RadioButtonFallingClick);
    click(WaveBtn, &TMain::WaveBtnClick);
    click(BtnDeviceSearch, &TMain::BtnDeviceSearchClick);
    click(ReadBtn, &TMain::ReadBtnClick);
    // The toggle's handler runs on every change of its state, whoever makes it.
    connect(ToggleBox, &QPushButton::toggled, this,
            [this] { run([this] { ToggleBoxChange(ToggleBox); }); });
    TrackBar->installEventFilter(this);
    // Keys, the wheel and a click on the groove move the handle without a
    // drag: the level follows at once, so the handle always shows the level
    // in force. A drag takes its level at the release.
    connect(TrackBar, &QAbstractSlider::actionTriggered, this, [this](int action) {
        // The wheel moves the handle as a drag does, but with no button down.
        if (action == QAbstractSlider::SliderNoAction
            || (action == QAbstractSlider::SliderMove && TrackBar->isSliderDown()))
            return;
        run([this] {
            TrackBar->setValue(TrackBar->sliderPosition());
            TrackBarMouseUp(TrackBar);
        });
    });
    // A drag shows the level it would take as it goes.
    connect(TrackBar, &QAbstractSlider::sliderMoved, this,
            [this](int position) { run([&] { previewLevel(position); }); });
    connect(Chart, &ChartView::levelDragged, this,
            [this](double volts) { run([&] { levelLineDragged(volts); }); });
    connect(Chart, &ChartView::levelDropped, this,
            [this](double volts) { run([&] { levelLineDropped(volts); }); });
    SpinEditFreq->installEventFilter(this);
    SpinEditDuty->installEventFilter(this);
    bindExportMenu();
    bindShortcuts();
    bindNormalTrigger();
    bindTriggerControls();
    bindCursorMenu();
    bindRecordStrip();
    bindStartValues();
    connect(Serial, &SerialPort::status, this, [this](SerialReason reason, const QString &value) {
        SerialStatus(Serial, reason, value);
    });
    connect(m_connectionRefresh, &QTimer::timeout, this, &TMain::showConnection);
    connect(Chart, &ChartView::readoutChanged, this, [this] {
        MeasurementReadout->setVisible(Chart->readoutOutside());
        MeasurementReadout->setText(MeasurementBox::readoutLine(Chart->shownMeasurementText()));
    });
    // Never a busy loop while the instrument is away: its port is looked
    // for once a second.
    m_portWatch = new QTimer(this);
    m_portWatch->setObjectName(QStringLiteral("PortWatch"));
    m_portWatch->setInterval(kPortWatchMs);
    connect(m_portWatch, &QTimer::timeout, this, [this] { run([this] { watchGonePort(); }); });
    // For the figures of a run (bench/figures.sh): the decoders' counters on
    // standard error once a second.
    m_printFigures = qEnvironmentVariableIsSet("SCOPELET_DECODER_COUNTERS");
    if (m_printFigures) {
        auto *counters = new QTimer(this);
        connect(counters, &QTimer::timeout, this, &TMain::printDecoderCounters);
        counters->start(1000);
    }
    // The tick reports its own errors (once while they repeat).
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(Timer1); });
    bindLiveReading();
}

bool TMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == TrackBar && event->type() == QEvent::MouseButtonRelease) {
        // The slider has followed the pointer (or paged) before the button
        // comes up, so its position here is the one the user chose. It holds
        // the mouse from the press on, so a release off the slider counts too.
        run([this] { TrackBarMouseUp(TrackBar); });
    }
    if ((watched == SpinEditFreq || watched == SpinEditDuty) && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter in a generator field applies it, as 確定 does.
            run([this] { WaveBtnClick(WaveBtn); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Shutdown ----

void TMain::FormDestroy(QObject *)
{
    // Kept once, before the reset values below overwrite them.
    keepSettings();
    m_memoryFile.clear();
    SettingsDirty = true;
    TimeBaseCode = '0';
    GenFrequency = 1000;
    TriggerLevel = 110;
    // At shutdown a failing send is reported even if the running tick had
    // reported the same error before.
    m_tickGate.forgetError();
    Timer1Timer(this);
}

// ---- Time base, range, trigger level ----

std::array<QRadioButton *, 7> TMain::timeBaseButtons() const
{
    return {RadioButton100us, RadioButton200us, RadioButton500us, RadioButton1ms,
            RadioButton2ms,   RadioButton5ms,   RadioButton10ms};
}

int TMain::checkedTimeBaseRow() const
{
    const auto buttons = timeBaseButtons();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i]->isChecked())
            return static_cast<int>(i);
    }
    return static_cast<int>(TimeBase::Ms1);
}

char TMain::checkedTimeBaseCode() const
{
    std::array<bool, kTimeBaseCount> checked{};
    const auto buttons = timeBaseButtons();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        checked[i] = buttons[i]->isChecked();
    return timeBaseCodeRule(checked, DeviceModel, TimeBaseCode);
}

void TMain::selectTimeBase(int row)
{
    const TimeBaseRow r = timeBaseRow(static_cast<TimeBase>(row), DeviceModel);
    m_appliedRow = row;
    TimeBaseCode = r.code;
    // The range stays the one its checked button chose: the axis, the
    // trigger line and the level taken from the slider agree with it.
    VoltRange = RadioButton5V->isChecked() ? 5 : 10;
    Chart->setVoltIntervals(VoltRange);
    Chart->setVoltAxisMax(VoltRange);
    TimeScale = r.timeScale;
    Timer1->setInterval(r.timerMs);
    LabelTime->setText(r.caption);
    const sweeps::TimeUnit before = chartUnit();
    // The axis and its unit in one change: the cursors keep their times.
    Chart->setTimeAxis(r.axisMax, r.unit);
    keepTimesOnShow(before, chartUnit());
    // Running, no sweep of the settings in force is read under the new axis:
    // the chart is cleared now, as the command's tick would clear it, and
    // shows the sweeps of this time base once they come. A held sweep stays,
    // its times and its box's sampling its own.
    if (!ToggleBox->isChecked()) {
        clearForSettings(settingsToSend());
        m_waveAwaitsCommand = true;
    } else if (ChartLineSeries1->Count() == 0) {
        showSampling(settingsToSend());
    }
    noteHeldSweep();
    m_recordFirst.reset();
    showRecord();
    LabelTime->adjustSize();
    redrawTriggerLine();
    if (!ToggleBox->isChecked())
        markSettingsDirty();
}

void TMain::RadioButton100usClick(QObject *) { selectTimeBase(0); }
void TMain::RadioButton200usClick(QObject *) { selectTimeBase(1); }
void TMain::RadioButton500usClick(QObject *) { selectTimeBase(2); }
void TMain::RadioButton1msClick(QObject *) { selectTimeBase(3); }
void TMain::RadioButton2msClick(QObject *) { selectTimeBase(4); }
void TMain::RadioButton5msClick(QObject *) { selectTimeBase(5); }
void TMain::RadioButton10msClick(QObject *) { selectTimeBase(6); }

void TMain::redrawTriggerLine()
{
    ChartLineSeries2->Clear();
    if (const auto volts = triggerLineVolts(TriggerLevel, VoltRange)) {
        ChartLineSeries2->Add(0, *volts);
        ChartLineSeries2->Add(Chart->timeAxisMax(), *volts);
    }
    showLevel();
}

void TMain::showLevel()
{
    LabelLevel->setText(levelText(TriggerLevel, VoltRange));
    const QSignalBlocker quiet(LevelField);
    LevelField->setValue(TriggerLevel / 10.0);
    // Whether anything can trigger follows the level.
    showTriggerState();
}

void TMain::previewLevel(int position)
{
    const int level = levelFromPosition(position, VoltRange);
    ChartLineSeries2->Clear();
    if (const auto volts = triggerLineVolts(level, VoltRange)) {
        ChartLineSeries2->Add(0, *volts);
        ChartLineSeries2->Add(Chart->timeAxisMax(), *volts);
    }
    // Not in force before the release: the arrow says so.
    LabelLevel->setText(QStringLiteral("→ ") + levelText(level, VoltRange));
    const QSignalBlocker quiet(LevelField);
    LevelField->setValue(level / 10.0);
}

void TMain::levelTyped(double volts)
{
    TrackBar->setValue(positionForTypedVolts(volts, VoltRange));
    TrackBarMouseUp(TrackBar);
}

void TMain::levelLineDragged(double volts)
{
    TrackBar->setValue(positionForVolts(volts, VoltRange));
    // Where the line would go; the level in force changes at the drop.
    previewLevel(TrackBar->value());
}

void TMain::levelLineDropped(double volts)
{
    TrackBar->setValue(positionForVolts(volts, VoltRange));
    TrackBarMouseUp(TrackBar);
}

void TMain::RadioButton10VClick(QObject *)
{
    Chart->setVoltIntervals(10);
    Chart->setVoltAxisMax(10);
    VoltRange = 10;
    TrackBar->setValue(positionFor10V(TrackBar->value()));
    TriggerLevel = TrackBar->value();
    redrawTriggerLine();
}

void TMain::RadioButton5VClick(QObject *)
{
    Chart->setVoltIntervals(5);
    Chart->setVoltAxisMax(5);
    VoltRange = 5;
    TrackBar->setValue(positionFor5V(TrackBar->value()));
    TriggerLevel = levelFromPosition(TrackBar->value(), VoltRange);
    redrawTriggerLine();
}

void TMain::TrackBarMouseUp(QObject *)
{
    Chart->resumeDrawing();
    ChartLineSeries2->Clear();
    TimeBaseCode = checkedTimeBaseCode();
    TriggerLevel = levelFromPosition(TrackBar->value(), VoltRange);
    if (TriggerLevel <= fullScaleLevel(VoltRange)) {
        ChartLineSeries2->Add(0, TriggerLevel / 10.0);
        ChartLineSeries2->Add(Chart->timeAxisMax(), TriggerLevel / 10.0);
        AcqMode = 'T';
        if (!ToggleBox->isChecked())
            markSettingsDirty();
    }
    showLevel();
}

// ---- Run/stop, edge, generator, Read ----

void TMain::ToggleBoxChange(QObject *)
{
    // The indicator says at once that no sweeps come, and measures the
    // rate afresh once they come again.
    m_connection.setHeld(ToggleBox->isChecked(), m_connectionClock.elapsed());
    showConnection();
    if (ToggleBox->isChecked()) {
        ToggleBox->setText(QStringLiteral("stopped"));
        AcqMode = 'X';
        showTriggerState();
        return;
    }
    m_heldOnTrigger = false;
    ChartLineSeries3->Clear();
    Chart->resumeDrawing();
    Chart->setNote(QString());
    ToggleBox->setText(QStringLiteral("running"));
    AcqMode = acqModeOnStart(TriggerLevel, VoltRange);
    TimeBaseCode = checkedTimeBaseCode();
    markSettingsDirty();
    if (!Timer1->isActive())
        Timer1->start();
    showTriggerState();
}

void TMain::RadioButtonRisingClick(QObject *) { TriggerEdge = 'R'; }
void TMain::RadioButtonFallingClick(QObject *) { TriggerEdge = 'F'; }

void TMain::WaveBtnClick(QObject *)
{
    commitTypedValue(SpinEditFreq);
    commitTypedValue(SpinEditDuty);
    TimeBaseCode = checkedTimeBaseCode();
    GenFrequency = SpinEditFreq->value();
    GenDuty = static_cast<std::uint8_t>(SpinEditDuty->value());
    // Held, the command leaves at once, or once the command spacing allows.
    if (ToggleBox->isChecked() && hasLine()) {
        if (m_pacer.mayLeave(commandNow(), Timer1->interval())) {
            SendSettings();
        } else {
            m_heldCommandDue = true;
            readLiveWithin(0);
        }
    } else {
        markSettingsDirty();
    }
    if (ToggleBox->isChecked() && !hasLine())
        StatusBar1->showMessage(QStringLiteral("Not sent: no instrument is connected"));
}

void TMain::commitTypedValue(QSpinBox *field)
{
    // The field keeps its value within its range: a number typed beyond it
    // is taken as the nearest bound, and the field shows what is taken
    // before anything reads it. Text that is no number leaves the value.
    bool isNumber = false;
    const qlonglong typed = field->cleanText().trimmed().toLongLong(&isNumber);
    const int value = isNumber
        ? static_cast<int>(std::clamp<qlonglong>(typed, field->minimum(), field->maximum()))
        : field->value();
    // Also rewrites the text when the value stays the same.
    field->setValue(value);
}

void TMain::ReadBtnClick(QObject *)
{
    const QString line = SerialHexData();
    Memo->appendPlainText(line);
}
