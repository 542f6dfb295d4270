#pragma once
// The table of measurements with their statistics: one row per quantity of
// analysis::measureAll, the columns current, min, mean, max, std dev and
// count since the last reset. Values read in their unit with an SI prefix
// and to the resolution of the samples, "—" where unknown; the count is the
// number of sweeps that gave a value that counts (a value flagged "few
// samples", "generator above fs/2" or "< one sample" does not).
// Read only, never takes the focus (Ctrl+C stays the window's).
// User-interface thread only.

#include "analysis/RunningStats.h"

#include <QTableWidget>

class StatsTable : public QTableWidget {
    Q_OBJECT

public:
    static constexpr int kColumns = 6;

    explicit StatsTable(QWidget *parent = nullptr);

    // The current column reads the reading of the trace on show with its
    // flags ("23.99 kHz (few samples)", "< one sample (20.00 μs)"); the
    // others the statistics of the values counted, to its resolution.
    void showStats(const analysis::MeasurementStats &stats, const analysis::Reading &current);
    // The text of a cell (tests and the window's copy).
    QString cellText(analysis::Quantity q, int column) const;

    QSize sizeHint() const override;
};
