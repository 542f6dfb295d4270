#pragma once
// What the device search talks to, on a fake clock: ports scripted per device
// path, pauses that only advance the clock, and a panel that records.

#include "link/DeviceSearch.h"
#include "link/SerialIo.h"
#include "state/ScopeState.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <limits>

struct FakeClock {
    qint64 nowMs = 0;
};

// Bytes that reach the port atMs after it was opened.
struct Arrival {
    int atMs = 0;
    QByteArray bytes;
};

// How the device behind one path behaves after each open.
struct DeviceScript {
    QList<Arrival> arrivals;
    // Opens after which the device stays silent before the arrivals start.
    int silentOpens = 0;
    // The line drops this long after every open; -1 never.
    int hangUpAtMs = -1;
    // Bytes wait at every read and test, without end.
    bool streams = false;
    // Opens refused before the port opens (kAlways: it never does), with
    // this reason beneath "Could not open device PATH".
    int refusedOpens = 0;
    QString refusal;
};

constexpr int kAlways = std::numeric_limits<int>::max();

class FakePort : public SerialIo {
public:
    FakePort(const FakeClock &clock, QHash<QString, DeviceScript> scripts);

    void setDevice(const QString &device) override { m_device = device; }
    QString device() const override { return m_device; }
    void openPort() override;
    void closePort() override;
    bool isOpen() const override { return m_open; }
    QByteArray readReceived() override;
    int writeBytes(const QByteArray &bytes) override { return int(bytes.size()); }
    bool hasReceived() override;

    // The path the port is open on, or empty.
    QString openPath() const { return m_open ? m_openPath : QString(); }
    // "open PATH", "refused PATH", "close PATH", "hang-up PATH" in order.
    QStringList log;

private:
    qint64 sinceOpen() const { return m_clock.nowMs - m_openedAt; }
    bool answering() const;
    void dropIfHungUp();

    const FakeClock &m_clock;
    QHash<QString, DeviceScript> m_scripts;
    QHash<QString, int> m_opens;
    QHash<QString, int> m_refusals;
    QString m_device;
    QString m_openPath;
    bool m_open = false;
    qint64 m_openedAt = 0;
    qsizetype m_nextArrival = 0;
    qint64 m_streamReads = 0;
};

class FakeWaits : public Waits {
public:
    // Runs the skip button at the skipAtEvent-th processEvents() (0: never).
    FakeWaits(FakeClock &clock, ScopeState &state, int skipAtEvent)
        : m_clock(clock)
        , m_state(state)
        , m_skipAtEvent(skipAtEvent)
    {
    }
    void sleepMs(int ms) override { m_clock.nowMs += ms; }
    void processEvents() override;

private:
    FakeClock &m_clock;
    ScopeState &m_state;
    int m_skipAtEvent;
    int m_events = 0;
};

class FakePanel : public SearchPanel {
public:
    // The port names each fetch of the list finds; the last pass repeats.
    // Each port is opened by pathOf(its name).
    explicit FakePanel(QList<QStringList> passes)
        : m_passes(std::move(passes))
    {
    }
    QList<PortInfo> ports() override;
    void memoAppend(const QString &line) override { memo << line; }
    void showDutyControls() override { dutyShown = true; }

    static QString pathOf(const QString &portName) { return QStringLiteral("/fake/") + portName; }

    QStringList memo;
    bool dutyShown = false;

private:
    QList<QStringList> m_passes;
    int m_fetches = 0;
};
