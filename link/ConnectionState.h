#pragma once
// What the panel is connected to, for the indicator at the right end of the
// status bar: the instrument's model, the sweeps a second received and, where
// fewer reach the screen, the sweeps a second drawn, while connected; "no
// instrument" after a search that found none, "disconnected" once the
// instrument's port has closed outside a search.
//
// Sweeps may come in bursts (a read that takes several, a slow time base
// whose reads take none). A rate is therefore measured from burst to burst
// over a span of whole bursts, never over a fixed second that cuts bursts in
// two.
//
// Plain logic on a millisecond clock that the caller passes in; no timers,
// no widgets. User-interface thread only.

#include <QString>

#include <cstdint>
#include <deque>
#include <optional>

class ConnectionState {
public:
    enum class Link { Unknown, Searching, Connected, NoInstrument, Disconnected };

    void searchStarted();
    // model: the announced model digit, 0 when none was recognised. The
    // rate is measured from nowMs on.
    void instrumentFound(int model, std::int64_t nowMs);
    void noInstrumentFound();
    // The port closed (hang-up, read error) outside a search: an instrument
    // that was connected went away. Any other state stays as it is (a port
    // left open after a fruitless search never had an instrument behind it).
    void portClosed();
    // A search of the port the instrument went away from found none there:
    // disconnected still.
    void stillAway();
    // Acquisition held (a stop, a triggered sweep held) or running again:
    // held, the text says so at once and gives no rate; running again, the
    // rates are measured afresh from nowMs, as no sweeps came meanwhile.
    void setHeld(bool held, std::int64_t nowMs);

    // The whole sweeps one read took at nowMs, none included (a read that
    // took none marks the end of a burst); counted only while connected.
    void framesShown(int count, std::int64_t nowMs) { m_received.add(m_link, count, nowMs); }
    void frameShown(std::int64_t nowMs) { framesShown(1, nowMs); }
    // The sweeps painted to the screen by nowMs since the last call, none
    // included. A panel that never tells them shows the received rate alone.
    void sweepsDrawn(int count, std::int64_t nowMs);

    Link link() const { return m_link; }
    // The sweeps a second received over the last kWindowMs or more of whole
    // bursts before nowMs; falls towards 0 once the bursts stop coming.
    // Nothing before an instrument was found.
    std::optional<double> framesPerSecond(std::int64_t nowMs)
    {
        return m_received.perSecond(m_link, nowMs);
    }
    // The same for the sweeps drawn; nothing before any were told.
    std::optional<double> drawnPerSecond(std::int64_t nowMs);
    // The indicator's text: "model 3 · 24 sweeps/s", "model 2 · 4.5 sweeps/s"
    // (one decimal below 10), "instrument · 0 sweeps/s" (model not
    // recognised); "model 3 · 30 sweeps/s, 12 drawn/s" where the rate drawn
    // is more than a tenth below the rate received; "model 3 · stopped"
    // while acquisition is held; "searching…", "no
    // instrument", "disconnected"; empty before the first search.
    QString text(std::int64_t nowMs);

    // The shortest span the rate is measured over; it also spans at least
    // kMinIntervals whole bursts, so that a slow bursty stream is measured
    // over several of them.
    static constexpr std::int64_t kWindowMs = 2000;
    static constexpr int kMinIntervals = 4;
    // Ticks older than this are forgotten (the newest of them is kept as
    // the start of a span).
    static constexpr std::int64_t kHistoryMs = 10000;

private:
    // One rate: counts at moments, oldest first; the first may be the moment
    // the instrument was found, with none.
    class Rate {
    public:
        void restart(std::optional<std::int64_t> fromMs);
        void add(Link link, int count, std::int64_t nowMs);
        std::optional<double> perSecond(Link link, std::int64_t nowMs);
        bool empty() const { return m_ticks.empty(); }

    private:
        struct Tick {
            std::int64_t atMs;
            int frames;
        };
        void forget(std::int64_t nowMs);
        std::deque<Tick> m_ticks;
    };
    void restartRates(std::optional<std::int64_t> fromMs);

    Link m_link = Link::Unknown;
    int m_model = 0;
    bool m_held = false;
    Rate m_received;
    Rate m_drawn;
    bool m_drawnTold = false;
};
