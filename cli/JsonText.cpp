/*
 * Appends single JSON pieces, namely strings, numbers and keys, to the caller's byte array; commas
 * and braces are left to the caller.
 */
#include "cli/JsonText.h"

#include "analysis/NumberText.h"

#include <cmath>

namespace cli {

void appendJsonString(QByteArray &out, const QString &text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would be escaped as
        // control characters without the cast.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

void appendJsonNumber(QByteArray &out, std::optional<double> value)
{
    // JSON has no NaN or infinity.
    if (!value || !std::isfinite(*value)) {
        out += "null";
        return;
    }
    analysis::appendPlainNumber(out, *value);
}

// The key is not escaped, so it must contain no quote, backslash or control character.
void appendJsonKey(QByteArray &out, const char *key)
{
    out += '"';
    out += key;
    out += "\":";
}

} // namespace cli
