#pragma once
// What the frame decoders need of the front panel, and nothing more.
// TMain implements it in a few lines of glue; tests and the fuzz target
// implement it with a recorder. All calls happen on the user-interface thread.

#include <cstdint>
#include <span>
#include <vector>

class DecoderHost {
public:
    virtual ~DecoderHost() = default;

    // Every byte received and not yet read, in arrival order; returns at
    // once, possibly empty. May throw (a closed port): the decoder does not
    // catch it, and the call ends with the state as it was.
    virtual std::vector<std::uint8_t> readReceived() = 0;

    // The waveform series (ChartLineSeries1).
    virtual void waveClear() = 0;
    virtual void waveAppend(double x, double y) = 0;
    virtual int waveCount() const = 0;

    // The trigger-marker series (ChartLineSeries3).
    virtual void markerAppend(double x, double y) = 0;

    // Suspend drawing of the chart; resume it and repaint at once.
    virtual void suspendDrawing() = 0;
    virtual void resumeDrawing() = 0;

    // Let pending events run (other handlers may run inside this call).
    virtual void processEvents() = 0;

    // Set the run/stop toggle's checked state. A change runs the toggle's
    // handler (ToggleBoxChange) at once, before this returns; setting the
    // state it already has does nothing.
    virtual void setToggleChecked(bool checked) = 0;

    // Switch the acquisition timer on or off.
    virtual void setTimerEnabled(bool enabled) = 0;

    // A whole frame of this stream, its own bytes from marker to closing
    // bytes: its 500 samples and its raw trigger index (below 500: the
    // trigger sample). Called once per frame, before the frame is drawn.
    virtual void frameCaptured(std::span<const std::uint8_t> samples, int triggerIndex)
    {
        (void)samples;
        (void)triggerIndex;
    }
};
