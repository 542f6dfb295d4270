#pragma once
// Comma text: a list of texts as one text, the form in which the port list
// travels from its source to the search.
//
// Texts are joined by ","; a text that contains a blank, a control character
// (below U+0020), a comma or a double quote is enclosed in double quotes, and
// each double quote inside it is doubled. An empty text is written as "" so
// that it survives. splitCommaText(commaText(list)) == list for every list.

#include <QString>
#include <QStringList>

QString commaText(const QStringList &texts);

// The texts of a comma text; the empty text gives an empty list. Input that
// commaText cannot produce is still read to its end without failing: an
// unterminated quote runs to the end of the text, and characters after a
// closing quote up to the next comma are kept as they are.
QStringList splitCommaText(const QString &text);
