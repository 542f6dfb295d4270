// The trigger's controls beside the toggle and the edge group: the mode
// (Single, Normal, Auto), where Normal and Auto put the trigger on the time
// axis, the level typed in volts, and the state line ("Waiting for trigger",
// "Triggered", "Auto"). They lie in the strip between those controls and the
// status bar, so the window keeps its layout, captions and start values.
//
// The mode changes no byte on the line: every mode sends the settings
// command of the level and edge the panel shows. Single holds the first
// triggered sweep; Normal and Auto keep reading (the chart menu's "Keep
// running on trigger", which stays in step). A typed level moves the slider
// and is taken as a release of the slider there, so it sends what the slider
// sends.

#include "ui/panel/MainForm.h"

#include "plot/ChartView.h"
#include "rules/VoltageRange.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// The strip under the toggle and the edge group, above the status bar.
constexpr int kStripTop = 457;
constexpr int kStripHeight = 19;

// The two fixed trigger positions of the selector.
constexpr double kPositions[] = {0.1, 0.5};

} // namespace

void TMain::buildTriggerControls()
{
    LabelTriggerState = new QLabel(this);
    LabelTriggerState->setObjectName(QStringLiteral("LabelTriggerState"));
    LabelTriggerState->setGeometry(392, kStripTop, 172, kStripHeight);
    LabelTriggerState->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelTriggerState->setToolTip(QStringLiteral(
        "The trigger: waiting for a sweep that triggers, triggered (the sweep on show "
        "triggered), or Auto (the sweep on show did not trigger and is drawn as it came)"));

    TriggerModeBox = new QComboBox(this);
    TriggerModeBox->setObjectName(QStringLiteral("TriggerModeBox"));
    TriggerModeBox->setGeometry(568, kStripTop, 72, kStripHeight);
    for (const TriggerMode mode : kTriggerModes)
        TriggerModeBox->addItem(triggerModeName(mode), static_cast<int>(mode));
    TriggerModeBox->setToolTip(QStringLiteral(
        "Trigger mode. Single: the first triggered sweep is held. Normal: only triggered "
        "sweeps, each aligned on its trigger; the last stays while none comes. Auto: every "
        "sweep, a triggered one aligned on its trigger"));

    TriggerPositionBox = new QComboBox(this);
    TriggerPositionBox->setObjectName(QStringLiteral("TriggerPositionBox"));
    TriggerPositionBox->setGeometry(642, kStripTop, 70, kStripHeight);
    for (const double p : kPositions)
        TriggerPositionBox->addItem(triggerPositionText(p), p);
    TriggerPositionBox->setToolTip(QStringLiteral(
        "Where Normal and Auto put the trigger on the time axis. The board keeps no samples "
        "from before its trigger: left of it shows only what the sweep held before the edge"));

    LevelField = new QDoubleSpinBox(this);
    LevelField->setObjectName(QStringLiteral("LevelField"));
    LevelField->setGeometry(714, kStripTop, 70, kStripHeight);
    LevelField->setDecimals(1);
    LevelField->setSingleStep(0.1);
    LevelField->setRange(0.0, trackBarTopVolts(10));
    LevelField->setSuffix(QStringLiteral(" V"));
    LevelField->setKeyboardTracking(false);
    LevelField->setToolTip(QStringLiteral(
        "Trigger level: type it in volts and press Enter; it goes to the slider's step"));
}

void TMain::bindTriggerControls()
{
    connect(TriggerModeBox, &QComboBox::activated, this, [this](int index) {
        run([this, index] {
            setTriggerMode(static_cast<TriggerMode>(TriggerModeBox->itemData(index).toInt()));
        });
    });
    connect(TriggerPositionBox, &QComboBox::activated, this, [this](int index) {
        run([this, index] { setTriggerPosition(TriggerPositionBox->itemData(index).toDouble()); });
    });
    // Without keyboard tracking the value comes at Enter, when the field
    // loses the focus, and from its arrows and the wheel.
    connect(LevelField, &QDoubleSpinBox::valueChanged, this,
            [this](double volts) { run([this, volts] { levelTyped(volts); }); });
    // In Normal and Auto the marker stands at the trigger position: dragged
    // along the time axis, it takes the trigger there, on a whole percent.
    const auto dragTo = [this](double time) {
        const double axis = Chart->timeAxisMax();
        if (KeepRunning && axis > 0)
            setTriggerPosition(triggerPositionFrom(time / axis));
    };
    connect(Chart, &ChartView::markerDragged, this,
            [this, dragTo](double time) { run([&] { dragTo(time); }); });
    connect(Chart, &ChartView::markerDropped, this,
            [this, dragTo](double time) { run([&] { dragTo(time); }); });
    TriggerPositionBox->setEnabled(KeepRunning);
    showTriggerPosition();
    showTriggerState();
}

void TMain::showTriggerPosition()
{
    const QSignalBlocker quiet(TriggerPositionBox);
    int index = TriggerPositionBox->findData(m_normal.pretrigger);
    // A dragged place is the selector's third entry, named in percent.
    if (index < 0) {
        const int fixed = static_cast<int>(std::size(kPositions));
        if (TriggerPositionBox->count() == fixed)
            TriggerPositionBox->addItem(QString(), m_normal.pretrigger);
        TriggerPositionBox->setItemText(fixed, triggerPositionText(m_normal.pretrigger));
        TriggerPositionBox->setItemData(fixed, m_normal.pretrigger);
        index = fixed;
    }
    TriggerPositionBox->setCurrentIndex(index);
}

void TMain::showTriggerState()
{
    if (!LabelTriggerState)
        return;
    TriggerScene scene;
    scene.mode = m_triggerMode;
    scene.running = !ToggleBox->isChecked();
    const std::optional<sweeps::Sweep> &last = m_normal.frame;
    scene.heldOnTrigger = ToggleBox->isChecked() && m_heldOnTrigger;
    if (last)
        scene.lastTriggered = last->trigger.has_value();
    scene.levelOff = isTriggerOff(TriggerLevel);
    LabelTriggerState->setText(triggerStateText(scene));
}
