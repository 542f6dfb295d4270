/*
 * Turns bytes into spaced hex text by looking up each nibble in a digit table.
 */
#include "link/HexText.h"

QString hexText(const QByteArray &bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    QString text;
    if (bytes.isEmpty())
        return text;
    text.reserve(bytes.size() * 3 - 1);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Unsigned first: a negative char shifted right would index before the table.
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (i > 0)
            text += QLatin1Char(' ');
        text += QLatin1Char(kDigits[byte >> 4]);
        text += QLatin1Char(kDigits[byte & 0x0F]);
    }
    return text;
}
