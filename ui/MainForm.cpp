#include "ui/MainForm.h"

#include "control/DecoderChoice.h"
#include "control/RunStop.h"
#include "control/SettingsCommand.h"
#include "display/ChartLayer.h"
#include "display/TimeBaseTable.h"
#include "display/VoltageRange.h"
#include "link/HexText.h"
#include "link/PortList.h"
#include "link/SerialPort.h"
#include "ui/AnalysisWindow.h"
#include "ui/ChartExport.h"
#include "ui/ErrorReport.h"
#include "ui/SplashForm.h"
#include "ui/WindowPlace.h"
#include "state/ScopeGuard.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFont>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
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

namespace {

// A radio group lays its buttons out in its inner area, below its title and
// inside its border; the buttons' places are relative to that area.
QWidget *innerArea(QGroupBox *group, int width, int height)
{
    auto *inner = new QWidget(group);
    const int border = (group->width() - width) / 2;
    inner->setGeometry(border, group->height() - height - border, width, height);
    return inner;
}

// A radio group at its place, and the inner area its buttons sit in.
QWidget *radioGroup(QWidget *parent, QGroupBox *&group, const char *name, const QString &title,
                    const QRect &geometry, int innerWidth, int innerHeight)
{
    group = new QGroupBox(title, parent);
    group->setObjectName(QString::fromLatin1(name));
    group->setGeometry(geometry);
    return innerArea(group, innerWidth, innerHeight);
}

QRadioButton *radio(QWidget *inner, const char *name, const QString &caption, int x, int y, int w,
                    int h)
{
    auto *button = new QRadioButton(caption, inner);
    button->setObjectName(QString::fromLatin1(name));
    // The narrow buttons ("10V" in 40 pixels) need the indicator close to
    // the caption to show it whole.
    button->setStyleSheet(QStringLiteral("QRadioButton { spacing: 2px; }"));
    button->setGeometry(x, y, w, h);
    return button;
}

QSpinBox *spinField(QWidget *parent, const char *name, const QRect &geometry, int min, int max,
                    int value)
{
    auto *field = new QSpinBox(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setGeometry(geometry);
    field->setRange(min, max);
    field->setValue(value);
    // Leaving the field with a number beyond its range takes the nearest
    // bound, not the value it held before.
    field->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    return field;
}

QLabel *label(QWidget *parent, const char *name, const QString &caption, int x, int y)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->move(x, y);
    l->adjustSize();
    return l;
}


} // namespace

TMain::TMain(QWidget *parent)
    : QWidget(parent)
{
    Main = this;
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(QStringLiteral("Oscilloscope Ver.1.4"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                   | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(800, 500);
    // Until the window manager has framed the window its frame is unknown:
    // a title bar and thin borders are allowed for.
    const QScreen *where = QGuiApplication::screenAt(kFixedPlace);
    if (!where)
        where = QGuiApplication::primaryScreen();
    move(where ? panelPlace(where->availableGeometry(), size(), kFrameAllowance, kFixedPlace)
               : kFixedPlace);
    buildControls();
    bindHandlers();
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

void TMain::buildControls()
{
    Chart = new ChartView(this);
    Chart->setObjectName(QStringLiteral("Chart"));
    Chart->setGeometry(32, 32, 720, 300);
    ChartLineSeries1 = &Chart->waveform();
    ChartLineSeries2 = &Chart->triggerLine();
    ChartLineSeries3 = &Chart->marker();

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setGeometry(32, 488, 432, 159);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    QWidget *voltage = radioGroup(this, RadioGroupVoltage, "RadioGroupVoltage",
                                  QStringLiteral("電圧"), {32, 352, 56, 104}, 52, 84);
    RadioButton5V = radio(voltage, "RadioButton5V", QStringLiteral("5V"), 6, 0, 40, 42);
    RadioButton10V = radio(voltage, "RadioButton10V", QStringLiteral("10V"), 6, 42, 40, 42);
    RadioButton10V->setChecked(true);

    QWidget *time = radioGroup(this, RadioGroupTime, "RadioGroupTime", QStringLiteral("時間"),
                               {104, 352, 280, 104}, 276, 84);
    RadioButton100us = radio(time, "RadioButton100us", QStringLiteral("100μs/div"), 6, 0, 88, 28);
    RadioButton200us = radio(time, "RadioButton200us", QStringLiteral("200μs/div"), 94, 0, 88, 28);
    RadioButton500us = radio(time, "RadioButton500us", QStringLiteral("500μs/div"), 182, 0, 88, 28);
    RadioButton1ms = radio(time, "RadioButton1ms", QStringLiteral("1ms/div"), 6, 28, 88, 28);
    RadioButton2ms = radio(time, "RadioButton2ms", QStringLiteral("2ms/div"), 94, 28, 88, 28);
    RadioButton5ms = radio(time, "RadioButton5ms", QStringLiteral("5ms/div"), 182, 28, 88, 28);
    RadioButton10ms = radio(time, "RadioButton10ms", QStringLiteral("10ms/div"), 6, 56, 88, 28);
    RadioButton1ms->setChecked(true);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setGeometry(0, 476, 800, 24);
    StatusBar1->setSizeGripEnabled(false);
    // Opaque, as it lies over the memo's top rows.
    StatusBar1->setAutoFillBackground(true);
    // What the panel is connected to, at the bar's right end; the bar's own
    // messages keep the rest.
    ConnectionIndicator = new QLabel(StatusBar1);
    ConnectionIndicator->setObjectName(QStringLiteral("ConnectionIndicator"));
    StatusBar1->addPermanentWidget(ConnectionIndicator);

    BtnDeviceSearch = new QPushButton(QStringLiteral("Device Search"), this);
    BtnDeviceSearch->setObjectName(QStringLiteral("BtnDeviceSearch"));
    BtnDeviceSearch->setGeometry(400, 426, 109, 30);

    LabelVoltage = label(this, "LabelVoltage", QStringLiteral("電圧(V)"), 24, 16);
    LabelTime = label(this, "LabelTime", kCaptionMilli, 720, 328);
    LabelWave = label(this, "LabelWave", QStringLiteral("Wave Generator"), 400, 352);

    SpinEditFreq = spinField(this, "SpinEditFreq", {400, 397, 72, 23}, 31, 200000, 1000);

    LabelWave1 = label(this, "LabelWave1", QStringLiteral("Hz"), 475, 405);

    TrackBar = new QSlider(Qt::Vertical, this);
    TrackBar->setObjectName(QStringLiteral("TrackBar"));
    TrackBar->setGeometry(752, 0, 40, 320);
    TrackBar->setRange(0, 110);
    TrackBar->setValue(110);
    TrackBar->setTickPosition(QSlider::TicksLeft);
    TrackBar->setTickInterval(10);

    ToggleBox = new QPushButton(QStringLiteral("running"), this);
    ToggleBox->setObjectName(QStringLiteral("ToggleBox"));
    ToggleBox->setGeometry(568, 352, 129, 104);
    ToggleBox->setCheckable(true);
    QFont toggleFont = ToggleBox->font();
    toggleFont.setPixelSize(19);
    ToggleBox->setFont(toggleFont);

    LabelTrigger = label(this, "LabelTrigger", QStringLiteral("トリガー"), 718, 0);

    QWidget *trigger = radioGroup(this, RadioGroupTrigger, "RadioGroupTrigger",
                                  QStringLiteral("トリガー"), {712, 352, 72, 104}, 68, 84);
    RadioButtonRising = radio(trigger, "RadioButtonRising", QStringLiteral("rising"), 6, 0, 56, 42);
    RadioButtonFalling = radio(trigger, "RadioButtonFalling", QStringLiteral("falling"), 6, 42, 56, 42);
    RadioButtonRising->setChecked(true);

    SpinEditDuty = spinField(this, "SpinEditDuty", {504, 397, 48, 23}, 0, 100, 50);
    SpinEditDuty->hide();

    LabelFreq = label(this, "LabelFreq", QStringLiteral("frequency"), 400, 380);
    LabelDuty = label(this, "LabelDuty", QStringLiteral("duty"), 504, 380);
    LabelDuty->hide();

    WaveBtn = new QPushButton(QStringLiteral("確定"), this);
    WaveBtn->setObjectName(QStringLiteral("WaveBtn"));
    WaveBtn->setGeometry(504, 352, 48, 25);

    ReadBtn = new QPushButton(QStringLiteral("Read"), this);
    ReadBtn->setObjectName(QStringLiteral("ReadBtn"));
    ReadBtn->setGeometry(496, 496, 75, 25);

    Serial = new SerialPort(this);
    Serial->setObjectName(QStringLiteral("Serial"));
    port = Serial;

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(200);

    m_connectionRefresh = new QTimer(this);
    m_connectionRefresh->setInterval(ConnectionState::kWindowMs / 2);
    m_connectionClock.start();
}

template <class F>
void TMain::run(F &&f)
{
    ErrorReport::guarded(std::forward<F>(f), this);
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
    SpinEditFreq->installEventFilter(this);
    SpinEditDuty->installEventFilter(this);
    bindExportMenu();
    bindShortcuts();
    connect(Serial, &SerialPort::status, this, [this](SerialReason reason, const QString &value) {
        SerialStatus(Serial, reason, value);
    });
    connect(m_connectionRefresh, &QTimer::timeout, this, &TMain::showConnection);
    // The tick reports its own errors (once while they repeat).
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(Timer1); });
}

void TMain::bindExportMenu()
{
    // A context menu on the chart; its shortcuts work anywhere in the window.
    Chart->setContextMenuPolicy(Qt::ActionsContextMenu);
    const auto add = [this](const QString &text, const QKeySequence &keys, auto handler) {
        auto *action = new QAction(text, Chart);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setShortcutVisibleInContextMenu(true);
        connect(action, &QAction::triggered, this, [this, handler] { run([&] { (this->*handler)(); }); });
        Chart->addAction(action);
        return action;
    };
    add(QStringLiteral("Save sweep as CSV…"), QKeySequence(Qt::CTRL | Qt::Key_S), &TMain::saveSweepAs);
    add(QStringLiteral("Save chart as PNG…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
        &TMain::saveImageAs);
    add(QStringLiteral("Copy chart image"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
        &TMain::copyChartImage);
    add(QStringLiteral("Analysis…"), QKeySequence(Qt::CTRL | Qt::Key_A), &TMain::openAnalysis);
}

void TMain::openAnalysis()
{
    if (!m_analysis)
        m_analysis = new AnalysisWindow(*Chart, this);
    m_analysis->present();
}

QString TMain::askSavePath(const QString &title, const QString &fileName, const QString &filter)
{
    if (chooseSavePath)
        return chooseSavePath(fileName);
    // Qt's own dialog: nothing about the places chosen outlives the run.
    return QFileDialog::getSaveFileName(this, title, QDir::home().filePath(fileName), filter, nullptr,
                                        QFileDialog::DontUseNativeDialog);
}

void TMain::saveSweepAs()
{
    const QString path = askSavePath(QStringLiteral("Save sweep as CSV"), QStringLiteral("sweep.csv"),
                                     QStringLiteral("CSV files (*.csv)"));
    if (!path.isEmpty())
        ChartExport::saveSweepCsv(*Chart, path);
}

void TMain::saveImageAs()
{
    const QString path = askSavePath(QStringLiteral("Save chart as PNG"), QStringLiteral("sweep.png"),
                                     QStringLiteral("PNG images (*.png)"));
    if (!path.isEmpty())
        ChartExport::saveImagePng(*Chart, path);
}

void TMain::copyChartImage()
{
    ChartExport::copyImage(*Chart);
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

// ---- Start-up and shutdown ----

void TMain::FormCreate(QObject *)
{
    if (m_searchRunning)
        return;
    Ready = false;
    // A port directory that cannot serve is said at once, instead of a
    // search over nothing or over the machine's ports.
    if (const QString problem = portDirectoryProblem(); !problem.isEmpty())
        throw SerialError(problem.toStdString());
    m_connection.searchStarted();
    showConnection();
    SearchReport report;
    {
        const ScopeGuard searching(m_searchRunning);
        // The splash goes whatever ends the search, an error included: a
        // frameless window kept on top must not stay behind.
        const std::unique_ptr<TSplash> splash(new TSplash(this));
        splash->show();
        splash->raise();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        splash->repaint();
        report = runDeviceSearch(*this, *port, *waits, *this);
    }
    m_lastOutcome = report.outcome;
    if (m_lastOutcome == SearchOutcome::Found)
        m_connection.instrumentFound(DeviceModel, m_connectionClock.elapsed());
    else
        m_connection.noInstrumentFound();
    showConnection();
    if (m_lastOutcome == SearchOutcome::OutOfTries) {
        QStringList lines = attemptLines(report.attempts);
        if (lines.isEmpty())
            lines.append(noPortsText());
        lines.prepend(QStringLiteral("Time out"));
        const QString text = lines.join(QLatin1Char('\n'));
        if (showTimeOut) {
            showTimeOut(text);
        } else {
            QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text,
                            QMessageBox::Ok, this);
            box.exec();
        }
    }
    // With no instrument found, a port that could not be opened ends the
    // start-up as the serial layer's error: its message and reason are
    // shown, Ready stays false and acquisition does not start.
    if (m_lastOutcome != SearchOutcome::Found) {
        if (const PortAttempt *refusal = report.firstOpenFailure())
            throw SerialError(refusal->message.toStdString(), refusal->reason);
    }
    Ready = true;
    SampleIndex = 499;
    GenFrequency = 1000;
    GenDuty = 50;
    TriggerLevel = 110;
    TriggerEdge = 'R';
    // The checked time base, so that the axis matches the code the start
    // sends (1 ms/div at start-up, whichever the user chose after it).
    selectTimeBase(checkedTimeBaseRow());
    ToggleBox->setChecked(false);
    ToggleBoxChange(this);
}

void TMain::FormDestroy(QObject *)
{
    SettingsDirty = true;
    TimeBaseCode = '0';
    GenFrequency = 1000;
    TriggerLevel = 110;
    // At shutdown a failing send is reported even if the running tick had
    // reported the same error before.
    m_tickError.clear();
    Timer1Timer(this);
}

// ---- Acquisition tick ----

void TMain::Timer1Timer(QObject *)
{
    // Pending events run inside the decoders and the search, and timers keep
    // firing inside a modal error box: a tick that finds either under way
    // does nothing.
    if (m_tickRunning || m_searchRunning || ErrorReport::isOpen())
        return;
    if (!Ready)
        return;
    QString error;
    {
        const ScopeGuard ticking(m_tickRunning);
        try {
            if (SettingsDirty) {
                SendSettings();
                ChartLineSeries1->Clear();
                SampleIndex = 499;
                SettingsDirty = false;
            } else {
                const DecoderChoice choice =
                    chooseDecoder(Chart->timeAxisMax(), LabelTime->text(), DeviceModel);
                if (choice.multi)
                    SerialRxData1(choice.n);
                else
                    SerialRxData();
                // The indicator's frames a second: the frames this tick drew.
                const std::uint64_t shown = m_decoder.counters().framesShown;
                for (std::uint64_t f = m_framesCounted; f < shown; ++f)
                    m_connection.frameShown(m_connectionClock.elapsed());
                m_framesCounted = shown;
            }
            m_tickError.clear();
        } catch (const SerialError &e) {
            error = ErrorReport::fullMessage(e);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
    }
    // A failure that repeats tick after tick (a closed port while Ready) is
    // shown once; the tick keeps trying, and a new failure is shown again.
    if (!error.isEmpty() && error != m_tickError) {
        m_tickError = error;
        ErrorReport::show(error, this);
    }
}

void TMain::SendSettings()
{
    sendSettings(*this, *port, *waits);
    acquire::forgetStream(*this);
    Chart->setGeneratorFrequency(GenFrequency);
}

QString TMain::SerialHexData()
{
    return hexText(port->readReceived());
}

void TMain::SerialRxData()
{
    m_decoder.singleSweep(*this, *this);
}

void TMain::SerialRxData1(int n)
{
    m_decoder.multiSweep(*this, *this, n);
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
    TimeBaseCode = r.code;
    Chart->setVoltAxisMax(10);
    VoltRange = 10;
    Chart->setTimeAxisMax(r.axisMax);
    TimeScale = r.timeScale;
    Timer1->setInterval(r.timerMs);
    LabelTime->setText(r.caption);
    Chart->setTimeUnitMicro(r.caption == kCaptionMicro);
    // 500 samples span TimeScale, in microseconds or milliseconds.
    const double sweepSeconds = r.timeScale * (r.caption == kCaptionMicro ? 1e-6 : 1e-3);
    Chart->setSampleRate(sweepSeconds > 0 ? std::optional<double>(500.0 / sweepSeconds)
                                          : std::nullopt);
    LabelTime->adjustSize();
    redrawTriggerLine();
    if (!ToggleBox->isChecked())
        SettingsDirty = true;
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
            SettingsDirty = true;
    }
}

// ---- Run/stop, edge, generator ----

void TMain::ToggleBoxChange(QObject *)
{
    if (ToggleBox->isChecked()) {
        ToggleBox->setText(QStringLiteral("stopped"));
        AcqMode = 'X';
        return;
    }
    ChartLineSeries3->Clear();
    Chart->resumeDrawing();
    ToggleBox->setText(QStringLiteral("running"));
    AcqMode = acqModeOnStart(TriggerLevel, VoltRange);
    TimeBaseCode = checkedTimeBaseCode();
    SettingsDirty = true;
    if (!Timer1->isActive())
        Timer1->start();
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
    if (ToggleBox->isChecked())
        SendSettings();
    else
        SettingsDirty = true;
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

// ---- Connection ----

void TMain::BtnDeviceSearchClick(QObject *Sender)
{
    // A press while a search runs (its polls let clicks through) is ignored.
    if (m_searchRunning)
        return;
    // A press that arrives while a tick lets events run in the middle of a
    // sweep starts the search once that tick is over, not inside it.
    if (m_tickRunning) {
        QTimer::singleShot(0, this, [this, Sender] { run([&] { BtnDeviceSearchClick(Sender); }); });
        return;
    }
    FormCreate(Sender);
}

void TMain::ReadBtnClick(QObject *)
{
    const QString line = SerialHexData();
    Memo->appendPlainText(line);
}

void TMain::showConnection()
{
    ConnectionIndicator->setText(m_connection.text(m_connectionClock.elapsed()));
    // The frames a second need refreshing only while connected.
    if (m_connection.link() == ConnectionState::Link::Connected)
        m_connectionRefresh->start();
    else
        m_connectionRefresh->stop();
}

void TMain::SerialStatus(QObject *, unsigned char Reason, const QString &Value)
{
    switch (Reason) {
    case HR_SerialClose:
        StatusBar1->showMessage(QStringLiteral("Port ") + Value + QStringLiteral(" closed"));
        Ready = false;
        if (!m_searchRunning) {
            m_connection.portClosed();
            showConnection();
        }
        break;
    case HR_Connect:
        StatusBar1->showMessage(QStringLiteral("Port ") + Value + QStringLiteral(" connected"));
        break;
    case HR_Wait:
        StatusBar1->showMessage(QStringLiteral("Wait : ") + Value);
        break;
    default:
        break;
    }
}

// ---- DecoderHost ----

std::vector<std::uint8_t> TMain::readReceived()
{
    const QByteArray bytes = port->readReceived();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

void TMain::waveClear()
{
    ChartLineSeries1->Clear();
    // In normal trigger mode a marker belongs to the sweep it was found in.
    if (KeepRunning)
        ChartLineSeries3->Clear();
}
void TMain::waveAppend(double x, double y) { ChartLineSeries1->Add(x, y); }
int TMain::waveCount() const { return ChartLineSeries1->Count(); }
void TMain::markerAppend(double x, double y) { ChartLineSeries3->Add(x, y); }
void TMain::suspendDrawing() { Chart->suspendDrawing(); }
void TMain::resumeDrawing() { Chart->resumeDrawing(); }
void TMain::processEvents() { waits->processEvents(); }
void TMain::setToggleChecked(bool checked) { ToggleBox->setChecked(checked); }

void TMain::setTimerEnabled(bool enabled)
{
    if (!enabled)
        Timer1->stop();
    else if (!Timer1->isActive())
        Timer1->start();
}

// ---- SearchPanel ----

QList<PortInfo> TMain::ports() { return listPorts(); }
void TMain::memoAppend(const QString &line) { Memo->appendPlainText(line); }

void TMain::showDutyControls()
{
    SpinEditDuty->show();
    LabelDuty->show();
}
