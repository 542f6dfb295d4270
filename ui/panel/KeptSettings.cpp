// The settings the user left, kept between runs: read once the first search
// has ended and applied as if the user had set them again, so the first
// command carries them; kept when the window closes, before the reset
// values go out. "Start values" returns the panel to the values it starts
// with when nothing is kept.

#include "ui/panel/MainForm.h"

#include "plot/ChartView.h"
#include "services/PanelMemory.h"

#include <QAction>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>

#include <cstdio>

namespace {

constexpr int kStartTimeBaseRow = 3; // 1 ms/div
// The mode as the file names it.
std::optional<TriggerMode> modeNamed(const QString &name)
{
    for (TriggerMode mode : kTriggerModes) {
        if (triggerModeName(mode).compare(name, Qt::CaseInsensitive) == 0)
            return mode;
    }
    return std::nullopt;
}

bool within(const QSpinBox *field, int value)
{
    return value >= field->minimum() && value <= field->maximum();
}

} // namespace

// An empty name turns both reading and keeping off; it has to be set before applyKeptSettings()
// runs, which otherwise returns without applying anything.
void TMain::keepSettingsIn(const QString &file) { m_memoryFile = file; }

void TMain::bindStartValues()
{
    auto *separator = new QAction(Chart);
    separator->setSeparator(true);
    Chart->addAction(separator);
    auto *start = new QAction(QStringLiteral("Start values"), Chart);
    start->setObjectName(QStringLiteral("StartValuesAction"));
    connect(start, &QAction::triggered, this, [this] { run([this] { returnToStartValues(); }); });
    Chart->addAction(start);
}

void TMain::applyKeptSettings()
{
    if (m_memoryFile.isEmpty() || m_keptApplied)
        return;
    // Set before the read, so a file that fails to read is not tried again on a later call.
    m_keptApplied = true;
    QString problem;
    const KeptSettings kept = PanelMemory::read(m_memoryFile, problem);
    if (!problem.isEmpty()) {
        StatusBar1->showMessage(QStringLiteral("The settings kept in %1 could not be read (%2): "
                                               "the panel starts from its start values")
                                    .arg(m_memoryFile, problem));
        // m_memoryFile stays set, so keepSettings() still writes to this path at close.
        return;
    }
    if (kept.empty())
        return;
    // Each value the controls can show is taken; any other is passed over.
    if (kept.timeBaseRow && *kept.timeBaseRow >= 0 && *kept.timeBaseRow < 7) {
        // setChecked() emits no clicked signal, which the handlers are bound to, so each handler
        // is called by hand after its button is set.
        timeBaseButtons()[std::size_t(*kept.timeBaseRow)]->setChecked(true);
        selectTimeBase(*kept.timeBaseRow);
    }
    // The range has to come before the slider: RadioButton5VClick converts the slider's present
    // position for 5 V, and a kept position, already taken under its own range, would be converted
    // a second time.
    if (kept.voltRange == 5 && !RadioButton5V->isChecked()) {
        RadioButton5V->setChecked(true);
        RadioButton5VClick(RadioButton5V);
    }
    if (kept.genFrequency && within(SpinEditFreq, *kept.genFrequency)) {
        SpinEditFreq->setValue(*kept.genFrequency);
        GenFrequency = *kept.genFrequency;
    }
    if (kept.genDuty && within(SpinEditDuty, *kept.genDuty)) {
        SpinEditDuty->setValue(*kept.genDuty);
        GenDuty = static_cast<std::uint8_t>(*kept.genDuty);
    }
    if (kept.edge == 'F') {
        RadioButtonFalling->setChecked(true);
        RadioButtonFallingClick(RadioButtonFalling);
    }
    if (kept.levelPosition && *kept.levelPosition >= TrackBar->minimum()
        && *kept.levelPosition <= TrackBar->maximum()) {
        TrackBar->setValue(*kept.levelPosition);
        // Takes the level from the slider just set and redraws its line; setValue() alone leaves
        // TriggerLevel as it was.
        TrackBarMouseUp(TrackBar);
    }
    if (kept.triggerPercent && *kept.triggerPercent >= 0 && *kept.triggerPercent <= 100)
        setTriggerPosition(*kept.triggerPercent / 100.0);
    if (const auto mode = modeNamed(kept.triggerMode.value_or(QString())))
        setTriggerMode(*mode);
    // The generator values and the edge were only stored above; without this mark nothing there
    // would ask for a command.
    markSettingsDirty();
    StatusBar1->showMessage(QStringLiteral("The settings of the last run are back "
                                           "(\"Start values\" in the chart's menu returns to the start)"));
}

void TMain::keepSettings() const
{
    if (m_memoryFile.isEmpty())
        return;
    KeptSettings kept;
    kept.timeBaseRow = checkedTimeBaseRow();
    kept.voltRange = RadioButton5V->isChecked() ? 5 : 10;
    // The values last applied, not what the spin boxes show: a number typed but never applied is
    // not kept.
    kept.genFrequency = GenFrequency;
    kept.genDuty = GenDuty;
    kept.levelPosition = TrackBar->value();
    kept.edge = TriggerEdge == 'F' ? 'F' : 'R';
    kept.triggerMode = triggerModeName(triggerMode());
    // Rounded, not cut: 0.29 * 100 comes out just under 29 in floating point and would be kept as
    // 28.
    kept.triggerPercent = qRound(triggerPosition() * 100.0);
    if (!PanelMemory::write(m_memoryFile, kept))
        std::fprintf(stderr, "scopelet: the panel's settings could not be kept in %s\n",
                     m_memoryFile.toLocal8Bit().constData());
}

void TMain::returnToStartValues()
{
    setTriggerMode(TriggerMode::Single);
    setTriggerPosition(0.1);
    RadioButtonRising->setChecked(true);
    RadioButtonRisingClick(RadioButtonRising);
    timeBaseButtons()[kStartTimeBaseRow]->setChecked(true);
    if (RadioButton5V->isChecked()) {
        RadioButton10V->setChecked(true);
        RadioButton10VClick(RadioButton10V);
    }
    takeStartValues();
    // Reads the 5 V button to set VoltRange and the axis, so the range buttons have to be settled
    // before it.
    selectTimeBase(kStartTimeBaseRow);
    // Running again, as at the start: the toggle's handler sends them.
    ToggleBox->setChecked(false);
    // setChecked(false) emits toggled only when the panel was held; already running, nothing would
    // call the handler without this line.
    ToggleBoxChange(this);
    StatusBar1->showMessage(QStringLiteral("Start values: 1 ms/div, 10 V, 1000 Hz at 50 %, "
                                           "trigger off on the rising edge, Single"));
}
