#pragma once
// A serial port and a clock for the tests of the settings command and of the
// window's handlers: the clock records every pause and lets a test act where
// pending events would run; the port hands out scripted reads, records every
// write with the time and the reads before it, and throws the serial layer's
// errors where the real port would.

#include "link/SerialIo.h"
#include "link/Waits.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct FakeClock final : Waits {
    qint64 nowMs = 0;
    QList<int> sleeps;
    int eventRuns = 0;
    // Runs where the application's pending events would (other handlers).
    std::function<void()> onEvents;

    void sleepMs(int ms) override
    {
        sleeps.append(ms);
        nowMs += ms;
    }
    void processEvents() override
    {
        ++eventRuns;
        if (onEvents)
            onEvents();
    }
};

class FakePort final : public SerialIo {
public:
    explicit FakePort(FakeClock &clock)
        : m_clock(clock)
    {
    }

    struct Write {
        qint64 atMs;     // the clock's time
        int readsBefore; // reads made before it
        QByteArray bytes;
    };
    QList<Write> writes;
    QList<QByteArray> pendingReads;        // handed out one per read
    std::optional<QByteArray> endlessRead; // then this, for ever (a line that never runs dry)
    QByteArray arrivesPerWrite;            // queued at every write: the instrument streams on
    int reads = 0;
    bool open = true;
    // Runs at the start of every read, before the port is looked at (a test
    // unplugs the line there, as the real port finds a hang-up in a read).
    std::function<void()> beforeRead;
    QString path = QStringLiteral("/fake/port");

    QByteArray allWritten() const
    {
        QByteArray all;
        for (const Write &w : writes)
            all += w.bytes;
        return all;
    }

    void setDevice(const QString &device) override { path = device; }
    QString device() const override { return path; }
    void openPort() override { open = true; }
    void closePort() override { open = false; }
    bool isOpen() const override { return open; }
    QByteArray readReceived() override
    {
        if (beforeRead)
            beforeRead();
        if (!open)
            throw SerialError("ComPort error: can not read from a closed port.");
        ++reads;
        if (!pendingReads.isEmpty())
            return pendingReads.takeFirst();
        return endlessRead.value_or(QByteArray());
    }
    int writeBytes(const QByteArray &bytes) override
    {
        writes.append({m_clock.nowMs, reads, bytes});
        if (!arrivesPerWrite.isEmpty())
            pendingReads.append(arrivesPerWrite);
        return static_cast<int>(bytes.size());
    }
    bool hasReceived() override { return open && (!pendingReads.isEmpty() || endlessRead); }

private:
    FakeClock &m_clock;
};
