#pragma once
// The sweeps as they are captured, for every reader: the decoders' host
// publishes each whole frame here once, before the chart draws it; the
// chart's helpers, the exports and the analysis window read the last one or
// follow `captured`. Also says when what it holds stops being live (the
// instrument went away) and when the settings in force changed, so that a
// reader can tell a sweep of the settings on show from an older one.
// User-interface thread only.

#include "sweep/Sweep.h"

#include <QObject>

#include <optional>

namespace sweeps {

class SweepFeed : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Takes a sweep as captured: numbers it, keeps it as the last, emits
    // captured(). Returns the number given: `lineNumber` (the frame's place
    // among the frames seen on the line, so a frame dropped on the way is a
    // gap in the numbers) when it is above the last number, else the next
    // number after the last.
    std::uint64_t publish(Sweep sweep, std::uint64_t lineNumber = 0);
    // The last sweep captured; nullopt before the first.
    const std::optional<Sweep> &last() const { return m_last; }
    // The number of the last sweep published, 0 before the first: every
    // sweep published later has a greater one.
    std::uint64_t count() const { return m_count; }

    // The settings of the last command sent; sweeps published from now on
    // carry them.
    void setSettingsInForce(const CaptureSettings &settings);
    const CaptureSettings &settingsInForce() const { return m_settings; }

    // The line to the instrument closed (unplug, hang-up): the last sweep is
    // no longer live. A new sweep makes it live again.
    void setLive(bool live);
    bool live() const { return m_live; }

    // Where the panel draws a triggered sweep: aligned so that its trigger
    // sample lands at this fraction (0 to 1) of the time axis, or nullopt
    // when sweeps are drawn from their first sample. Readers that draw a
    // sweep align it the same way (Sweep::alignmentOffset).
    void setAlignment(std::optional<double> pretrigger);
    const std::optional<double> &alignment() const { return m_alignment; }

signals:
    void captured(const sweeps::Sweep &sweep);
    void alignmentChanged(std::optional<double> pretrigger);
    void settingsChanged(const sweeps::CaptureSettings &settings);
    void liveChanged(bool live);

private:
    std::optional<Sweep> m_last;
    std::uint64_t m_count = 0;
    CaptureSettings m_settings;
    bool m_live = false;
    std::optional<double> m_alignment;
};

} // namespace sweeps
