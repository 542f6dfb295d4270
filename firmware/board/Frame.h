#pragma once
// The data frame the board sends for every sweep, 529 bytes, produced byte
// by byte as the UART takes them (no copy of the sweep):
//
//   offset  length  content
//   0       4       marker FF 55 F5 5F
//   4       1       time-base code of the sweep, '0'..'4'
//   5       1       model digit '3'
//   6       1       trigger level in tenths of a volt
//   7       1       trigger edge 'R' or 'F'
//   8       1       duty cycle in percent
//   9       500     samples, 0..255 standing for 0..10 V, in time order
//   509     2       trigger index, high byte first: 50 when the sweep
//                   triggered, 999 when it did not
//   511     2       frame number since the last reset, high byte first
//   513     16      0xA0 each
//
// Eight 0xA0 bytes in a row within a triggered frame ask the front panel to
// re-arm at once. The board never asks that: breakRearmRuns() takes a
// triggered sweep's samples of 0xA0 (6.27 V) one step lower where eight
// would follow each other, so a steady input there still holds the sweep.

#include "Settings.h"

#include <stdint.h>

namespace board {

const uint16_t kFrameLength = 529;
const uint8_t kMarker[4] = {0xFF, 0x55, 0xF5, 0x5F};
const uint8_t kPadByte = 0xA0;
const uint8_t kRearmRun = 8;

const uint16_t kFrameOffSamples = 9;
const uint16_t kFrameOffTrigger = 509;
const uint16_t kFrameOffNumber = 511;
const uint16_t kFrameOffPad = 513;

struct FrameSource {
    const uint8_t *samples = nullptr; // a complete sweep's ring
    uint16_t first = 0;               // where its sample 0 lies
    uint16_t triggerIndex = 999;
    uint16_t number = 0;
    Settings settings;                // those the sweep was taken with
};

// The frame's byte at offset (0..kFrameLength-1).
uint8_t frameByte(const FrameSource &frame, uint16_t offset);

// Lowers every eighth sample of 0xA0 in a row (in time order) by one.
void breakRearmRuns(uint8_t *samples, uint16_t first);

} // namespace board
