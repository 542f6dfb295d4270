// Finding the instrument and keeping track of it: FormCreate's three steps
// (the search with the splash on show, what the search ended in, the start
// values), Device Search, the connection indicator, the serial layer's status
// reports, and the watch for an instrument that went away until its port
// answers again.

#include "ui/panel/MainForm.h"

#include "link/PortList.h"
#include "plot/ChartView.h"
#include "state/ScopeGuard.h"
#include "ui/analysis/AnalysisWindow.h"
#include "ui/common/ErrorReport.h"
#include "ui/panel/SplashForm.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <memory>

// ---- Start-up ----

void TMain::FormCreate(QObject *)
{
    if (m_searchRunning)
        return;
    const SearchReport report = searchWithSplash();
    reportSearch(report);
    applyStartValues();
    applyKeptSettings();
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
        // Watched from now on for a port that appears; those listed now
        // were probed in vain.
        m_instrumentPort = {};
        m_portsWithoutInstrument.clear();
        for (const PortInfo &listed : ports())
            m_portsWithoutInstrument.append(listed.devicePath);
        // The left of the status bar says the same as the right: a port the
        // search left open is no instrument.
        // Bytes without the announcement on the port probed last are said
        // as such: something answered, not the instrument.
        const bool bytesCame = !report.attempts.isEmpty() && report.attempts.last().bytesCame;
        StatusBar1->showMessage(port->isOpen()
                                    ? QStringLiteral("Port ") + port->device() + QStringLiteral(" open: ")
                                        + (bytesCame ? noAnnouncementText()
                                                     : QStringLiteral("no instrument answered"))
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

void TMain::takeStartValues()
{
    GenFrequency = 1000;
    GenDuty = 50;
    TriggerLevel = 110;
    TriggerEdge = 'R';
    // The instrument starts again from these values: the generator's fields
    // and the trigger slider show them, not what was in force before.
    SpinEditFreq->setValue(GenFrequency);
    SpinEditDuty->setValue(GenDuty);
    TrackBar->setValue(TriggerLevel);
}

void TMain::applyStartValues()
{
    Ready = true;
    SampleIndex = 499;
    takeStartValues();
    // The checked time base, so that the axis matches the code the start
    // sends (1 ms/div at start-up, whichever the user chose after it).
    selectTimeBase(checkedTimeBaseRow());
    ToggleBox->setChecked(false);
    ToggleBoxChange(this);
    // The instrument answered, then its line went away before the search
    // ended: said as for an unplug, and watched for.
    if (m_lastOutcome == SearchOutcome::Found && !port->isOpen())
        instrumentWentAway(m_instrumentPort.devicePath);
    // None answered: acquisition is started as ever, but nothing runs
    // until an instrument appears; the toggle says so, and the ports are
    // watched for one.
    if (m_lastOutcome != SearchOutcome::Found) {
        ToggleBox->setText(QStringLiteral("no instrument"));
        m_portWatch->start();
    }
}

// ---- Device Search ----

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

// ---- Connection ----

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
    Chart->setStale(m_lastSweepAt != 0
                        ? QStringLiteral("disconnected — last sweep ")
                              + QDateTime::fromMSecsSinceEpoch(m_lastSweepAt).toString(QStringLiteral("HH:mm:ss"))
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
    if (m_instrumentPort.devicePath.isEmpty()) {
        watchForNewPorts();
        return;
    }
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
                                + (attempt.bytesCame
                                       ? QStringLiteral(" is back: ") + noAnnouncementText()
                                       : QStringLiteral(" is back but no instrument answered"))
                                + QStringLiteral("; waiting for it to come back"));
        return;
    }
    m_portWatch->stop();
    m_lastOutcome = SearchOutcome::Found;
    m_connection.instrumentFound(DeviceModel, m_connectionClock.elapsed());
    Chart->setStale(QString());
    StatusBar1->showMessage(QStringLiteral("Port ") + m_instrumentPort.devicePath
                            + QStringLiteral(" connected: the instrument is back, with the "
                                             "panel's settings"));
    showConnection();
    resumeWithPanelSettings();
}

void TMain::resumeWithPanelSettings()
{
    // Averages and statistics of the sweeps before it went away (or of
    // another instrument) are not carried over.
    if (m_analysis)
        m_analysis->resetForNewInstrument();
    // What the user set stays in force (the generator, the trigger level
    // and edge, the time base and range on show): the next tick sends it to
    // the instrument, which started again from its own reset values.
    Ready = true;
    SampleIndex = 499;
    selectTimeBase(checkedTimeBaseRow());
    ToggleBox->setChecked(false);
    ToggleBoxChange(this);
    if (!port->isOpen())
        instrumentWentAway(m_instrumentPort.devicePath);
}

void TMain::watchForNewPorts()
{
    // Not inside a tick, a search or an error box; the next look will do.
    if (m_searchRunning || m_tickGate.running() || ErrorReport::isOpen())
        return;
    const QList<PortInfo> listed = ports();
    // A port no longer listed is forgotten: listed again, it is probed again.
    QStringList known;
    const PortInfo *fresh = nullptr;
    for (const PortInfo &entry : listed) {
        if (m_portsWithoutInstrument.contains(entry.devicePath))
            known.append(entry.devicePath);
        else if (!fresh)
            fresh = &entry;
    }
    m_portsWithoutInstrument = known;
    if (!fresh)
        return;
    m_portsWithoutInstrument.append(fresh->devicePath);
    m_connection.searchStarted();
    showConnection();
    PortAttempt attempt;
    {
        const ScopeGuard searching(m_searchRunning);
        // A silent port the search left open is let go: the probe opens
        // the new one.
        port->closePort();
        attempt = probePort(*this, *port, *waits, *this, *fresh);
    }
    if (attempt.result != PortAttempt::Result::Answered || !port->isOpen()) {
        m_connection.noInstrumentFound();
        showConnection();
        StatusBar1->showMessage(QStringLiteral("Port ") + fresh->devicePath + QStringLiteral(": ")
                                + (attempt.bytesCame ? noAnnouncementText()
                                                     : QStringLiteral("no instrument answered")));
        ToggleBox->setText(QStringLiteral("no instrument"));
        return;
    }
    m_portWatch->stop();
    m_instrumentPort = *fresh;
    m_lastOutcome = SearchOutcome::Found;
    m_connection.instrumentFound(DeviceModel, m_connectionClock.elapsed());
    Chart->setStale(QString());
    StatusBar1->showMessage(QStringLiteral("Port ") + fresh->devicePath
                            + QStringLiteral(" connected: an instrument appeared"));
    showConnection();
    resumeWithPanelSettings();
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

// ---- SearchPanel ----

QList<PortInfo> TMain::ports() { return listPorts(); }
void TMain::memoAppend(const QString &line) { Memo->appendPlainText(line); }

void TMain::showDutyControls()
{
    SpinEditDuty->show();
    LabelDuty->show();
}
