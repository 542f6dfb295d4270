/*
 * Builds port list entries and takes them apart again, using 1-based positions in which 0 means
 * not found.
 */
#include "link/PortEntry.h"

namespace {

constexpr int kPortFieldWidth = 5;
const QString kComTag = QStringLiteral("(COM");

} // namespace

int LastPos(const QString &part, const QString &text)
{
    // An empty part occurs nowhere (lastIndexOf would find it at the end).
    if (part.isEmpty())
        return 0;
    // A miss is -1 and becomes 0.
    return static_cast<int>(text.lastIndexOf(part)) + 1;
}

QString cutDescription(const QString &description)
{
    const int p = LastPos(kComTag, description);
    if (p == 0)
        return description;
    // With "Serial Adapter (COM3)" p is 16 and 14 characters stay. For p = 1 the clamp matters, as
    // left(-1) returns the whole text.
    return description.left(qMax(0, p - 2));
}

QString portEntry(const QString &portName, const QString &description)
{
    return portName.leftJustified(kPortFieldWidth, QLatin1Char(' ')) + QLatin1Char(' ')
        + cutDescription(description);
}

QString portNameOfEntry(const QString &entry)
{
    const qsizetype blank = entry.indexOf(QLatin1Char(' '));
    return blank < 0 ? entry : entry.left(blank);
}
