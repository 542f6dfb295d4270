// Normal trigger mode ("Keep running on trigger" in the chart's menu) and a
// held sweep's time scale.
//
// In normal trigger mode each triggered sweep is drawn aligned on its
// trigger: its trigger sample at a fixed place of the time axis (10 % or the
// centre, the menu's choice), its marker there, the part of the axis the
// sweep does not cover left blank. So a repetitive wave stands still however
// far into the sweep the instrument found its edge. Untriggered sweeps leave
// the last triggered picture on show; once a second of them has passed
// without a trigger they are drawn as they come, and the chart says "Auto".

#include "ui/panel/MainForm.h"

#include "acquire/FrameFormat.h"
#include "plot/ChartView.h"

#include <QAction>
#include <QActionGroup>
#include <QPushButton>

#include <array>

namespace {

// Sweeps without a trigger for this long (their capture and transfer time)
// are drawn as they come.
constexpr double kAutoAfterSeconds = 1.0;

const QString kNoteAuto = QStringLiteral("Auto: no trigger, sweeps drawn as they come");
const QString kNoteTriggered = QStringLiteral("Triggered");

// The time bases as the panel names them, in table order.
const std::array<const char *, 7> kTimeBaseNames{
    "100 μs/div", "200 μs/div", "500 μs/div", "1 ms/div", "2 ms/div", "5 ms/div", "10 ms/div"};

} // namespace

void TMain::bindNormalTrigger()
{
    connect(KeepRunningAction, &QAction::toggled, this, [this](bool on) { setKeepRunning(on); });
    // The choices follow the mode in the chart's menu.
    const QList<QAction *> menu = Chart->actions();
    const qsizetype mode = menu.indexOf(KeepRunningAction);
    QAction *const before = mode >= 0 && mode + 1 < menu.size() ? menu[mode + 1] : nullptr;
    auto *where = new QActionGroup(this);
    const auto position = [this, where, before](const QString &text, double pretrigger) {
        auto *action = new QAction(text, Chart);
        action->setCheckable(true);
        action->setChecked(pretrigger == m_normal.pretrigger);
        action->setActionGroup(where);
        connect(action, &QAction::triggered, this,
                [this, pretrigger] { setTriggerPosition(pretrigger); });
        Chart->insertAction(before, action);
    };
    position(QStringLiteral("Trigger at 10 % of the axis"), 0.1);
    position(QStringLiteral("Trigger at the centre"), 0.5);
}

void TMain::setKeepRunning(bool on)
{
    if (on == KeepRunning)
        return;
    // The decoders go on from what they had drawn, in the list they draw
    // into now; a marker belongs to the sweep it was found in.
    if (on) {
        m_normal.raw = ChartLineSeries1->points();
    } else {
        ChartLineSeries1->Replace(m_normal.raw);
        m_normal.raw.clear();
    }
    ChartLineSeries3->Clear();
    KeepRunning = on;
    m_normal.frame.reset();
    m_normal.untriggeredSeconds = 0;
    m_normal.triggeredOnce = false;
    Chart->setNote(QString());
    m_sweeps.setAlignment(on ? std::optional<double>(m_normal.pretrigger) : std::nullopt);
}

void TMain::setTriggerPosition(double pretrigger)
{
    m_normal.pretrigger = pretrigger;
    if (KeepRunning) {
        m_sweeps.setAlignment(pretrigger);
        // The sweep on show moves to the new place at once.
        if (m_normal.frame && m_normal.frame->trigger) {
            m_normal.frameShown = false;
            showNormalTriggerPicture();
        }
    }
}

QList<QPointF> TMain::alignedPoints(const sweeps::Sweep &sweep) const
{
    QList<QPointF> points;
    const double axisMax = Chart->timeAxisMax();
    const double perUnit = sweeps::secondsPerUnit(chartUnit());
    const double triggerAt = m_normal.pretrigger * axisMax;
    const double trigger = sweep.trigger ? sweep.seconds(*sweep.trigger) / perUnit : 0.0;
    points.reserve(sweeps::kSamples);
    for (int i = 0; i < sweeps::kSamples; ++i) {
        const double x = sweep.seconds(i) / perUnit - trigger + triggerAt;
        if (x >= 0 && x <= axisMax)
            points.append(QPointF(x, sweep.volts(i)));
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
    if (frame && frame->trigger) {
        ChartLineSeries1->Replace(alignedPoints(*frame));
        ChartLineSeries3->Clear();
        ChartLineSeries3->Add(m_normal.pretrigger * Chart->timeAxisMax(),
                              frame->volts(*frame->trigger));
        m_normal.frameShown = true;
        m_normal.untriggeredSeconds = 0;
        m_normal.triggeredOnce = true;
        Chart->setNote(kNoteTriggered);
        return;
    }
    m_normal.frameShown = true;
    m_normal.untriggeredSeconds +=
        frame->settings.samplePeriodSeconds() * sweeps::kSamples + acquire::kFrameTransferSeconds;
    // The last triggered sweep stays until a second without a trigger.
    if (m_normal.triggeredOnce && m_normal.untriggeredSeconds < kAutoAfterSeconds)
        return;
    ChartLineSeries1->Replace(m_normal.raw);
    ChartLineSeries3->Clear();
    Chart->setNote(kNoteAuto);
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
