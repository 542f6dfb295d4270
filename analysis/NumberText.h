#pragma once
// Numbers as the analysis window's CSV text writes them.
//
// Pure functions; no state, callable from any thread.

#include <QByteArray>

namespace analysis {

// Appends the shortest decimal that reads back as exactly value, in plain
// notation (no exponent) with '.' as the decimal point whatever the locale.
// A value that is not finite appends nothing: the field stays empty.
void appendPlainNumber(QByteArray &out, double value);

} // namespace analysis
