#pragma once
// Hex text: received bytes as the search logs and examines them, and as the
// Read button appends them to the memo.

#include <QByteArray>
#include <QString>

// Two upper-case hex digits per byte, high nibble first, single blanks
// between bytes and none after the last: n bytes give 3n - 1 characters,
// none give the empty text. Because blanks fall only between bytes, finding
// "FF 55 F5 5F" in the text is the same as finding the marker bytes.
QString hexText(const QByteArray &bytes);
