#pragma once
// Settings commands out of the received byte stream, one byte at a time:
//
//   offset  content
//   0       '$'
//   1       time-base code '0'..'4'
//   2..4    generator frequency in Hz, 24 bits, high byte first (<= 200000)
//   5       duty cycle in percent (<= 100)
//   6       trigger level in tenths of a volt (<= 110)
//   7       trigger edge 'R' or 'F'
//
// Bytes outside a command (the '%' model 3 gets first, frame bytes echoed
// by nobody, line noise) are skipped. A '$' that starts no valid command is
// passed over and the search goes on from the byte after it, so a value
// byte equal to '$' (a duty of 36) inside a good command is read as a value
// and a good command right after a broken one is still found. A command
// whose bytes stop coming is dropped once two ticks have passed since its
// '$' (the board's tick is 16.4 ms: a command's eight bytes take 0.4 ms on
// the line, model 3's copies come 50 ms apart), so a partial command never
// swallows the next one whole.

#include "Settings.h"

#include <stdint.h>

namespace board {

const uint8_t kCommandStart = '$';
const uint8_t kCommandLength = 8;
const uint32_t kMaxFrequencyHz = 200000;
const uint8_t kMaxDutyPercent = 100;
const uint8_t kMaxTriggerLevel = 110;
// Ticks after its '$' at which an unfinished command is dropped.
const uint8_t kCommandTimeoutTicks = 2;

// True when the eight bytes are a valid command; its settings go to out.
bool decodeCommand(const uint8_t *bytes, Settings &out);

class CommandParser {
public:
    // Takes one received byte at tick now (any counter that wraps at 256).
    // True when this byte completed a valid command; command() holds it.
    bool feed(uint8_t byte, uint8_t now);
    const Settings &command() const { return m_command; }

private:
    // Drops the first pending byte and everything up to the next '$'.
    void resync();

    uint8_t m_pending[kCommandLength] = {};
    uint8_t m_count = 0;
    uint8_t m_startTick = 0;
    Settings m_command;
};

} // namespace board
