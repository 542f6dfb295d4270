#pragma once
// A decoder host that records every call in order and plays the parts of the
// front panel the decoders reach: the queued reads, the waveform and marker
// series, the toggle with its change handler, the timer. Plain C++ (no Qt), so
// that the fuzz target uses it too.
//
// The toggle's handler runs as the window's does: checked shows "stopped" and
// sets AcqMode 'X'; released clears the marker series, resumes drawing, shows
// "running", sets AcqMode by the panel's own start rule, marks the settings
// dirty and enables the timer.

#include "acquire/DecoderHost.h"
#include "control/RunStop.h"
#include "state/ScopeState.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

class RecorderHost : public DecoderHost {
public:
    enum class Op {
        Read,
        Clear,
        Append,
        Marker,
        MarkerClear,
        Suspend,
        Resume,
        Events,
        Toggle,
        Timer
    };
    struct Call {
        Op op;
        double x = 0;
        double y = 0;
        bool on = false;
    };
    // A frame the decoder told the panel of (frameCaptured), and how many
    // calls had been made when it did.
    struct Published {
        std::vector<std::uint8_t> samples;
        int triggerIndex;
        std::size_t atCall;
    };
    struct Point {
        double x;
        double y;
        friend bool operator==(const Point &, const Point &) = default;
    };

    explicit RecorderHost(ScopeState &state)
        : m_state(state)
    {
    }

    // What the panel holds.
    std::deque<std::vector<std::uint8_t>> reads; // handed out one per readReceived()
    std::vector<Call> calls;
    std::vector<Point> wave;
    std::vector<Point> markers;
    std::vector<Published> published;
    // What the chart showed at each resume of drawing, the decoders' and the
    // toggle handler's: the pictures the user saw.
    std::vector<std::vector<Point>> shown;
    bool toggleChecked = false;
    bool timerEnabled = true;
    bool drawingSuspended = false;
    std::string caption = "running";
    // Runs inside processEvents(), given how many processEvents() calls there
    // have been so far, this one included: the other handlers of the window.
    std::function<void(int)> onEvents;
    int eventsCount = 0;

    void queue(std::vector<std::uint8_t> bytes) { reads.push_back(std::move(bytes)); }

    // The run/stop toggle pressed or released by the user: the same as the
    // decoders' calls, without being recorded as theirs.
    void userToggle(bool checked)
    {
        if (checked == toggleChecked)
            return;
        toggleChecked = checked;
        toggleBoxChange();
    }

    std::vector<std::uint8_t> readReceived() override
    {
        calls.push_back({Op::Read});
        if (reads.empty())
            return {};
        std::vector<std::uint8_t> bytes = std::move(reads.front());
        reads.pop_front();
        return bytes;
    }
    void waveClear() override
    {
        calls.push_back({Op::Clear});
        wave.clear();
    }
    void waveAppend(double x, double y) override
    {
        calls.push_back({Op::Append, x, y});
        wave.push_back({x, y});
    }
    int waveCount() const override { return static_cast<int>(wave.size()); }
    void markerAppend(double x, double y) override
    {
        calls.push_back({Op::Marker, x, y});
        markers.push_back({x, y});
    }
    void suspendDrawing() override
    {
        calls.push_back({Op::Suspend});
        drawingSuspended = true;
    }
    void resumeDrawing() override
    {
        calls.push_back({Op::Resume});
        drawingSuspended = false;
        shown.push_back(wave);
    }
    void processEvents() override
    {
        calls.push_back({Op::Events});
        ++eventsCount;
        if (onEvents)
            onEvents(eventsCount);
    }
    void setToggleChecked(bool checked) override
    {
        calls.push_back({Op::Toggle, 0, 0, checked});
        userToggle(checked);
    }
    void setTimerEnabled(bool enabled) override
    {
        calls.push_back({Op::Timer, 0, 0, enabled});
        timerEnabled = enabled;
    }

    void frameCaptured(std::span<const std::uint8_t> samples, int triggerIndex) override
    {
        published.push_back({{samples.begin(), samples.end()}, triggerIndex, calls.size()});
    }

    // The calls as words: "read suspend clear events append:500 resume ...",
    // runs of appends counted; the toggle handler's own steps appear as
    // "marker-clear", "resume" and "timer:on" after "toggle:off".
    std::string trace() const
    {
        std::string out;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (!out.empty())
                out += ' ';
            const Call &c = calls[i];
            switch (c.op) {
            case Op::Read:
                out += "read";
                break;
            case Op::Clear:
                out += "clear";
                break;
            case Op::Append: {
                std::size_t run = 1;
                while (i + 1 < calls.size() && calls[i + 1].op == Op::Append) {
                    ++run;
                    ++i;
                }
                out += "append:" + std::to_string(run);
                break;
            }
            case Op::Marker:
                out += "marker";
                break;
            case Op::MarkerClear:
                out += "marker-clear";
                break;
            case Op::Suspend:
                out += "suspend";
                break;
            case Op::Resume:
                out += "resume";
                break;
            case Op::Events:
                out += "events";
                break;
            case Op::Toggle:
                out += c.on ? "toggle:on" : "toggle:off";
                break;
            case Op::Timer:
                out += c.on ? "timer:on" : "timer:off";
                break;
            }
        }
        return out;
    }

private:
    void toggleBoxChange()
    {
        if (toggleChecked) {
            caption = "stopped";
            m_state.AcqMode = kAcqModeStop;
            return;
        }
        markers.clear();
        calls.push_back({Op::MarkerClear});
        calls.push_back({Op::Resume});
        drawingSuspended = false;
        shown.push_back(wave);
        caption = "running";
        m_state.AcqMode = acqModeOnStart(m_state.TriggerLevel, m_state.VoltRange);
        m_state.SettingsDirty = true;
        calls.push_back({Op::Timer, 0, 0, true});
        timerEnabled = true;
    }

    ScopeState &m_state;
};
