#include "link/ConnectionState.h"

#include <algorithm>
#include <vector>

void ConnectionState::restartRates(std::optional<std::int64_t> fromMs)
{
    m_received.restart(fromMs);
    m_drawn.restart(fromMs);
}

void ConnectionState::searchStarted()
{
    m_link = Link::Searching;
    restartRates(std::nullopt);
}

void ConnectionState::instrumentFound(int model, std::int64_t nowMs)
{
    m_link = Link::Connected;
    m_model = model;
    m_held = false;
    restartRates(nowMs);
}

void ConnectionState::setHeld(bool held, std::int64_t nowMs)
{
    if (held == m_held)
        return;
    m_held = held;
    restartRates(held ? std::nullopt : std::optional<std::int64_t>(nowMs));
}

void ConnectionState::noInstrumentFound()
{
    m_link = Link::NoInstrument;
    restartRates(std::nullopt);
}

void ConnectionState::portClosed()
{
    if (m_link != Link::Connected)
        return;
    m_link = Link::Disconnected;
    restartRates(std::nullopt);
}

void ConnectionState::stillAway()
{
    m_link = Link::Disconnected;
    restartRates(std::nullopt);
}

void ConnectionState::sweepsDrawn(int count, std::int64_t nowMs)
{
    m_drawnTold = true;
    m_drawn.add(m_link, count, nowMs);
}

std::optional<double> ConnectionState::drawnPerSecond(std::int64_t nowMs)
{
    if (!m_drawnTold)
        return std::nullopt;
    return m_drawn.perSecond(m_link, nowMs);
}

void ConnectionState::Rate::restart(std::optional<std::int64_t> fromMs)
{
    m_ticks.clear();
    if (fromMs)
        m_ticks.push_back({*fromMs, 0});
}

void ConnectionState::Rate::add(Link link, int count, std::int64_t nowMs)
{
    if (link != Link::Connected)
        return;
    if (!m_ticks.empty() && m_ticks.back().atMs == nowMs)
        m_ticks.back().frames += std::max(count, 0);
    else
        m_ticks.push_back({nowMs, std::max(count, 0)});
    forget(nowMs);
}

void ConnectionState::Rate::forget(std::int64_t nowMs)
{
    while (m_ticks.size() >= 2 && m_ticks[1].atMs < nowMs - kHistoryMs)
        m_ticks.pop_front();
}

std::optional<double> ConnectionState::Rate::perSecond(Link link, std::int64_t nowMs)
{
    if (link != Link::Connected)
        return std::nullopt;
    forget(nowMs);
    if (m_ticks.empty())
        return 0.0;
    // Where a span may start and end: after a whole burst, that is a tick
    // that drew frames followed by one that drew none. A stream with no
    // such tick (every tick draws some) arrives evenly, and every tick will
    // do.
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i + 1 < m_ticks.size(); ++i) {
        if (m_ticks[i].frames > 0 && m_ticks[i + 1].frames == 0)
            cuts.push_back(i);
    }
    if (cuts.size() < 2) {
        cuts.resize(m_ticks.size());
        for (std::size_t i = 0; i < cuts.size(); ++i)
            cuts[i] = i;
    }
    // The span ends at the last cut and starts at the newest one that lies
    // both kWindowMs and kMinIntervals cuts before it (or at the oldest).
    const std::size_t last = cuts.size() - 1;
    std::size_t start = 0;
    for (std::size_t i = last; i-- > 0;) {
        if (m_ticks[cuts[last]].atMs - m_ticks[cuts[i]].atMs >= kWindowMs
            && last - i >= kMinIntervals) {
            start = i;
            break;
        }
    }
    const std::int64_t begin = m_ticks[cuts[start]].atMs;
    std::int64_t end = m_ticks[cuts[last]].atMs;
    std::size_t through = cuts[last];
    // A stream that has stopped: once the time since the span's end exceeds
    // twice the usual gap between cuts, the span runs until now, and the
    // rate falls.
    const auto intervals = static_cast<std::int64_t>(last - start);
    if (intervals == 0 || nowMs - end > 2 * (end - begin) / intervals) {
        end = nowMs;
        through = m_ticks.size() - 1;
    }
    if (end <= begin)
        return 0.0;
    long long frames = 0;
    for (std::size_t i = cuts[start] + 1; i <= through; ++i)
        frames += m_ticks[i].frames;
    return static_cast<double>(frames) * 1000.0 / static_cast<double>(end - begin);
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
    if (m_held)
        return QStringLiteral("%1 · stopped").arg(who);
    // Below ten a second a whole number would be off by more than a tenth.
    const auto shown = [](double rate) {
        return rate >= 9.95 ? QString::number(qRound(rate))
            : rate >= 0.05  ? QString::number(rate, 'f', 1)
                            : QStringLiteral("0");
    };
    const double received = framesPerSecond(nowMs).value_or(0.0);
    const QString text = QStringLiteral("%1 · %2 sweeps/s").arg(who, shown(received));
    const std::optional<double> drawn = drawnPerSecond(nowMs);
    if (!drawn || *drawn >= 0.9 * received)
        return text;
    return text + QStringLiteral(", %1 drawn/s").arg(shown(*drawn));
}
