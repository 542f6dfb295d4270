/*
 * Plays scripted serial devices to the device search against a clock that FakeWaits moves. An open
 * starts the script's timeline anew, and each later test or read compares the time since then with
 * the arrivals and the hang-up. A hang-up is therefore noticed only at the next test or read. The
 * panel and the waits supply the port lists and the skip.
 */
#include "FakeSearch.h"

#include <stdexcept>

namespace {

// A drain that needs more reads than this would never end in the program.
constexpr qint64 kEndlessReads = 100000;

} // namespace

FakePort::FakePort(const FakeClock &clock, QHash<QString, DeviceScript> scripts)
    : m_clock(clock)
    , m_scripts(std::move(scripts))
{
}

void FakePort::openPort()
{
    if (m_open)
        return;
    const DeviceScript script = m_scripts.value(m_device);
    // Refusals are counted per path, so refusedOpens = 1 refuses the first open and lets the
    // second through.
    if (m_refusals.value(m_device) < script.refusedOpens) {
        ++m_refusals[m_device];
        log << QStringLiteral("refused ") + m_device;
        throw SerialError(("Could not open device " + m_device).toStdString(), script.refusal);
    }
    m_open = true;
    m_openPath = m_device;
    m_openedAt = m_clock.nowMs;
    m_nextArrival = 0;
    ++m_opens[m_device];
    log << QStringLiteral("open ") + m_device;
}

void FakePort::closePort()
{
    if (!m_open)
        return;
    m_open = false;
    log << QStringLiteral("close ") + m_openPath;
}

bool FakePort::answering() const
{
    // openPort() has already counted the current open: with silentOpens = 10 the eleventh is the
    // first to answer.
    return m_opens.value(m_openPath) > m_scripts.value(m_openPath).silentOpens;
}

void FakePort::dropIfHungUp()
{
    const int hangUpAt = m_scripts.value(m_openPath).hangUpAtMs;
    if (m_open && hangUpAt >= 0 && sinceOpen() >= hangUpAt) {
        m_open = false;
        log << QStringLiteral("hang-up ") + m_openPath;
    }
}

bool FakePort::hasReceived()
{
    dropIfHungUp();
    if (!m_open)
        return false;
    const DeviceScript script = m_scripts.value(m_openPath);
    if (script.streams)
        return true;
    return answering() && m_nextArrival < script.arrivals.size()
        && script.arrivals[m_nextArrival].atMs <= sinceOpen();
}

QByteArray FakePort::readReceived()
{
    if (!m_open)
        throw SerialError("ComPort error: can not read from a closed port.");
    const DeviceScript script = m_scripts.value(m_openPath);
    QByteArray bytes;
    if (script.streams) {
        if (++m_streamReads > kEndlessReads)
            throw std::logic_error("the drain never ends");
        bytes += QByteArray::fromHex("11 22 33");
    }
    // What reached the port before a hang-up is still read.
    const qint64 until =
        script.hangUpAtMs >= 0 ? qMin(sinceOpen(), qint64(script.hangUpAtMs) - 1) : sinceOpen();
    // With a hang-up at 120 ms and a read at 150, until is 119: bytes from 100 are returned, those
    // due at 120 are lost.
    while (answering() && m_nextArrival < script.arrivals.size()
           && script.arrivals[m_nextArrival].atMs <= until) {
        bytes += script.arrivals[m_nextArrival++].bytes;
    }
    dropIfHungUp();
    return bytes;
}

void FakeWaits::processEvents()
{
    if (++m_events == m_skipAtEvent)
        m_state.Searching = false;
}

QList<PortInfo> FakePanel::ports()
{
    // With two passes the indexes run 0, 1, 1, 1.
    const QStringList names = m_passes.value(qMin(m_fetches, int(m_passes.size()) - 1));
    ++m_fetches;
    QList<PortInfo> ports;
    for (const QString &name : names)
        ports.append({name, QString(), pathOf(name)});
    return ports;
}
