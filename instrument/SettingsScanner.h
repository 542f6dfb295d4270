#pragma once
// Finds settings commands in the bytes the front panel writes, however they
// are cut into reads.
//
//   offset  content
//   0       start byte '$'
//   1       time-base code '0'..'4'
//   2..4    generator frequency in hertz, 24 bits, high byte first
//   5       duty cycle in percent
//   6       trigger level in tenths of a volt
//   7       trigger edge 'R' or 'F'
//
// A candidate is a '$' followed by seven bytes whose code and edge bytes are
// valid; anything else ('%' ahead of the command, noise, a '$' that starts no
// valid command) is skipped one byte at a time, so a value byte equal to '$'
// (a duty cycle of 36) never hides the command it belongs to.

#include "InstrumentSettings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

inline constexpr std::uint8_t kCommandStart = '$';
inline constexpr std::size_t kCommandLength = 8;

inline constexpr std::size_t kCmdOffTimeBase = 1;
inline constexpr std::size_t kCmdOffFreqHigh = 2;
inline constexpr std::size_t kCmdOffFreqMid = 3;
inline constexpr std::size_t kCmdOffFreqLow = 4;
inline constexpr std::size_t kCmdOffDuty = 5;
inline constexpr std::size_t kCmdOffLevel = 6;
inline constexpr std::size_t kCmdOffEdge = 7;

// Decodes one command; nullopt when it does not start with '$' or its code or
// edge byte is not one the instrument knows.
std::optional<InstrumentSettings>
decodeCommand(std::span<const std::uint8_t, kCommandLength> bytes);

class SettingsScanner {
public:
    // Takes the next bytes received, in order. Returns the settings of the
    // last complete command among everything fed so far that was not yet
    // returned, or nullopt. Accepts any input; keeps at most seven bytes of
    // an unfinished command between calls.
    std::optional<InstrumentSettings> feed(std::span<const std::uint8_t> bytes);

    // Forgets an unfinished command (the board reset).
    void reset();

private:
    std::vector<std::uint8_t> m_pending;
};
