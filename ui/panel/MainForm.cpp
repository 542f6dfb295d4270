#include "ui/panel/MainForm.h"

#include "control/DecoderChoice.h"
#include "control/RunStop.h"
#include "control/SettingsCommand.h"
#include "plot/ChartView.h"
#include "rules/TimeBaseTable.h"
#include "rules/LevelText.h"
#include "rules/VoltageRange.h"
#include "link/HexText.h"
#include "link/PortList.h"
#include "link/SerialPort.h"
#include "state/ScopeGuard.h"
#include "ui/analysis/AnalysisWindow.h"
#include "ui/panel/ChartExport.h"
#include "ui/common/ErrorReport.h"
#include "ui/panel/SplashForm.h"
#include "services/WindowPlace.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>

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

void TMain::printDecoderCounters() const
{
    std::fprintf(stderr, "decoder counters: %s\n",
                 acquire::countersText(m_decoder.counters()).c_str());
    std::fflush(stderr);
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
    connect(Chart, &ChartView::levelDragged, this,
            [this](double volts) { run([&] { levelLineDragged(volts); }); });
    connect(Chart, &ChartView::levelDropped, this,
            [this](double volts) { run([&] { levelLineDropped(volts); }); });
    SpinEditFreq->installEventFilter(this);
    SpinEditDuty->installEventFilter(this);
    bindExportMenu();
    bindShortcuts();
    bindNormalTrigger();
    connect(Serial, &SerialPort::status, this, [this](SerialReason reason, const QString &value) {
        SerialStatus(Serial, reason, value);
    });
    connect(m_connectionRefresh, &QTimer::timeout, this, &TMain::showConnection);
    connect(Chart, &ChartView::readoutChanged, this, [this] {
        MeasurementReadout->setVisible(Chart->readoutOutside());
        MeasurementReadout->setText(
            Chart->shownMeasurementText().split(QLatin1Char('\n')).join(QStringLiteral("   ")));
    });
    // Never a busy loop while the instrument is away: its port is looked
    // for once a second.
    m_portWatch = new QTimer(this);
    m_portWatch->setObjectName(QStringLiteral("PortWatch"));
    m_portWatch->setInterval(kPortWatchMs);
    connect(m_portWatch, &QTimer::timeout, this, [this] { run([this] { watchGonePort(); }); });
    // For the figures of a run (bench/figures.sh): the decoders' counters on
    // standard error once a second.
    if (qEnvironmentVariableIsSet("SCOPELET_DECODER_COUNTERS")) {
        auto *counters = new QTimer(this);
        connect(counters, &QTimer::timeout, this, &TMain::printDecoderCounters);
        counters->start(1000);
    }
    // The tick reports its own errors (once while they repeat).
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(Timer1); });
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
    const SearchReport report = searchWithSplash();
    reportSearch(report);
    applyStartValues();
}

SearchReport TMain::searchWithSplash()
{
    Ready = false;
    // A port directory that cannot serve is said at once, instead of a
    // search over nothing or over the machine's ports.
    if (const QString problem = portDirectoryProblem(); !problem.isEmpty())
        throw SerialError(problem.toStdString());
    // A search of every port replaces the watch for one that went away.
    m_portWatch->stop();
    m_connection.searchStarted();
    showConnection();
    const ScopeGuard searching(m_searchRunning);
    // The splash goes whatever ends the search, an error included: a
    // frameless window kept on top must not stay behind.
    const std::unique_ptr<TSplash> splash(new TSplash(this));
    // A skip ends the search at its next pass.
    connect(splash.get(), &TSplash::skipRequested, this, [this] { Searching = false; });
    splash->show();
    splash->raise();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    splash->repaint();
    return runDeviceSearch(*this, *port, *waits, *this);
}

void TMain::reportSearch(const SearchReport &report)
{
    m_lastOutcome = report.outcome;
    // A new instrument (or none) starts the analysis window's averages and
    // statistics afresh.
    if (m_analysis)
        m_analysis->resetForNewInstrument();
    if (m_lastOutcome == SearchOutcome::Found) {
        m_instrumentPort = {report.attempts.last().name, QString(), report.attempts.last().path};
        m_connection.instrumentFound(DeviceModel, m_connectionClock.elapsed());
        Chart->setStale(QString());
    } else {
        m_connection.noInstrumentFound();
        // The left of the status bar says the same as the right: a port the
        // search left open is no instrument.
        StatusBar1->showMessage(port->isOpen() ? QStringLiteral("Port ") + port->device()
                                        + QStringLiteral(" open: no instrument answered")
                                               : QStringLiteral("No instrument found"));
    }
    showConnection();
    if (m_lastOutcome == SearchOutcome::OutOfTries)
        showTimeOutBox(report);
    // With no instrument found, a port that could not be opened ends the
    // start-up as the serial layer's error: its message and reason are
    // shown, Ready stays false and acquisition does not start.
    if (m_lastOutcome != SearchOutcome::Found) {
        if (const PortAttempt *refusal = report.firstOpenFailure())
            throw SerialError(refusal->message.toStdString(), refusal->reason);
    }
}

void TMain::showTimeOutBox(const SearchReport &report)
{
    QStringList lines = attemptLines(report.attempts);
    if (lines.isEmpty())
        lines.append(noPortsText());
    lines.prepend(QStringLiteral("Time out"));
    const QString text = lines.join(QLatin1Char('\n'));
    if (showTimeOut) {
        showTimeOut(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, this);
    box.exec();
}

void TMain::applyStartValues()
{
    Ready = true;
    SampleIndex = 499;
    GenFrequency = 1000;
    GenDuty = 50;
    TriggerLevel = 110;
    TriggerEdge = 'R';
    // The checked time base, so that the axis matches the code the start
    // sends (1 ms/div at start-up, whichever the user chose after it).
    selectTimeBase(checkedTimeBaseRow());
    // The instrument starts again from these values: the generator's fields
    // and the trigger slider show them, not what was in force before.
    SpinEditFreq->setValue(GenFrequency);
    SpinEditDuty->setValue(GenDuty);
    TrackBar->setValue(TriggerLevel);
    ToggleBox->setChecked(false);
    ToggleBoxChange(this);
    // The instrument answered, then its line went away before the search
    // ended: said as for an unplug, and watched for.
    if (m_lastOutcome == SearchOutcome::Found && !port->isOpen())
        instrumentWentAway(m_instrumentPort.devicePath);
}

void TMain::FormDestroy(QObject *)
{
    SettingsDirty = true;
    TimeBaseCode = '0';
    GenFrequency = 1000;
    TriggerLevel = 110;
    // At shutdown a failing send is reported even if the running tick had
    // reported the same error before.
    m_tickGate.forgetError();
    Timer1Timer(this);
}

// ---- Acquisition tick ----

void TMain::Timer1Timer(QObject *)
{
    if (!m_tickGate.mayRun(m_searchRunning, ErrorReport::isOpen()) || !Ready || !hasLine())
        return;
    const QString error = m_tickGate.run([this] {
        if (SettingsDirty) {
            SendSettings();
            ChartLineSeries1->Clear();
            SampleIndex = 499;
            SettingsDirty = false;
            return;
        }
        const DecoderChoice choice =
            chooseDecoder(Chart->timeAxisMax(), LabelTime->text(), DeviceModel);
        if (choice.multi)
            SerialRxData1(choice.n);
        else
            SerialRxData();
        // The indicator's frames a second: the frames this tick drew, none
        // included.
        const std::uint64_t shown = m_decoder.counters().framesShown;
        m_connection.framesShown(static_cast<int>(shown - m_framesCounted),
                                 m_connectionClock.elapsed());
        m_framesCounted = shown;
    });
    if (!error.isEmpty())
        ErrorReport::show(error, this);
}

void TMain::SendSettings()
{
    sendSettings(*this, *port, *waits);
    acquire::forgetStream(*this);
    m_sweeps.setSettingsInForce(settingsToSend());
    // Normal trigger mode waits for a sweep of the new settings.
    m_normal = NormalTrigger{{}, std::nullopt, false, 0, false, m_normal.pretrigger};
    if (KeepRunning)
        ChartLineSeries3->Clear();
    m_boxGenerator = GenFrequency;
    Chart->setGeneratorFrequency(m_boxGenerator);
}

QString TMain::SerialHexData() { return hexText(port->readReceived()); }

void TMain::SerialRxData() { m_decoder.singleSweep(*this, *this); }

void TMain::SerialRxData1(int n) { m_decoder.multiSweep(*this, *this, n); }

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
    // The range stays the one its checked button chose: the axis, the
    // trigger line and the level taken from the slider agree with it.
    VoltRange = RadioButton5V->isChecked() ? 5 : 10;
    Chart->setVoltIntervals(VoltRange);
    Chart->setVoltAxisMax(VoltRange);
    Chart->setTimeAxisMax(r.axisMax);
    TimeScale = r.timeScale;
    Timer1->setInterval(r.timerMs);
    LabelTime->setText(r.caption);
    const sweeps::TimeUnit before = chartUnit();
    Chart->setTimeUnitMicro(r.caption == kCaptionMicro);
    keepTimesOnShow(before, chartUnit());
    // The box tells the sampling of the sweep on show: a held sweep keeps
    // its own; otherwise the time base's, which the next sweep brings.
    if (!ToggleBox->isChecked() || !m_sweeps.last()) {
        m_boxRate = sweeps::CaptureSettings{.timeScale = r.timeScale, .unit = chartUnit()}
                        .sampleRateHz();
        Chart->setSampleRate(m_boxRate);
    }
    noteHeldSweep();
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
    showLevel();
}

void TMain::showLevel() { LabelLevel->setText(levelText(TriggerLevel, VoltRange)); }

void TMain::levelLineDragged(double volts)
{
    TrackBar->setValue(positionForVolts(volts, VoltRange));
    // Where the line would go; the level in force changes at the drop.
    const double shown = levelFromPosition(TrackBar->value(), VoltRange) / 10.0;
    ChartLineSeries2->Clear();
    ChartLineSeries2->Add(0, shown);
    ChartLineSeries2->Add(Chart->timeAxisMax(), shown);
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
            SettingsDirty = true;
    }
    showLevel();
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
    Chart->setNote(QString());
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
    if (ToggleBox->isChecked() && hasLine())
        SendSettings();
    else
        SettingsDirty = true;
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

// ---- Connection ----

void TMain::BtnDeviceSearchClick(QObject *Sender)
{
    // A press while a search runs (its polls let clicks through) is ignored.
    if (m_searchRunning)
        return;
    // A press that arrives while a tick lets events run in the middle of a
    // sweep starts the search once that tick is over, not inside it.
    if (m_tickGate.running()) {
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

bool TMain::hasLine() const
{
    return port->isOpen() || m_connection.link() == ConnectionState::Link::Connected
        || m_connection.link() == ConnectionState::Link::Unknown;
}

bool TMain::watchingForInstrument() const { return m_portWatch->isActive(); }

void TMain::instrumentWentAway(const QString &path)
{
    const bool hadInstrument = m_connection.link() == ConnectionState::Link::Connected;
    m_connection.portClosed();
    showConnection();
    if (!hadInstrument)
        return;
    m_sweeps.setLive(false);
    Chart->setStale(m_lastSweepAt.isValid() ? QStringLiteral("disconnected — last sweep ")
                            + m_lastSweepAt.toString(QStringLiteral("HH:mm:ss"))
                                            : QStringLiteral("disconnected"));
    // Nothing runs without the instrument: the toggle says so.
    ToggleBox->setChecked(true);
    StatusBar1->showMessage(QStringLiteral("Port ") + path
                            + QStringLiteral(" closed: the instrument went away; waiting for it "
                                             "to come back"));
    m_gonePortMissing = false;
    m_gonePortSearched = false;
    m_portWatch->start();
}

void TMain::watchGonePort()
{
    const QList<PortInfo> listed = ports();
    const bool present = std::any_of(listed.begin(), listed.end(), [this](const PortInfo &p) {
        return p.devicePath == m_instrumentPort.devicePath;
    });
    if (!present) {
        m_gonePortMissing = true;
        return;
    }
    // A port searched in vain is searched again only once it has been
    // unplugged and plugged in again.
    if (m_gonePortSearched && !m_gonePortMissing)
        return;
    // Not inside a tick, a search or an error box; the next look will do.
    if (m_searchRunning || m_tickGate.running() || ErrorReport::isOpen())
        return;
    searchGonePort();
}

void TMain::searchGonePort()
{
    m_gonePortSearched = true;
    m_gonePortMissing = false;
    m_connection.searchStarted();
    showConnection();
    PortAttempt attempt;
    {
        const ScopeGuard searching(m_searchRunning);
        attempt = probePort(*this, *port, *waits, *this, m_instrumentPort);
    }
    if (attempt.result != PortAttempt::Result::Answered || !port->isOpen()) {
        m_connection.stillAway();
        showConnection();
        StatusBar1->showMessage(QStringLiteral("Port ") + m_instrumentPort.devicePath
                                + QStringLiteral(" is back but no instrument answered; "
                                                 "waiting for it to come back"));
        return;
    }
    m_portWatch->stop();
    m_lastOutcome = SearchOutcome::Found;
    m_connection.instrumentFound(DeviceModel, m_connectionClock.elapsed());
    Chart->setStale(QString());
    StatusBar1->showMessage(QStringLiteral("Port ") + m_instrumentPort.devicePath
                            + QStringLiteral(" connected: the instrument is back"));
    showConnection();
    applyStartValues();
}

void TMain::SerialStatus(QObject *, unsigned char Reason, const QString &Value)
{
    switch (Reason) {
    case HR_SerialClose:
        StatusBar1->showMessage(QStringLiteral("Port ") + Value + QStringLiteral(" closed"));
        Ready = false;
        m_sweeps.setLive(false);
        if (!m_searchRunning)
            instrumentWentAway(Value);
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

// In normal trigger mode the decoders' waveform goes to a list of its own;
// what the chart shows is chosen when drawing resumes (NormalTrigger.cpp).
void TMain::waveClear()
{
    if (KeepRunning)
        m_normal.raw.clear();
    else
        ChartLineSeries1->Clear();
}

void TMain::waveAppend(double x, double y)
{
    if (KeepRunning)
        m_normal.raw.append(QPointF(x, y));
    else
        ChartLineSeries1->Add(x, y);
}

int TMain::waveCount() const
{
    return KeepRunning ? static_cast<int>(m_normal.raw.size()) : ChartLineSeries1->Count();
}

void TMain::markerAppend(double x, double y)
{
    // In normal trigger mode the marker is drawn with its aligned sweep.
    if (!KeepRunning)
        ChartLineSeries3->Add(x, y);
}

void TMain::suspendDrawing() { Chart->suspendDrawing(); }

void TMain::resumeDrawing()
{
    if (KeepRunning)
        showNormalTriggerPicture();
    Chart->resumeDrawing();
}
void TMain::processEvents() { waits->processEvents(); }
void TMain::setToggleChecked(bool checked) { ToggleBox->setChecked(checked); }

void TMain::setTimerEnabled(bool enabled)
{
    if (!enabled)
        Timer1->stop();
    else if (!Timer1->isActive())
        Timer1->start();
}

void TMain::frameCaptured(std::span<const std::uint8_t> samples, int triggerIndex)
{
    sweeps::Sweep captured;
    std::copy_n(samples.begin(), std::min<std::size_t>(samples.size(), sweeps::kSamples),
                captured.samples.begin());
    if (triggerIndex >= 0 && triggerIndex < sweeps::kSamples)
        captured.trigger = triggerIndex;
    captured.settings = m_sweeps.settingsInForce();
    m_sweeps.publish(captured);
    showSampling(captured.settings);
    m_normal.frame = captured;
    m_normal.frameShown = false;
    m_lastSweepAt = QTime::currentTime();
}

sweeps::CaptureSettings TMain::settingsToSend() const
{
    sweeps::CaptureSettings s;
    s.timeBase = m_rowInForce.value_or(checkedTimeBaseRow());
    s.timeBaseCode = TimeBaseCode;
    s.deviceModel = DeviceModel;
    s.timeScale = TimeScale;
    s.unit = LabelTime->text() == kCaptionMicro ? sweeps::TimeUnit::Microseconds
                                                : sweeps::TimeUnit::Milliseconds;
    s.axisMax = Chart->timeAxisMax();
    s.voltRange = VoltRange > 0 ? VoltRange : 10;
    s.genFrequency = GenFrequency;
    s.genDuty = GenDuty;
    s.triggerLevel = TriggerLevel;
    s.triggerEdge = TriggerEdge;
    return s;
}

// ---- SearchPanel ----

QList<PortInfo> TMain::ports() { return listPorts(); }
void TMain::memoAppend(const QString &line) { Memo->appendPlainText(line); }

void TMain::showDutyControls()
{
    SpinEditDuty->show();
    LabelDuty->show();
}
