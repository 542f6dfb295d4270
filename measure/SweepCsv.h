#pragma once
// The sweep on show as comma-separated text, for saving to a file.
//
// Pure function of its arguments; no state, callable from any thread.

#include "sweep/Sweep.h"

#include <QByteArray>
#include <QList>
#include <QPointF>

// points: the sweep on show as plotted, x in the time axis's unit (unit), y
// in volts.
//
// The text is a header line naming the columns with the time unit,
// "time_us,volts" or "time_ms,volts", then one line "x,y" per point in the
// order given. Each number is the shortest decimal that reads back as exactly
// the double plotted, in plain notation (no exponent), with '.' as the decimal
// point whatever the locale. Every line ends with '\n'. A coordinate that is
// not finite is written "nan", "inf" or "-inf".
QByteArray sweepCsv(const QList<QPointF> &points, sweeps::TimeUnit unit);
