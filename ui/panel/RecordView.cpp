// The whole record at the fast time bases, where the chart shows one part of
// each sweep (2 of 10 ms at 100 μs/div): the strip under the chart shows the
// record and where the part on show lies in it, and the user moves the part.
// The part is the decoder's (the trigger's window, or the last) until the
// user chooses one; the choice holds for every sweep that comes, and for a
// held one, until a double click on the strip or another time base. The box
// measures the part on show, or the whole record when the chart menu says
// so; the strip says which.

#include "ui/panel/MainForm.h"

#include "acquire/SweepWindows.h"
#include "plot/ChartView.h"
#include "plot/RecordStrip.h"
#include "rules/TimeBaseTable.h"

#include <QAction>

#include <algorithm>

void TMain::bindRecordStrip()
{
    connect(WholeRecord, &RecordStrip::partMoved, this,
            [this](int first) { run([&] { chooseRecordPart(first); }); });
    connect(WholeRecord, &RecordStrip::followAsked, this,
            [this] { run([&] { chooseRecordPart(std::nullopt); }); });
    MeasureWholeRecordAction = new QAction(QStringLiteral("Measure the whole record"), Chart);
    MeasureWholeRecordAction->setObjectName(QStringLiteral("MeasureWholeRecordAction"));
    MeasureWholeRecordAction->setCheckable(true);
    connect(MeasureWholeRecordAction, &QAction::toggled, this, [this] { showRecord(); });
    Chart->addAction(MeasureWholeRecordAction);
}

int TMain::recordShownCount() const
{
    if (TimeScale <= 0)
        return sweeps::kSamples;
    const int count = static_cast<int>(std::lround(Chart->timeAxisMax() / TimeScale * sweeps::kSamples));
    return std::clamp(count, 1, sweeps::kSamples);
}

const sweeps::Sweep *TMain::recordOnShow() const
{
    const std::optional<sweeps::Sweep> &last = m_sweeps.last();
    // A held sweep of another time base shows whole or as it was drawn.
    if (!last || last->settings.timeScale != TimeScale || last->settings.unit != chartUnit()
        || recordShownCount() >= sweeps::kSamples)
        return nullptr;
    return &*last;
}

int TMain::recordPartFirst(const sweeps::Sweep &sweep) const
{
    const int count = recordShownCount();
    if (KeepRunning && sweep.trigger)
        return *sweep.trigger - static_cast<int>(std::lround(m_normal.pretrigger * count));
    if (m_recordFirst && !KeepRunning)
        return *m_recordFirst;
    // The decoder's part: the window that holds the trigger, else the last.
    const acquire::SweepWindows windows(sweeps::kSamples / count);
    return windows.first(sweep.trigger ? windows.holding(*sweep.trigger) : windows.count());
}

void TMain::showRecordPart(const sweeps::Sweep &sweep, int first)
{
    const int count = recordShownCount();
    QList<QPointF> points;
    points.reserve(count);
    for (int i = first; i < first + count && i < sweeps::kSamples; ++i)
        points.append(QPointF(sweep.time(i) - sweep.time(first), sweep.volts(i)));
    ChartLineSeries1->Replace(points);
    ChartLineSeries3->Clear();
    if (sweep.trigger)
        ChartLineSeries3->Add(sweep.time(*sweep.trigger) - sweep.time(first),
                              sweep.volts(*sweep.trigger));
}

void TMain::chooseRecordPart(std::optional<int> first)
{
    const sweeps::Sweep *sweep = recordOnShow();
    // Normal trigger mode shows each sweep aligned on its trigger.
    if (KeepRunning || !sweep) {
        showRecord();
        return;
    }
    if (first)
        first = std::clamp(*first, 0, sweeps::kSamples - recordShownCount());
    m_recordFirst = first;
    showRecordPart(*sweep, recordPartFirst(*sweep));
    showRecord();
}

bool TMain::showChosenRecordPart()
{
    const sweeps::Sweep *sweep = recordOnShow();
    if (!m_recordFirst || KeepRunning || !sweep)
        return false;
    showRecordPart(*sweep, *m_recordFirst);
    return true;
}

void TMain::showRecord()
{
    const sweeps::Sweep *sweep = recordOnShow();
    WholeRecord->setVisible(sweep != nullptr);
    const bool whole = MeasureWholeRecordAction->isChecked();
    if (!sweep) {
        Chart->setMeasured(std::nullopt, 0, QString());
        return;
    }
    const int count = recordShownCount();
    const int first = recordPartFirst(*sweep);
    QList<double> volts;
    volts.reserve(sweeps::kSamples);
    for (int i = 0; i < sweeps::kSamples; ++i)
        volts.append(sweep->volts(i));
    WholeRecord->setRecord(volts, Chart->voltAxisMax());
    WholeRecord->setShown(first, count);
    const QString unit = chartUnit() == sweeps::TimeUnit::Microseconds ? QStringLiteral("μs")
                                                                         : QStringLiteral("ms");
    const auto time = [&](int i) { return QString::number(sweep->time(i), 'g', 6); };
    WholeRecord->setText(QStringLiteral("%1–%2 of %3 %4 · box: %5")
                             .arg(time(std::max(first, 0)),
                                  time(std::min(first + count, sweeps::kSamples)),
                                  time(sweeps::kSamples), unit,
                                  whole ? QStringLiteral("whole record")
                                        : QStringLiteral("part shown")));
    if (!whole) {
        Chart->setMeasured(std::nullopt, 0, QString());
        return;
    }
    QList<QPointF> record;
    record.reserve(sweeps::kSamples);
    for (int i = 0; i < sweeps::kSamples; ++i)
        record.append(QPointF(sweep->time(i), sweep->volts(i)));
    Chart->setMeasured(record, sweep->time(sweeps::kSamples),
                       QStringLiteral("measured: whole record, %1 %2")
                           .arg(time(sweeps::kSamples), unit));
}
