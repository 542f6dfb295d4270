#pragma once
// The instrument without a window: the panel's start, tick and close on the
// same libraries, with no chart. It finds the instrument (on the port a user
// named, or by the window's search), sends the settings with the panel's
// settings command (the same bytes and pauses per model), hands the bytes
// received to the panel's decoders and turns every whole frame into a Sweep
// with the settings of the last command sent. At the end it sends the reset
// the window sends at its close and closes the port.
//
// Single thread. The decoders' wave and marker calls only count: nothing is
// drawn. Errors of the serial layer (a port that hung up) propagate as
// SerialError from tick() and finish().

#include "acquire/DecoderHost.h"
#include "acquire/FrameDecoder.h"
#include "control/CommandPacer.h"
#include "control/SilenceRearm.h"
#include "rules/TimeBaseTable.h"
#include "link/DeviceSearch.h"
#include "link/QtWaits.h"
#include "link/SerialPort.h"
#include "response/ResponseSequencer.h"
#include "state/ScopeState.h"
#include "sweep/Sweep.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <optional>

namespace cli {

// What a run sends to the instrument.
struct RunSettings {
    TimeBase timeBase = TimeBase::Ms1;
    int voltRange = 10;
    // Tenths of a volt; nullopt: no trigger (level 110, as the panel starts).
    std::optional<int> levelTenths;
    char edge = 'R';
    int frequency = 1000;
    int duty = 50;
    // Each triggered sweep is taken and acquisition goes on (the chart's
    // "Keep running on trigger"); false: the first triggered sweep is held.
    bool keepRunning = true;
};

// How looking for the instrument ended.
struct Connection {
    bool found = false;
    // When not found: one line for the user, and whether the port itself
    // failed (a port named that could not be opened) rather than stayed
    // silent.
    QString problem;
    bool portFailed = false;
};

class Session final : public DecoderHost, public SearchPanel, public response::ResponseHost {
public:
    Session();
    ~Session() override;

    // Finds the instrument: on givenPort alone (one probe, about 2 s), or by
    // the window's search over the listed ports (up to 11 tries). Throws
    // Interrupted when a stop is asked for while it waits.
    Connection connect(const QString &givenPort);
    // One probe of entry, as connect() makes it, for a list of ports: the
    // model is forgotten first, and the port is closed again afterwards.
    PortAttempt probe(const PortInfo &entry);
    // The model the instrument announced (2 or 3; 0 for another digit).
    int deviceModel() const { return m_state.DeviceModel; }
    QString portPath() const { return m_port.device(); }

    // The panel's start with these settings: the start values, the time
    // base, the range and level, acquisition running; the next tick sends
    // the settings command.
    void start(const RunSettings &settings);
    // One tick of the panel's acquisition timer: nothing while acquisition is
    // held, the settings command when they changed, else the decoder the
    // time base calls for. Each whole frame reaches onSweep before tick()
    // returns.
    void tick();
    // The tick's period at this time base (300 or 500 ms), as the panel's:
    // the least time between two settings commands.
    int tickMs() const { return m_tickMs; }
    // The live read, called every few milliseconds: nothing while
    // acquisition is held; the settings command when they changed and the
    // last command is a tick old (a re-arm too, under keepRunning, once the
    // line has been silent for two frames' time after a triggered frame);
    // else readFrames(). Returns whether bytes came.
    bool pace();
    // Whole frames received (drawn or passed over after a command), and
    // re-arms sent after a silent line, since the session started.
    std::uint64_t wholeFrames() const;
    std::uint64_t rearms() const { return m_silence.count(); }
    // Reads as fast as frames come, instead of at the tick's period: gathers
    // the bytes waiting and, once they end with a whole frame
    // (endsWithWholeFrame), hands them to the decoder the time base calls
    // for, as a tick that sends nothing does. Returns whether bytes came.
    bool readFrames();
    // Acquisition is held at a triggered sweep (the panel's toggle pressed).
    bool held() const { return !m_timerEnabled; }
    bool portOpen() const { return m_port.isOpen(); }
    // The settings the next sweeps are captured with (those of the last
    // command sent).
    const sweeps::CaptureSettings &settingsInForce() const { return m_inForce; }

    // The window's close: when settings were sent and the port is open, the
    // reset command (time-base code '0', 1000 Hz, level 110, duty and edge
    // as they are); then the port closes.
    void finish();
    // Closes the port without sending anything (the generator stays as set).
    void close();

    // Called with every sweep captured, numbered by its frame's place among
    // the frames seen on the line in this session (a frame dropped on the
    // way is a gap in the numbers).
    std::function<void(const sweeps::Sweep &)> onSweep;

    // DecoderHost
    std::vector<std::uint8_t> readReceived() override;
    void waveClear() override;
    void waveAppend(double x, double y) override;
    int waveCount() const override;
    void markerAppend(double x, double y) override;
    void suspendDrawing() override;
    void resumeDrawing() override;
    void processEvents() override;
    void setToggleChecked(bool checked) override;
    void setTimerEnabled(bool enabled) override;
    void frameCaptured(std::span<const std::uint8_t> samples, int triggerIndex) override;

    // ResponseHost. applyPoint() sets the point's generator, time-base row
    // (code and time scale), level and edge and sends the settings command
    // at once, as the panel's tick sends it; returns the sweeps published so
    // far. Throws SerialError when the port failed.
    // restore() sends nothing: a response run is the session's whole life,
    // and finish() follows it with the window's close, whose reset is the one
    // command that ends the run.
    std::uint64_t applyPoint(const response::PlannedPoint &point) override;
    void restore() override;

    // SearchPanel
    QList<PortInfo> ports() override;
    void memoAppend(const QString &line) override;
    void showDutyControls() override;

private:
    void sendSettingsNow();
    void sendAsTick();
    void decode();
    sweeps::CaptureSettings settingsNow() const;
    // One frame's time at the settings in force: its capture and transfer.
    std::int64_t frameMs() const;

    ScopeState m_state;
    SerialPort m_port;
    QtWaits m_waits;
    FrameDecoder m_decoder;
    TimeBase m_timeBase = TimeBase::Ms1;
    int m_tickMs = 300;
    bool m_toggleChecked = false;
    bool m_timerEnabled = false;
    bool m_settingsSent = false;
    int m_waveCount = 0;
    sweeps::CaptureSettings m_inForce;
    std::uint64_t m_sweeps = 0;
    // Bytes gathered by readFrames() for the decoder's next read.
    QByteArray m_gathered;
    QElapsedTimer m_clock;
    CommandPacer m_pacer;
    SilenceRearm m_silence;
};

} // namespace cli
