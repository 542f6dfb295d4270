#pragma once
// The settings command: the eight bytes that tell the instrument the time
// base, the generator's frequency and duty cycle, the trigger level and the
// trigger edge, and the framing in which each instrument model takes them.
// The instrument sends no reply.
//
//   offset  content                                   from
//   0       start byte '$' (0x24)                      constant
//   1       time-base code '0'..'4'                    TimeBaseCode
//   2       generator frequency, bits 23..16           GenFrequency
//   3       generator frequency, bits 15..8            GenFrequency
//   4       generator frequency, bits 7..0             GenFrequency
//   5       duty cycle in percent, 0..100              GenDuty
//   6       trigger level in tenths of a volt, 0..110  TriggerLevel, low byte
//   7       trigger edge 'R' or 'F'                    TriggerEdge
//
// No length, terminator, escape or checksum: a byte equal to '$' or to any
// other marker goes out as it is.

#include "link/SerialIo.h"
#include "link/Waits.h"
#include "state/ScopeState.h"

#include <array>
#include <cstddef>
#include <cstdint>

using SettingsCommand = std::array<std::uint8_t, 8>;

inline constexpr std::uint8_t kSettingsStart = '$';
// Sent ahead of the command to an instrument of model 3.
inline constexpr std::uint8_t kSettingsPrefixModel3 = '%';
// Pause after the model-3 prefix and between the two copies of the command.
inline constexpr int kSettingsPauseMs = 50;

// Byte offsets within the command.
inline constexpr std::size_t kOffStart = 0;
inline constexpr std::size_t kOffTimeBase = 1;
inline constexpr std::size_t kOffFreqHigh = 2;
inline constexpr std::size_t kOffFreqMid = 3;
inline constexpr std::size_t kOffFreqLow = 4;
inline constexpr std::size_t kOffDuty = 5;
inline constexpr std::size_t kOffLevel = 6;
inline constexpr std::size_t kOffEdge = 7;

// The drain before a command ends at the first read that finds nothing. It
// also ends after kDrainMaxReads reads, or once the reads after the first
// have brought more than a second of the line (230400 baud 8N1: 23,040
// bytes), so a port that never runs dry cannot hold the window.
inline constexpr int kDrainMaxReads = 256;
inline constexpr int kDrainMaxBytesAfterFirst = 23040;

// The command for the fields of state. The frequency is taken as a 24-bit
// number (31..200000 Hz fits); only the low byte of the level is sent.
SettingsCommand buildSettingsCommand(const ScopeState &state);

// Discards every byte waiting on port (see the drain bound above), then
// writes the command in the framing of state.DeviceModel, then discards what
// arrived meanwhile (the same drain), since the instrument captured it with
// the old settings:
//   2      the eight bytes as eight one-byte writes, once, no pause;
//   3      '%', pause, the command, pause, the command;
//   other  the command, pause, the command (0: no model identified).
// The pauses are waits.sleepMs(kSettingsPauseMs); no events run during them.
// Reads nothing but state. A SerialError of the port (a closed port throws
// on the first read) propagates, and then nothing has been written. Write
// failures are not reported by the port and do not stop the sequence.
void sendSettings(const ScopeState &state, SerialIo &port, Waits &waits);
