#pragma once
// What the front panel did on an instrument's line, read back from the
// instrument's record file: opens, closes, hang-ups, the "%" ahead of a
// model-3 command and the settings commands, each with the time its bytes
// were read. A command may be cut across several reads; it carries the time
// of its first byte.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>

struct WireEvent {
    enum Kind { Open, Close, Hangup, Percent, Command, Stray };
    Kind kind = Stray;
    double seconds = 0.0;
    // The eight bytes of a command; the byte of a stray.
    QByteArray bytes;
};

class WireRecord {
public:
    // Reads the record file afresh; a missing file is an empty record.
    static WireRecord read(const QString &path);

    const QList<WireEvent> &events() const { return m_events; }
    int count(WireEvent::Kind kind) const;
    // The events from index first on.
    QList<WireEvent> from(qsizetype first) const { return m_events.mid(first); }
    qsizetype size() const { return m_events.size(); }

private:
    QList<WireEvent> m_events;
};

// The settings command as the front panel builds it.
QByteArray settingsCommand(char code, quint32 frequency, quint8 duty, quint8 level, char edge);

// A readable line per event, for comparing sequences in a test: "OPEN",
// "%", "24 31 00 03 E8 32 6E 52", ...
QStringList describe(const QList<WireEvent> &events);
// The events of the given kinds only.
QList<WireEvent> only(const QList<WireEvent> &events, std::initializer_list<WireEvent::Kind> kinds);
