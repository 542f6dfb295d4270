// The panel as the host of a frequency-response run: each point's settings
// go out through the panel's own settings command, the sweeps it captures
// go to the run, and the panel's own settings come back when the run ends.
//
// The run is only ever handed sweeps, times and requests from outside a
// tick: a tick lets pending events run in the middle of its frames, and a
// point's command sent there would cut the frames under way. The sweeps
// captured meanwhile wait in a queue; a start or a stop asked for inside a
// tick waits for its end.

#include "ui/panel/MainForm.h"

#include "control/RunStop.h"
#include "plot/ChartView.h"
#include "response/ResponsePlan.h"
#include "ui/common/ErrorReport.h"

#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

namespace {

// How often a run is given the time when no sweep comes.
constexpr int kRunPollMs = 10;

} // namespace

QString TMain::responseLockText()
{
    return QStringLiteral("A frequency-response run is using the instrument; "
                          "its window's Stop gives the panel back.");
}

double TMain::responseNow() const
{
    if (responseClock)
        return responseClock();
    return m_responseClock.isValid() ? m_responseClock.nsecsElapsed() / 1e9 : 0.0;
}

bool TMain::startResponse(const response::Plan &plan,
                          std::optional<response::Calibration> calibration)
{
    if (m_responseRun.running() || m_responseStart || !Ready || m_searchRunning
        || plan.points.empty())
        return false;
    if (!m_responsePoll) {
        m_responseClock.start();
        m_responsePoll = new QTimer(this);
        m_responsePoll->setInterval(kRunPollMs);
        connect(m_responsePoll, &QTimer::timeout, this, &TMain::pumpResponse);
        connect(&m_sweeps, &sweeps::SweepFeed::captured, this, [this](const sweeps::Sweep &s) {
            if (!m_responseRun.running())
                return;
            m_responseSweeps.push_back(s);
            queueResponsePump();
        });
        connect(&m_sweeps, &sweeps::SweepFeed::liveChanged, this, [this](bool live) {
            if (!live)
                queueResponsePump();
        });
    }
    m_responseStart = ResponseStart{plan, std::move(calibration)};
    m_responsePoll->start();
    queueResponsePump();
    return true;
}

void TMain::stopResponse()
{
    if (!m_responseRun.running() && !m_responseStart)
        return;
    m_responseStopAsked = true;
    queueResponsePump();
}

void TMain::queueResponsePump()
{
    if (m_responsePumpQueued)
        return;
    m_responsePumpQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_responsePumpQueued = false;
        pumpResponse();
    });
}

void TMain::pumpResponse()
{
    // The poll timer comes back for what waits.
    if (m_tickGate.running() || m_searchRunning)
        return;
    const double now = responseNow();
    if (m_responseStart) {
        ResponseStart start = std::move(*m_responseStart);
        m_responseStart.reset();
        if (m_responseStopAsked || !Ready) {
            m_responseStopAsked = false;
            emit responseFinished(Ready ? response::RunEnd::Stopped : response::RunEnd::LineLost);
        } else {
            PanelSettings before;
            before.state = *this;
            before.timerActive = Timer1->isActive();
            before.voltAxisMax = Chart->voltAxisMax();
            before.voltIntervals = Chart->voltIntervals();
            m_panelBeforeRun = before;
            lockForResponse(true);
            m_responseSweeps.clear();
            m_responseRun.start(start.plan, std::move(start.calibration), now);
        }
    }
    if (m_responseRun.running() && !Ready)
        m_responseRun.lineLost(now);
    // Each sweep in turn: a point recorded by one applies the next point,
    // whose own sweeps are only those captured after it.
    std::vector<sweeps::Sweep> taken;
    taken.swap(m_responseSweeps);
    for (const sweeps::Sweep &s : taken) {
        if (!m_responseRun.running())
            break;
        m_responseRun.takeSweep(s, now);
    }
    if (m_responseStopAsked) {
        m_responseStopAsked = false;
        m_responseRun.stop(now);
    }
    m_responseRun.poll(now);
    if (!m_responseRun.running() && !m_responseStart && m_responsePoll)
        m_responsePoll->stop();
}

void TMain::sendSettingsNow()
{
    if (!Ready || !hasLine())
        return;
    // As the tick sends them, with the tick's gate closed meanwhile.
    const QString error = m_tickGate.run([this] { sendAndClear(); });
    // A line that went away in the middle of the command was reported by
    // the port as it closed (the panel says so, as after any unplug, and the
    // run ends): the closed port's read error that follows adds nothing.
    if (!error.isEmpty() && Ready)
        ErrorReport::show(error, this);
}

std::uint64_t TMain::applyPoint(const response::PlannedPoint &point)
{
    // The time base as its button would apply it (axis, caption, time
    // scale, tick), without checking the button: the panel keeps showing
    // its own choice.
    selectTimeBase(point.timeBase);
    TimeBaseCode = point.timeBaseCode;
    GenFrequency = point.frequencyHz;
    GenDuty = static_cast<std::uint8_t>(point.dutyPercent);
    TriggerLevel = point.triggerLevel;
    TriggerEdge = point.triggerEdge;
    // A level above the range: acquisition runs on, never holds.
    AcqMode = acqModeOnStart(TriggerLevel, VoltRange);
    redrawTriggerLine();
    Chart->resumeDrawing();
    // The tick reads a little more than one frame's time of the line at the
    // point's spacing: a sweep is taken as soon as it is whole, and no frame
    // is cut into three reads (the decoders pass over such a frame). The
    // time base's own pace comes back with the panel's settings.
    Timer1->setInterval(response::runTickMs(point.samplePeriodSeconds));
    if (!Timer1->isActive())
        Timer1->start();
    sendSettingsNow();
    return m_sweeps.count();
}

void TMain::restore()
{
    if (!m_panelBeforeRun)
        return;
    const PanelSettings before = *m_panelBeforeRun;
    m_panelBeforeRun.reset();
    selectTimeBase(checkedTimeBaseRow());
    const ScopeState &s = before.state;
    TimeBaseCode = s.TimeBaseCode;
    GenFrequency = s.GenFrequency;
    GenDuty = s.GenDuty;
    TriggerLevel = s.TriggerLevel;
    TriggerEdge = s.TriggerEdge;
    VoltRange = s.VoltRange;
    AcqMode = s.AcqMode;
    Chart->setVoltIntervals(before.voltIntervals);
    Chart->setVoltAxisMax(before.voltAxisMax);
    redrawTriggerLine();
    lockForResponse(false, before.toolTips);
    sendSettingsNow();
    if (!before.timerActive)
        Timer1->stop();
}

void TMain::pointRecorded(std::size_t index, const response::ResponsePoint &point)
{
    emit responsePointRecorded(index, point);
}

void TMain::finished(response::RunEnd end) { emit responseFinished(end); }

std::vector<QWidget *> TMain::responseLockedControls() const
{
    std::vector<QWidget *> controls;
    for (QRadioButton *b : timeBaseButtons())
        controls.push_back(b);
    for (QWidget *w : std::initializer_list<QWidget *>{
             RadioButton5V, RadioButton10V, RadioButtonRising, RadioButtonFalling, TrackBar,
             ToggleBox, SpinEditFreq, SpinEditDuty, WaveBtn, BtnDeviceSearch, ReadBtn, LevelField})
        controls.push_back(w);
    return controls;
}

void TMain::lockForResponse(bool locked, const std::vector<QString> &toolTips)
{
    const std::vector<QWidget *> controls = responseLockedControls();
    if (locked && m_panelBeforeRun) {
        m_panelBeforeRun->toolTips.clear();
        for (QWidget *w : controls)
            m_panelBeforeRun->toolTips.push_back(w->toolTip());
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        controls[i]->setEnabled(!locked);
        if (locked)
            controls[i]->setToolTip(responseLockText());
        else if (i < toolTips.size())
            controls[i]->setToolTip(toolTips[i]);
    }
}
