// The panel's keyboard: shortcuts that do what the mouse does, through the
// same controls and so the same handlers, and the chart menu's normal
// trigger mode and list of shortcuts.
//
// Every shortcut holds Ctrl, so typing into a generator field never fires
// one; the keys a focused field uses itself (Ctrl+A selects its text) stay
// the field's. No hidden field takes the focus: the memo takes none, and a
// click on the chart takes it from a field, so every shortcut works from
// start-up on.

#include "ui/panel/MainForm.h"

#include "plot/ChartView.h"
#include "ui/common/ErrorReport.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace {

struct Shortcut {
    const char *keys;
    const char *what;
};

// The list the "Keyboard shortcuts" entry shows, in the order of the panel,
// then the keys of the trigger slider, the chart's mouse and of the
// analysis window.
constexpr Shortcut kShortcutList[] = {
    {"Ctrl+[", "time base one step faster"},
    {"Ctrl+]", "time base one step slower"},
    {"Ctrl+5", "5 V range"},
    {"Ctrl+0", "10 V range"},
    {"Ctrl+R", "trigger on the rising edge"},
    {"Ctrl+F", "trigger on the falling edge"},
    {"Ctrl+T", "run / stop"},
    {"Ctrl+D", "Device Search"},
    {"Ctrl+A", "analysis window"},
    {"Ctrl+Shift+F", "frequency-response window"},
    {"Ctrl+S", "save the sweep as CSV"},
    {"Ctrl+Shift+S", "save the chart as PNG"},
    {"Ctrl+Shift+C", "copy the chart image"},
    {"F1", "this list"},
    {"", ""},
    {"Trigger slider", "(once clicked)"},
    {"Up / Down", "level one step up / down"},
    {"Page Up / Page Down", "level ten steps up / down"},
    {"Home / End", "level at the bottom / top"},
    {"wheel", "level up / down"},
    {"", ""},
    {"Chart", ""},
    {"drag from the time axis's numbers", "place time cursor A, then B"},
    {"drag from the voltage axis's numbers", "place voltage cursor V1, then V2"},
    {"drag a cursor off the plot", "remove it"},
    {"strip under it (fast time bases)", "click, drag, wheel: the part of the record shown"},
    {"double-click on the strip", "the part the trigger chooses"},
    {"", ""},
    {"Analysis window", ""},
    {"A / B, 1 / 2", "choose time cursor A / B, voltage cursor V1 / V2"},
    {"Left / Right", "move the time cursor (Shift: ten steps)"},
    {"Up / Down", "move the voltage cursor (Shift: ten steps)"},
    {"+ / -", "zoom time in / out (Ctrl: voltage)"},
    {"Home, double-click", "fit the whole sweep"},
    {"wheel, drag", "zoom, pan (Ctrl: voltage)"},
    {"Shift+drag, right-drag", "zoom to a band"},
    {"Ctrl+C", "copy the readout"},
};

} // namespace

QString TMain::shortcutsText()
{
    QString text;
    for (const Shortcut &s : kShortcutList) {
        if (*s.keys == '\0')
            text += QLatin1Char('\n');
        else if (*s.what == '\0')
            text += QLatin1String(s.keys) + QLatin1Char('\n');
        else
            text += QStringLiteral("%1\t%2\n").arg(QLatin1String(s.keys), QLatin1String(s.what));
    }
    text.chop(1);
    return text;
}

QString TMain::shortcutsHtml()
{
    // A table: the keys in one column, what they do in the next, aligned
    // whatever the font (tab stops in a box's plain text are not).
    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"2\">");
    for (const Shortcut &s : kShortcutList) {
        const QString keys = QString::fromUtf8(s.keys).toHtmlEscaped();
        const QString what = QString::fromUtf8(s.what).toHtmlEscaped();
        if (keys.isEmpty())
            html += QStringLiteral("<tr><td colspan=\"2\">&nbsp;</td></tr>");
        else if (what.isEmpty())
            html += QStringLiteral("<tr><td colspan=\"2\"><b>%1</b></td></tr>").arg(keys);
        else
            html += QStringLiteral("<tr><td style=\"padding-right:16px\">%1</td><td>%2</td></tr>")
                        .arg(keys, what);
    }
    return html + QStringLiteral("</table>");
}

void TMain::stepTimeBase(int step)
{
    const auto buttons = timeBaseButtons();
    const int row =
        std::clamp(checkedTimeBaseRow() + step, 0, static_cast<int>(buttons.size()) - 1);
    buttons[static_cast<std::size_t>(row)]->click();
}

void TMain::bindShortcuts()
{
    const auto key = [this](const char *keys, auto action) {
        auto *a = new QAction(this);
        a->setShortcut(QKeySequence(QLatin1String(keys)));
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, [this, action] { run(action); });
        addAction(a);
    };
    // A click on the control, as the mouse gives it: the handler runs from
    // the control's own signal.
    key("Ctrl+[", [this] { stepTimeBase(-1); });
    key("Ctrl+]", [this] { stepTimeBase(+1); });
    key("Ctrl+5", [this] { RadioButton5V->click(); });
    key("Ctrl+0", [this] { RadioButton10V->click(); });
    key("Ctrl+R", [this] { RadioButtonRising->click(); });
    key("Ctrl+F", [this] { RadioButtonFalling->click(); });
    key("Ctrl+T", [this] { ToggleBox->click(); });
    key("Ctrl+D", [this] { BtnDeviceSearch->click(); });

    auto *separator = new QAction(Chart);
    separator->setSeparator(true);
    Chart->addAction(separator);

    KeepRunningAction = new QAction(QStringLiteral("Keep running on trigger"), Chart);
    KeepRunningAction->setObjectName(QStringLiteral("KeepRunningAction"));
    KeepRunningAction->setCheckable(true);
    Chart->addAction(KeepRunningAction);

    auto *list = new QAction(QStringLiteral("Keyboard shortcuts…"), Chart);
    list->setShortcut(QKeySequence(Qt::Key_F1));
    list->setShortcutContext(Qt::WindowShortcut);
    list->setShortcutVisibleInContextMenu(true);
    connect(list, &QAction::triggered, this, [this] {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Keyboard shortcuts"), shortcutsHtml(),
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::RichText);
        box.exec();
    });
    Chart->addAction(list);
}
