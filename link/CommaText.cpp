/*
 * Joins a list of texts with commas and splits it again. commaText() quotes only the items
 * needsQuotes() picks out; splitCommaText() walks the text once, undoing the quoting item by item.
 */
#include "link/CommaText.h"

namespace {

constexpr QChar kDelimiter = QLatin1Char(',');
constexpr QChar kQuote = QLatin1Char('"');

bool needsQuotes(const QString &text)
{
    if (text.isEmpty())
        return true;
    for (const QChar c : text) {
        // The comparison with the blank also catches the control characters below it.
        if (c.unicode() <= u' ' || c == kDelimiter || c == kQuote)
            return true;
    }
    return false;
}

} // namespace

QString commaText(const QStringList &texts)
{
    QString result;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0)
            result += kDelimiter;
        const QString &text = texts[i];
        if (!needsQuotes(text)) {
            result += text;
            continue;
        }
        result += kQuote;
        for (const QChar c : text) {
            // Doubling marks the quote as content: a"b becomes "a""b".
            if (c == kQuote)
                result += kQuote;
            result += c;
        }
        result += kQuote;
    }
    return result;
}

QStringList splitCommaText(const QString &text)
{
    QStringList texts;
    // No text means no items, whereas a quoted empty text is a list of one empty item.
    if (text.isEmpty())
        return texts;
    qsizetype i = 0;
    const qsizetype n = text.size();
    for (;;) {
        QString item;
        if (i < n && text[i] == kQuote) {
            ++i;
            while (i < n) {
                if (text[i] == kQuote) {
                    // A doubled quote is one literal quote; a single one ends the quoted part.
                    if (i + 1 < n && text[i + 1] == kQuote) {
                        item += kQuote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        }
        while (i < n && text[i] != kDelimiter)
            item += text[i++];
        texts.append(item);
        // Tested after the append, so a trailing comma still yields a last empty item: "a," gives
        // "a" and "".
        if (i >= n)
            break;
        ++i;
    }
    return texts;
}
