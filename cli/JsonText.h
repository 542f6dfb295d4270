#pragma once
// Pieces of JSON text for the one-object-a-line outputs.
//
// Pure functions; callable from any thread.

#include <QByteArray>
#include <QString>

#include <optional>

namespace cli {

// Appends text as a JSON string, quoted, with '"', '\\' and control
// characters escaped; the rest as UTF-8.
void appendJsonString(QByteArray &out, const QString &text);
// Appends the number in plain notation (the shortest decimal that reads
// back as exactly value), or null when it is unknown or not finite.
void appendJsonNumber(QByteArray &out, std::optional<double> value);
// Appends "key": (a key of plain ASCII letters, digits and '_').
void appendJsonKey(QByteArray &out, const char *key);

} // namespace cli
