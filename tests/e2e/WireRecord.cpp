/*
 * Turns an instrument's text record into a list of events and offers helpers to count, filter,
 * print and build what is compared with it. read() gathers the hex bytes of successive lines in
 * one buffer and cuts it into commands, percent signs and strays whenever an OPEN, CLOSE or HANGUP
 * line or the end of the file comes. The events therefore stand in the order of the record.
 * settingsCommand() builds the same eight-byte frame that isCommandAt() recognises, so the two
 * must change together.
 */
#include "WireRecord.h"

#include <QFile>

#include <algorithm>

namespace {

constexpr qsizetype kCommandLength = 8;

// Looks only at the frame: '$', a code from '0' to '4', and 'R' or 'F' as the eighth byte. The
// five bytes between are binary and may hold any value, even '$' or '%'. The length test comes
// first and keeps the later at() calls in range.
bool isCommandAt(const QByteArray &bytes, qsizetype i)
{
    if (i + kCommandLength > bytes.size() || bytes.at(i) != '$')
        return false;
    const char code = bytes.at(i + 1);
    const char edge = bytes.at(i + 7);
    return code >= '0' && code <= '4' && (edge == 'R' || edge == 'F');
}

} // namespace

WireRecord WireRecord::read(const QString &path)
{
    WireRecord record;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return record;
    // Bytes of consecutive reads are joined, each byte keeping its read's
    // time, so that a command cut across reads is still found whole.
    QByteArray bytes;
    // Runs parallel to bytes, one entry per byte, so both must grow and be cleared together.
    QList<double> times;
    // At the end of the record, a command whose last bytes have not been
    // read yet stays out until they have.
    const auto flushBytes = [&](bool atEnd) {
        qsizetype i = 0;
        while (i < bytes.size()) {
            // At the end of the file a '$' with, say, four bytes after it ends the loop and yields
            // no event yet. Ahead of an OPEN, CLOSE or HANGUP the rest can no longer come, so
            // there the same bytes are recorded one by one.
            if (atEnd && bytes.at(i) == '$' && i + kCommandLength > bytes.size())
                break;
            if (isCommandAt(bytes, i)) {
                record.m_events.append(
                    {WireEvent::Command, times.at(i), bytes.mid(i, kCommandLength)});
                i += kCommandLength;
            } else {
                const auto kind = bytes.at(i) == '%' ? WireEvent::Percent : WireEvent::Stray;
                record.m_events.append({kind, times.at(i), bytes.mid(i, 1)});
                // Moves on by a single byte, so a command directly behind a stray byte is still
                // found.
                ++i;
            }
        }
        bytes.clear();
        times.clear();
    };
    const QByteArray text = file.readAll();
    QList<QByteArray> lines = text.split('\n');
    // A line still being written is left for the next reading.
    if (!text.endsWith('\n'))
        lines.removeLast();
    for (const QByteArray &raw : lines) {
        const qsizetype blank = raw.indexOf(' ');
        // Skips lines without a time before the blank, among them the empty piece that split()
        // leaves after the final newline.
        if (blank <= 0)
            continue;
        const double seconds = raw.left(blank).toDouble();
        const QByteArray what = raw.mid(blank + 1).trimmed();
        if (what == "OPEN" || what == "CLOSE" || what == "HANGUP") {
            // Flushing first puts the earlier bytes ahead of this event and keeps a command from
            // being joined across it.
            flushBytes(false);
            const auto kind = what == "OPEN" ? WireEvent::Open
                : what == "CLOSE"            ? WireEvent::Close
                                             : WireEvent::Hangup;
            record.m_events.append({kind, seconds, {}});
            continue;
        }
        // fromHex() passes over the blanks between pairs: "1.5 24 31" gives two bytes, both with
        // time 1.5.
        const QByteArray read = QByteArray::fromHex(what);
        bytes += read;
        for (qsizetype i = 0; i < read.size(); ++i)
            times.append(seconds);
    }
    // Bytes after the last OPEN, CLOSE or HANGUP are still in the buffer and would be lost without
    // this.
    flushBytes(true);
    return record;
}

int WireRecord::count(WireEvent::Kind kind) const
{
    return int(std::count_if(m_events.begin(), m_events.end(),
                             [kind](const WireEvent &e) { return e.kind == kind; }));
}

QByteArray settingsCommand(char code, quint32 frequency, quint8 duty, quint8 level, char edge)
{
    // The frequency goes out as three bytes, highest first: 1000 is 0x0003E8 and becomes 00 03 E8.
    // Bits above the 24th are dropped.
    const char bytes[] = {
        '$',         code, char(frequency >> 16), char(frequency >> 8), char(frequency), char(duty),
        char(level), edge};
    // The size is given explicitly because the frame may contain zero bytes, at which a C string
    // would end.
    return QByteArray(bytes, sizeof bytes);
}

QStringList describe(const QList<WireEvent> &events)
{
    QStringList lines;
    for (const WireEvent &e : events) {
        switch (e.kind) {
        case WireEvent::Open:
            lines.append(QStringLiteral("OPEN"));
            break;
        case WireEvent::Close:
            lines.append(QStringLiteral("CLOSE"));
            break;
        case WireEvent::Hangup:
            lines.append(QStringLiteral("HANGUP"));
            break;
        case WireEvent::Percent:
            lines.append(QStringLiteral("%"));
            break;
        case WireEvent::Command:
        case WireEvent::Stray:
            lines.append(QString::fromLatin1(e.bytes.toHex(' ').toUpper()));
            break;
        }
    }
    return lines;
}

// Keeps the order of the events; a kind listed twice does not duplicate any.
QList<WireEvent> only(const QList<WireEvent> &events, std::initializer_list<WireEvent::Kind> kinds)
{
    QList<WireEvent> kept;
    for (const WireEvent &e : events) {
        if (std::find(kinds.begin(), kinds.end(), e.kind) != kinds.end())
            kept.append(e);
    }
    return kept;
}
