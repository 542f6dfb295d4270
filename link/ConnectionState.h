#pragma once
// What the panel is connected to, for the indicator at the right end of the
// status bar: the instrument's model and the frames a second being drawn
// while connected, "no instrument" after a search that found none,
// "disconnected" once the port has closed outside a search.
//
// Plain logic on a millisecond clock that the caller passes in; no timers,
// no widgets. User-interface thread only.

#include <QString>

#include <cstdint>
#include <deque>

class ConnectionState {
public:
    enum class Link { Unknown, Searching, Connected, NoInstrument, Disconnected };

    void searchStarted();
    // model: the announced model digit, 0 when none was recognised.
    void instrumentFound(int model, std::int64_t nowMs);
    void noInstrumentFound();
    // The port closed (hang-up, read error, program end) outside a search.
    void portClosed();

    // One frame drawn at nowMs; counted only while connected.
    void frameShown(std::int64_t nowMs);

    Link link() const { return m_link; }
    // Frames drawn in the last second before nowMs.
    int framesPerSecond(std::int64_t nowMs);
    // The indicator's text: "model 3 · 21 frames/s", "instrument · 0 frames/s"
    // (model not recognised), "searching…", "no instrument", "disconnected";
    // empty before the first search.
    QString text(std::int64_t nowMs);

    static constexpr std::int64_t kWindowMs = 1000;

private:
    void forget(std::int64_t nowMs);

    Link m_link = Link::Unknown;
    int m_model = 0;
    std::deque<std::int64_t> m_frameTimes; // within the last kWindowMs
};
