// The Normal and Auto trigger modes' picture, and a held sweep's time scale.
//
// In Normal and Auto each triggered sweep is drawn aligned on its trigger:
// its trigger sample at the trigger position on the time axis (10 %, the
// centre, or where it was dragged), its marker there, the part of the axis
// the sweep does not cover left blank. So a repetitive wave stands still
// however far into the sweep the instrument found its edge. The board keeps
// no samples from before its trigger: the part of the axis before the
// trigger shows only what the sweep held before the edge it found. An
// untriggered sweep leaves the last triggered picture on show in Normal; in
// Auto it is drawn as it came, and the chart says "Auto".

#include "ui/panel/MainForm.h"

#include "analysis/SweepPoints.h"
#include "plot/ChartView.h"

#include <QAction>
#include <QActionGroup>
#include <QPushButton>
#include <QSignalBlocker>
#include <QComboBox>

#include <array>

namespace {

const QString kNoteAuto = QStringLiteral("Auto: no trigger, sweeps drawn as they come");
const QString kNoteTriggered = QStringLiteral("Triggered");

// The time bases as the panel names them, in table order.
const std::array<const char *, 7> kTimeBaseNames{
    "100 μs/div", "200 μs/div", "500 μs/div", "1 ms/div", "2 ms/div", "5 ms/div", "10 ms/div"};

} // namespace

void TMain::bindNormalTrigger()
{
    connect(KeepRunningAction, &QAction::toggled, this, [this](bool on) {
        run([this, on] { setTriggerMode(on ? TriggerMode::Normal : TriggerMode::Single); });
    });
    // The choices follow the mode in the chart's menu.
    const QList<QAction *> menu = Chart->actions();
    const qsizetype mode = menu.indexOf(KeepRunningAction);
    QAction *const before = mode >= 0 && mode + 1 < menu.size() ? menu[mode + 1] : nullptr;
    // Neither is checked while the trigger sits where it was dragged.
    m_positionActions = new QActionGroup(this);
    m_positionActions->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    const auto position = [this, before](const QString &text, double pretrigger) {
        auto *action = new QAction(text, Chart);
        action->setCheckable(true);
        action->setChecked(pretrigger == m_normal.pretrigger);
        action->setData(pretrigger);
        action->setActionGroup(m_positionActions);
        connect(action, &QAction::triggered, this,
                [this, pretrigger] { setTriggerPosition(pretrigger); });
        Chart->insertAction(before, action);
    };
    position(QStringLiteral("Trigger at 10 % of the axis"), 0.1);
    position(QStringLiteral("Trigger at the centre"), 0.5);
}

void TMain::setTriggerMode(TriggerMode mode)
{
    if (mode == m_triggerMode)
        return;
    m_triggerMode = mode;
    const bool on = !holdsOnTrigger(mode);
    if (on != KeepRunning) {
        // The decoders go on from what they had drawn, in the list they
        // draw into now; a marker belongs to the sweep it was found in.
        if (on) {
            m_normal.raw = ChartLineSeries1->points();
        } else {
            ChartLineSeries1->Replace(m_normal.raw);
            m_normal.raw.clear();
        }
        ChartLineSeries3->Clear();
        KeepRunning = on;
        Chart->setMarkerDraggable(on);
        // Single draws a held sweep at its own times, its marker on its
        // trigger sample: the position is Normal's and Auto's.
        TriggerPositionBox->setEnabled(on);
        m_normal.frame.reset();
        m_normal.aligned.reset();
        Chart->setNote(QString());
        m_sweeps.setAlignment(on ? std::optional<double>(m_normal.pretrigger) : std::nullopt);
    }
    // Normal shows triggered sweeps only: a sweep drawn as it came goes (a
    // held one stays until the run).
    if (mode == TriggerMode::Normal && !m_normal.aligned && !ToggleBox->isChecked()) {
        ChartLineSeries1->Clear();
        ChartLineSeries3->Clear();
        Chart->setNote(QString());
    }
    // The selector and the chart menu say the same mode.
    {
        const QSignalBlocker quiet(KeepRunningAction);
        KeepRunningAction->setChecked(on);
    }
    {
        const QSignalBlocker quiet(TriggerModeBox);
        TriggerModeBox->setCurrentIndex(TriggerModeBox->findData(static_cast<int>(mode)));
    }
    showTriggerState();
}

void TMain::setTriggerPosition(double pretrigger)
{
    m_normal.pretrigger = pretrigger;
    // The selector and the chart menu say the same place.
    for (QAction *action : m_positionActions->actions()) {
        const QSignalBlocker quiet(action);
        action->setChecked(action->data().toDouble() == pretrigger);
    }
    showTriggerPosition();
    if (!KeepRunning)
        return;
    m_sweeps.setAlignment(pretrigger);
    // The sweep on show moves to the new place at once.
    if (m_normal.aligned)
        showAligned(*m_normal.aligned);
}

QList<QPointF> TMain::alignedPoints(const sweeps::Sweep &sweep) const
{
    // Aligned in the sweep's own unit, then drawn in the chart's.
    const double factor =
        sweeps::secondsPerUnit(sweep.settings.unit) / sweeps::secondsPerUnit(chartUnit());
    const double axisMax = Chart->timeAxisMax();
    QList<QPointF> points;
    points.reserve(sweeps::kSamples);
    for (QPointF p : analysis::sweepPoints(sweep, sweep.alignmentOffset(m_normal.pretrigger))) {
        p.setX(p.x() * factor);
        if (p.x() >= 0 && p.x() <= axisMax)
            points.append(p);
    }
    return points;
}

void TMain::showNormalTriggerPicture()
{
    const std::optional<sweeps::Sweep> &frame = m_normal.frame;
    // Before the first whole sweep of the settings in force there is
    // nothing to show: the chart stays as the last command left it.
    if (!frame || m_normal.frameShown)
        return;
    m_normal.frameShown = true;
    switch (pictureFor(m_triggerMode, frame->trigger.has_value())) {
    case SweepPicture::Aligned:
        showAligned(*frame);
        break;
    case SweepPicture::AsItComes:
        m_normal.aligned.reset();
        ChartLineSeries1->Replace(m_normal.raw);
        ChartLineSeries3->Clear();
        Chart->setNote(kNoteAuto);
        break;
    case SweepPicture::KeepLast:
        break;
    }
    showTriggerState();
}

void TMain::showAligned(const sweeps::Sweep &sweep)
{
    m_normal.aligned = sweep;
    ChartLineSeries1->Replace(alignedPoints(sweep));
    ChartLineSeries3->Clear();
    if (sweep.trigger)
        ChartLineSeries3->Add(m_normal.pretrigger * Chart->timeAxisMax(),
                              sweep.volts(*sweep.trigger));
    Chart->setNote(kNoteTriggered);
}

sweeps::TimeUnit TMain::chartUnit() const { return Chart->timeUnit(); }

void TMain::keepTimesOnShow(sweeps::TimeUnit before, sweeps::TimeUnit after)
{
    if (before == after)
        return;
    const double factor = sweeps::secondsPerUnit(before) / sweeps::secondsPerUnit(after);
    const auto rescale = [factor](QList<QPointF> points) {
        for (QPointF &p : points)
            p.setX(p.x() * factor);
        return points;
    };
    ChartLineSeries1->Replace(rescale(ChartLineSeries1->points()));
    ChartLineSeries3->Replace(rescale(ChartLineSeries3->points()));
    m_normal.raw = rescale(m_normal.raw);
}

void TMain::showSampling(const sweeps::CaptureSettings &settings)
{
    // Told only on a change: telling the chart repaints its box.
    const std::optional<double> rate = settings.sampleRateHz();
    if (rate != m_boxRate) {
        m_boxRate = rate;
        Chart->setSampleRate(rate);
    }
    const std::optional<double> generator = settings.genFrequency;
    if (generator != m_boxGenerator) {
        m_boxGenerator = generator;
        Chart->setGeneratorFrequency(generator);
    }
}

void TMain::noteHeldSweep()
{
    const std::optional<sweeps::Sweep> &last = m_sweeps.last();
    if (!ToggleBox->isChecked() || !last || ChartLineSeries1->Count() == 0)
        return;
    const int held = last->settings.timeBase;
    if (held == checkedTimeBaseRow() || held < 0 || held >= static_cast<int>(kTimeBaseNames.size())) {
        Chart->setNote(QString());
        return;
    }
    Chart->setNote(QStringLiteral("held sweep, captured at %1; %2 applies at the next run")
                       .arg(QString::fromUtf8(kTimeBaseNames[static_cast<std::size_t>(held)]),
                            QString::fromUtf8(kTimeBaseNames[static_cast<std::size_t>(
                                checkedTimeBaseRow())])));
}
