#include "link/ConnectionState.h"

void ConnectionState::searchStarted()
{
    m_link = Link::Searching;
    m_frameTimes.clear();
}

void ConnectionState::instrumentFound(int model, std::int64_t)
{
    m_link = Link::Connected;
    m_model = model;
    m_frameTimes.clear();
}

void ConnectionState::noInstrumentFound()
{
    m_link = Link::NoInstrument;
    m_frameTimes.clear();
}

void ConnectionState::portClosed()
{
    if (m_link == Link::Searching)
        return;
    m_link = Link::Disconnected;
    m_frameTimes.clear();
}

void ConnectionState::frameShown(std::int64_t nowMs)
{
    if (m_link != Link::Connected)
        return;
    m_frameTimes.push_back(nowMs);
    forget(nowMs);
}

void ConnectionState::forget(std::int64_t nowMs)
{
    while (!m_frameTimes.empty() && m_frameTimes.front() < nowMs - kWindowMs)
        m_frameTimes.pop_front();
}

int ConnectionState::framesPerSecond(std::int64_t nowMs)
{
    forget(nowMs);
    return static_cast<int>(m_frameTimes.size());
}

QString ConnectionState::text(std::int64_t nowMs)
{
    switch (m_link) {
    case Link::Unknown:
        return QString();
    case Link::Searching:
        return QStringLiteral("searching…");
    case Link::NoInstrument:
        return QStringLiteral("no instrument");
    case Link::Disconnected:
        return QStringLiteral("disconnected");
    case Link::Connected:
        break;
    }
    const QString who = m_model == 2 || m_model == 3 ? QStringLiteral("model %1").arg(m_model)
                                                     : QStringLiteral("instrument");
    return QStringLiteral("%1 · %2 frames/s").arg(who).arg(framesPerSecond(nowMs));
}
