/*
 * Builds the column of buttons, choosers and readout, and passes each user action on as a signal.
 * Values travel the other way through setters that block the widget's own signal where it would
 * otherwise be reported back as a user's choice. The readout is drawn by a small widget that keeps
 * one laid-out text per line, so a frequent update costs only the lines that changed.
 */
#include "ui/analysis/AnalysisControls.h"

#include "analysis/SweepAverager.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

QComboBox *depthChooser(const auto &depths)
{
    auto *box = new QComboBox;
    for (const int n : depths)
        box->addItem(n == 1 ? QStringLiteral("off") : QString::number(n), n);
    return box;
}

// Selects the entry whose stored data equals depth. A depth that is not offered, such as 5 for
// persistence, gives index -1 and leaves the choice as it was.
void choose(QComboBox *box, int depth)
{
    const int index = box->findData(depth);
    if (index < 0 || index == box->currentIndex())
        return;
    // Without this, currentIndexChanged would reach the lambdas in the constructor and be emitted
    // as a choice made by the user.
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(index);
}

// Both texts mark the letter L, so the keyboard shortcut stays the same when the button changes.
const QString kLogText = QStringLiteral("&Log to CSV…");
const QString kStopLogText = QStringLiteral("Stop &logging");

} // namespace

AnalysisControls::AnalysisControls(QWidget *parent)
    : QWidget(parent)
{
    // The buttons are made without a parent; adding them to the grid gives them to this widget,
    // which then deletes them.
    const auto button = [this](const QString &text, void (AnalysisControls::*clicked)()) {
        auto *b = new QPushButton(text);
        connect(b, &QPushButton::clicked, this, clicked);
        return b;
    };
    m_freeze = new QPushButton(QStringLiteral("&Freeze"));
    m_freeze->setCheckable(true);
    connect(m_freeze, &QPushButton::toggled, this, &AnalysisControls::frozenToggled);
    m_averaging = depthChooser(analysis::SweepAverager::kDepths);
    // Connected after the box is filled, because the first addItem moves the index from -1 to 0
    // and would emit a choice. The index is turned back into a depth through the item data: index
    // 2 of the persistence box gives 8.
    connect(m_averaging, &QComboBox::currentIndexChanged, this,
            [this](int i) { emit averagingChosen(m_averaging->itemData(i).toInt()); });
    m_persistence = depthChooser(kPersistenceDepths);
    connect(m_persistence, &QComboBox::currentIndexChanged, this,
            [this](int i) { emit persistenceChosen(m_persistence->itemData(i).toInt()); });

    auto *exportMenu = new QMenu(this);
    exportMenu->addAction(QStringLiteral("Sweep as CSV…"), this,
                          &AnalysisControls::saveSweepChosen);
    exportMenu->addAction(QStringLiteral("Spectrum as CSV…"), this,
                          &AnalysisControls::saveSpectrumChosen);
    exportMenu->addAction(QStringLiteral("Window as PNG…"), this,
                          &AnalysisControls::saveImageChosen);
    auto *exportButton = new QPushButton(QStringLiteral("&Export"));
    exportButton->setMenu(exportMenu);
    m_log = button(kLogText, &AnalysisControls::logClicked);

    // The cursor lines and the peak line.
    m_readout = new TextLines(9, QStringLiteral("A -0000.000 μs 00.00 V"));

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(6, 0, 0, 0);
    // row advances with the last widget of each row, so a widget inserted here moves the later
    // ones down.
    int row = 0;
    grid->addWidget(m_freeze, row, 0);
    grid->addWidget(button(QStringLiteral("&Reset"), &AnalysisControls::resetClicked), row++, 1);
    auto *choosers = new QFormLayout;
    choosers->addRow(QStringLiteral("&Averaging"), m_averaging);
    choosers->addRow(QStringLiteral("&Persistence"), m_persistence);
    grid->addLayout(choosers, row++, 0, 1, 2);
    grid->addWidget(
        button(QStringLiteral("Save as reference"), &AnalysisControls::keepReferenceClicked), row,
        0);
    grid->addWidget(
        button(QStringLiteral("Clear reference"), &AnalysisControls::clearReferenceClicked), row++,
        1);
    grid->addWidget(m_readout, row++, 0, 1, 2);
    // An empty row takes the spare height, which keeps the copy, export and log buttons at the
    // bottom.
    grid->setRowStretch(row++, 1);
    grid->addWidget(button(QStringLiteral("&Copy readout"), &AnalysisControls::copyClicked), row,
                    0);
    grid->addWidget(exportButton, row++, 1);
    grid->addWidget(m_log, row++, 0, 1, 2);
}

void AnalysisControls::setFrozen(bool frozen)
{
    const QSignalBlocker quiet(m_freeze);
    m_freeze->setChecked(frozen);
}

void AnalysisControls::setAveraging(int depth) { choose(m_averaging, depth); }

void AnalysisControls::setPersistence(int depth) { choose(m_persistence, depth); }

void AnalysisControls::setReadout(const QString &text) { m_readout->setText(text); }

QString AnalysisControls::readout() const { return m_readout->text(); }

TextLines::TextLines(int lines, const QString &widest, QWidget *parent)
    : QWidget(parent)
    , m_lines(lines)
    , m_widest(widest)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TextLines::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // With 9 lines allowed, a text of 12 shows its first 9, while text() still returns all 12.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(m_lines),
                                                static_cast<std::size_t>(lines.size()));
    m_shown.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (m_shown[i].text() != lines[static_cast<qsizetype>(i)]) {
            m_shown[i].setText(lines[static_cast<qsizetype>(i)]);
            // The default format guesses, and could take a line containing tags for rich text.
            m_shown[i].setTextFormat(Qt::PlainText);
        }
    }
    update();
}

QSize TextLines::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const int width = m_widest.isEmpty() ? 0 : metrics.horizontalAdvance(m_widest);
    // Depends on the font and the constructor's arguments, never on the current text; 9 lines at a
    // spacing of 16 give a height of 144.
    return {width, m_lines * metrics.lineSpacing()};
}

void TextLines::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const int spacing = fontMetrics().lineSpacing();
    for (std::size_t i = 0; i < m_shown.size(); ++i)
        p.drawStaticText(QPointF(0, static_cast<double>(i) * spacing), m_shown[i]);
}

void TextLines::changeEvent(QEvent *event)
{
    // Laid out again in the new font.
    if (event->type() == QEvent::FontChange) {
        // The empty transform stands for unscaled, unrotated drawing, as in paintEvent.
        for (QStaticText &line : m_shown)
            line.prepare({}, font());
        // The size hint is measured in the font, so the layout has to ask for it again.
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void AnalysisControls::setLogging(bool logging)
{
    m_log->setText(logging ? kStopLogText : kLogText);
}
