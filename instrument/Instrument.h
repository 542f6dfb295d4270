#pragma once
// The virtual instrument: publishes a pseudo-terminal as a port, behaves like
// the oscilloscope board behind it, and runs until told to stop.
//
// Each time the front panel opens the port the board resets: the settings
// return to their defaults and, after the announce delay, it sends its
// announcement (reset noise if asked, the marker, the model digit) and starts
// sweeping. A sweep takes 500 sample spacings to acquire; its frame then
// takes 529 bytes of line time to send; the next sweep starts when the frame
// has gone.
//
// Commands are taken between sweeps, as the board's firmware does: a command
// counts once its last byte has arrived, and it applies (time base, trigger,
// generator) from the first sweep that starts after that. The sweep under way
// finishes with the settings it began with and its frame is sent. So after a
// command, the frame of the sweep under way (or on the line) still shows the
// old settings, and every later one the new.
//
// The line never waits for the front panel: bytes go out on time whether or
// not anyone reads, and those the terminal has no room for are lost and
// counted (a message on stderr at the first loss after an open, and the count
// when the port closes). Nothing is written while the port is closed.
//
// Single-threaded: one poll() loop that sleeps until input arrives, the stop
// descriptor becomes readable or the next bytes are due.

#include "InstrumentSettings.h"
#include "LineFaults.h"
#include "LinePacer.h"
#include "Options.h"
#include "PortLink.h"
#include "PseudoTerminal.h"
#include "Recorder.h"
#include "SettingsScanner.h"
#include "SquareWaveInput.h"

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <vector>

class Instrument {
public:
    // stopFd becomes readable when the instrument is to end (a signal
    // arrived). options and recorder must outlive the instrument.
    Instrument(const Options &options, Recorder &recorder, int stopFd);

    // Runs until stopFd is readable or, with a frame limit, until the port
    // is closed after the last frame (exit status 0), or until the port
    // cannot be published (status 1, message on stderr). The link is removed
    // whichever way it ends.
    int run();

private:
    enum class Stage {
        Closed,    // no one has the port open
        Resetting, // opened; the announcement is due at m_deadline
        Acquiring, // sweep started at m_sweepStart, done at m_deadline
        Sending,   // the sweep's frame is on the line
        Silent,    // opened, but this board never speaks
        Holding,   // a triggered frame was sent; the next command re-arms (--hold-after-trigger)
    };

    int serve();
    bool publish();
    void hangUp(double now);
    void onOpened(double now);
    void onClosed(double now);
    // Reads every byte waiting; false when the port turned out to be closed.
    // The board must have been advanced to now first, so that a sweep that
    // ended before the command came is sent with the settings it was taken with.
    bool readInput(double now);
    // Keeps a command just received for the next sweep to start; a sweep
    // under way with other settings is dropped and begun anew at now.
    void takeCommand(const InstrumentSettings &command, double now);
    // Moves the board along to now: announcement, sweeps, bytes due.
    void advance(double now);
    void startSweep(double start);
    void queueSweep(double acquiredAt);
    void queueBytes(std::span<const std::uint8_t> bytes, double notBefore);
    void writeDue(double now);
    // Says on stderr how many bytes the terminal refused since the port was
    // opened, if any, and starts counting afresh.
    void reportLosses();
    double sweepSeconds() const;
    double nextWake(double now) const;
    // Sleeps up to seconds; true when the stop descriptor became readable.
    bool waitForStop(double seconds) const;
    bool frameLimitReached() const;

    const Options &m_options;
    Recorder &m_recorder;
    int m_stopFd;

    std::mt19937 m_random;
    SquareWaveInput m_input;
    LineFaults m_faults;
    SettingsScanner m_scanner;
    LinePacer m_pacer;
    PseudoTerminal m_terminal;
    PortLink m_link;

    // The settings of the sweep under way (or of the last one).
    InstrumentSettings m_settings;
    int m_spacingUs = 0;
    // A command received since that sweep started; the next sweep takes it.
    std::optional<InstrumentSettings> m_nextSettings;
    Stage m_stage = Stage::Closed;
    bool m_lastTriggered = false; // the frame on the line triggered
    double m_deadline = 0.0;
    double m_sweepStart = 0.0;
    // The last bytes queued for the line, so junk never completes a marker
    // with them.
    std::vector<std::uint8_t> m_lineTail;
    std::uint16_t m_frameNumber = 0;
    std::uint64_t m_framesSent = 0;
    // Bytes the terminal had no room for since the port was opened.
    std::uint64_t m_bytesLost = 0;
    bool m_hungUp = false;
    bool m_published = false;
    double m_republishAt = 0.0;
};
