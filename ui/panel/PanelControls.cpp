// The panel's construction: every control at its place, with its caption,
// range and start value, as the window has always defined them.

#include "ui/panel/MainForm.h"

#include "plot/ChartView.h"
#include "plot/RecordStrip.h"
#include "rules/TimeBaseTable.h"
#include "link/SerialPort.h"

#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QValidator>

#include <algorithm>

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

// A generator field that lets a number beyond its range be typed whole:
// 確定 or Enter then takes the nearest bound (TMain::commitTypedValue). A
// plain spin box refuses the keystroke that leaves the range, so 300000
// would stay 30000 and 150 % would stay 15 %.
class GeneratorField : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    QValidator::State validate(QString &input, int &pos) const override
    {
        const QValidator::State state = QSpinBox::validate(input, pos);
        if (state != QValidator::Invalid)
            return state;
        // A sign and up to nine digits: far beyond either range, well within
        // what the field's reading of its text can hold.
        static const QRegularExpression kNumber(QStringLiteral("^[+-]?[0-9]{0,9}$"));
        return kNumber.match(input.trimmed()).hasMatch() ? QValidator::Intermediate
                                                         : QValidator::Invalid;
    }

    // Leaving the field (a click on 確定 takes the focus) corrects a number
    // beyond the range to its nearest bound; a spin box's own correction
    // takes the bound nearest zero.
    void fixup(QString &input) const override
    {
        bool isNumber = false;
        const qlonglong typed = input.trimmed().toLongLong(&isNumber);
        if (isNumber)
            input = QString::number(std::clamp<qlonglong>(typed, minimum(), maximum()));
        else
            QSpinBox::fixup(input);
    }
};

QSpinBox *spinField(QWidget *parent, const char *name, const QRect &geometry, int min, int max,
                    int value)
{
    auto *field = new GeneratorField(parent);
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

void TMain::buildControls()
{
    Chart = new ChartView(this);
    Chart->setObjectName(QStringLiteral("Chart"));
    Chart->setGeometry(32, 32, 720, 300);
    MeasurementReadout = new QLabel(this);
    MeasurementReadout->setObjectName(QStringLiteral("MeasurementReadout"));
    MeasurementReadout->setGeometry(76, 0, 560, 31);
    MeasurementReadout->setWordWrap(true);
    MeasurementReadout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    MeasurementReadout->setFont(Chart->font());
    MeasurementReadout->hide();
    // Under the plot area, clear of LabelTime at the chart's corner.
    WholeRecord = new RecordStrip(this);
    WholeRecord->setObjectName(QStringLiteral("WholeRecord"));
    WholeRecord->setGeometry(60, 334, 652, 16);
    WholeRecord->hide();
    ChartLineSeries1 = &Chart->waveform();
    ChartLineSeries2 = &Chart->triggerLine();
    ChartLineSeries3 = &Chart->marker();

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setGeometry(32, 488, 432, 159);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Out of the user's view, under the status bar: a focus it held would
    // take keys (Ctrl+A) from the panel's shortcuts unseen.
    Memo->setFocusPolicy(Qt::NoFocus);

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
    // Its last letter clear of the window's edge.
    ConnectionIndicator->setContentsMargins(0, 0, 4, 0);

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
    // Right-aligned under LabelTrigger, above the chart's top edge.
    LabelLevel = new QLabel(this);
    LabelLevel->setObjectName(QStringLiteral("LabelLevel"));
    LabelLevel->setGeometry(640, 16, 110, 15);
    LabelLevel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    QWidget *trigger = radioGroup(this, RadioGroupTrigger, "RadioGroupTrigger",
                                  QStringLiteral("トリガー"), {712, 352, 72, 104}, 68, 84);
    RadioButtonRising = radio(trigger, "RadioButtonRising", QStringLiteral("rising"), 6, 0, 56, 42);
    RadioButtonFalling =
        radio(trigger, "RadioButtonFalling", QStringLiteral("falling"), 6, 42, 56, 42);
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
    // The memo and the Read button lie below the window's bottom edge; the
    // status bar stays in front of them, so no sliver of either shows under it.
    StatusBar1->raise();

    // English beside the Japanese captions, which stay as they are.
    RadioGroupVoltage->setToolTip(QStringLiteral("電圧: voltage range"));
    RadioGroupTime->setToolTip(QStringLiteral("時間: time base"));
    RadioGroupTrigger->setToolTip(QStringLiteral("トリガー: trigger edge"));
    LabelTrigger->setToolTip(QStringLiteral("トリガー: trigger level"));
    TrackBar->setToolTip(QStringLiteral(
        "Trigger level: drag it or the level line on the chart, or use the arrow keys"));
    LabelLevel->setToolTip(QStringLiteral(
        "Trigger level in force. \"off\": above 10 V, nothing triggers; \"(above)\": above "
        "the 5 V range, no line drawn, but a signal above it still triggers"));
    LabelVoltage->setToolTip(QStringLiteral("電圧(V): voltage, in volts"));
    LabelTime->setToolTip(QStringLiteral("時間: time, in the unit shown"));
    WaveBtn->setToolTip(QStringLiteral("確定: apply the generator's frequency and duty"));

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
