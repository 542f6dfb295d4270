#pragma once
// A sweep as comma-separated text, for saving to a file: the captured sweep
// as the instrument sent it (the panel's "Save sweep as CSV…"), or a trace
// the analysis window shows (an average, an aligned sweep).
//
// Pure functions; no state, callable from any thread.

#include "sweep/Sweep.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>

namespace analysis {

// A first line "# " + about, the header "time_us,volts" or "time_ms,volts"
// (the unit of x), then one line "x,y" per point whose y is finite, in the
// order given. Numbers in plain notation, the shortest decimal that reads
// back as exactly the double, '.' as the decimal point whatever the locale;
// every line ends with '\n'. Readers that skip '#' lines (most do) see the
// plain two columns.
QByteArray traceCsv(const QList<QPointF> &points, sweeps::TimeUnit unit, const QString &about);

// Every one of the sweep's 500 samples from its first (time(i), volts(i)),
// after the line "# sweep 12: 500 samples, sample period 20 us, trigger at
// sample 123" ("untriggered" for a sweep that did not trigger; no sample
// period while its time scale is unknown).
QByteArray sweepCsv(const sweeps::Sweep &sweep);

// "20 us", "0.04 ms": a time in the unit's ASCII name, plain notation.
QString timeText(double value, sweeps::TimeUnit unit);

} // namespace analysis
