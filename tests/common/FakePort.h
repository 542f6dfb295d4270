#pragma once
// A serial port and a clock for tests of the window's handlers: records every
// write with the fake time it happened at, hands out scripted reads, and
// throws the serial layer's errors where the real port would.

#include "link/SerialIo.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

struct FakeClock final : Waits {
    qint64 nowMs = 0;
    // Runs where the application's pending events would (other handlers).
    std::function<void()> onEvents;
    void sleepMs(int ms) override { nowMs += ms; }
    void processEvents() override
    {
        if (onEvents)
            onEvents();
    }
};

class FakePort final : public SerialIo {
public:
    explicit FakePort(FakeClock &clock) : m_clock(clock) {}

    struct Write {
        qint64 atMs;
        QByteArray bytes;
    };
    QList<Write> writes;
    QList<QByteArray> pendingReads;   // handed out one per read
    bool open = true;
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
        if (!open)
            throw SerialError("ComPort error: can not read from a closed port.");
        return pendingReads.isEmpty() ? QByteArray() : pendingReads.takeFirst();
    }
    int writeBytes(const QByteArray &bytes) override
    {
        writes.append({m_clock.nowMs, bytes});
        return static_cast<int>(bytes.size());
    }
    bool hasReceived() override { return open && !pendingReads.isEmpty(); }

private:
    FakeClock &m_clock;
};
