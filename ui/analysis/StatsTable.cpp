#include "ui/analysis/StatsTable.h"

#include <QHeaderView>

#include <algorithm>

using analysis::Quantity;

StatsTable::StatsTable(QWidget *parent)
    : QTableWidget(analysis::kQuantityCount, kColumns, parent)
{
    setHorizontalHeaderLabels({QStringLiteral("current"), QStringLiteral("min"),
                               QStringLiteral("mean"), QStringLiteral("max"),
                               QStringLiteral("std dev"), QStringLiteral("count")});
    QStringList rows;
    for (const Quantity q : analysis::kQuantities)
        rows << analysis::quantityName(q);
    setVerticalHeaderLabels(rows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    // Rows of a fixed height: a new value repaints its cell and never sizes
    // the rows from the text of every cell again.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The current reading says what it cannot be ("< one sample (400.0 μs)",
    // "— (generator above fs/2)"): its column is as wide as the widest of
    // those, so none is cut short; the other columns share what is left.
    int current = 0;
    for (const QString &text :
         {QStringLiteral("< one sample (400.0 μs)"), QStringLiteral("— (generator above fs/2)"),
          QStringLiteral("24.99 kHz (few samples)")})
        current = std::max(current, fontMetrics().horizontalAdvance(text));
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    horizontalHeader()->resizeSection(0, current + 4 * fontMetrics().averageCharWidth());
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < kColumns; ++c) {
            auto *item = new QTableWidgetItem(QStringLiteral("—"));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            setItem(r, c, item);
        }
    }
}

void StatsTable::showStats(const analysis::MeasurementStats &stats,
                           const analysis::Reading &current)
{
    for (const Quantity q : analysis::kQuantities) {
        const analysis::RunningStats &s = stats.of(q);
        const int r = static_cast<int>(q);
        const auto text = [&](std::optional<double> v) {
            return analysis::formatQuantity(q, v, current.resolution);
        };
        const QString texts[kColumns] = {
            analysis::formatReading(q, current),
            text(s.min()),
            text(s.mean()),
            text(s.max()),
            // A spread is no value of an edge: no "< one sample" for it.
            analysis::formatQuantity(q, s.stddev()),
            QString::number(s.count()),
        };
        for (int c = 0; c < kColumns; ++c) {
            // Setting the same text again would still repaint the cell.
            if (item(r, c)->text() != texts[c])
                item(r, c)->setText(texts[c]);
        }
    }
}

QString StatsTable::cellText(Quantity q, int column) const
{
    const QTableWidgetItem *cell = item(static_cast<int>(q), column);
    return cell ? cell->text() : QString();
}

QSize StatsTable::sizeHint() const
{
    // Rows fit their text; every row shows, with no room to spare.
    const int row = fontMetrics().height() + 6;
    const int height =
        horizontalHeader()->sizeHint().height() + rowCount() * row + 2 * frameWidth();
    return {QTableWidget::sizeHint().width(), height};
}
