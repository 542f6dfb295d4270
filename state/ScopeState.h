#pragma once
// The scope state: the plain fields of the main window that every handler
// reads and writes in place. No Qt, no accessors, no change signals.
// Every field is zero when the window is created; FormCreate gives them their
// start values once the device search is over.

#include <cstdint>

// Acquisition modes (ScopeState::AcqMode).
inline constexpr char kAcqModeStop = 'X';      // stop requested; the decoders honour it
inline constexpr char kAcqModeNoTrigger = '%'; // trigger level above the range; also the
                                               // mode once a stop or a trigger took effect
inline constexpr char kAcqModeTrigger = 'T';   // trigger level within the range

struct ScopeState {
    // False while a device search runs and after the port reports that it
    // closed; the acquisition tick does nothing while it is false.
    bool Ready = false;
    // Position reached within a sweep cut off at the end of a read;
    // 499 means no partial sweep is pending, -6..498 a frame in progress.
    std::int32_t SampleIndex = 0;
    // Time, in the time axis's unit, that the 500 samples of a sweep span.
    std::int32_t TimeScale = 0;
    // The settings must go to the instrument at the next tick.
    bool SettingsDirty = false;
    // Time-base code "0".."4" for the settings command.
    char TimeBaseCode = 0;
    // Generator frequency in hertz and duty cycle in percent.
    std::int32_t GenFrequency = 0;
    std::uint8_t GenDuty = 0;
    // Trigger level in tenths of a volt, 0..110 (110 lies above both ranges).
    std::int32_t TriggerLevel = 0;
    // 'R' rising or 'F' falling.
    char TriggerEdge = 0;
    // Decoder state: the last three bytes of the previous read, oldest first.
    std::uint8_t TailBytes[3] = {0, 0, 0};
    // Full scale of the voltage axis in volts: 10 or 5 (0 before the first
    // time base is applied).
    std::int32_t VoltRange = 0;
    // Acquisition mode: kAcqModeStop, kAcqModeNoTrigger or kAcqModeTrigger.
    char AcqMode = 0;
    // Decoder state: 'X' once a frame start has been seen (never cleared).
    char SyncSeen = 0;
    // Decoder state: '2' the previous read ended after sample 499, '1' after
    // the high trigger-index byte, '3' after the trigger index but before
    // the frame's last closing byte (the frame waits, undrawn, for them),
    // '%' (or 0) none of these.
    char SplitState = 0;
    // Decoder state: the high trigger-index byte saved with SplitState '1'.
    std::uint8_t SplitTriggerHigh = 0;
    // Model the instrument announced: 2 or 3; 0 until a known model answered.
    std::int32_t DeviceModel = 0;
    // A device search may go on; cleared by the splash window's skip button.
    bool Searching = false;
    // Decoder state: frames whose marker arrives next are passed over
    // unseen, because they may have been captured before the last settings
    // command took effect. Set after every command; counts down per frame.
    std::int32_t StaleFrames = 0;
    // The Normal or Auto trigger mode, chosen with the panel's selector or
    // the chart's menu: a triggered sweep is drawn with its marker and
    // acquisition goes on instead of holding it. Off by default (Single).
    bool KeepRunning = false;
};
