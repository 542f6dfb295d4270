#pragma once
// The sample spacing each time-base code selects. Models 2 and 3 sample
// twice as fast at the top of the table and have a fifth code:
//
//   code   model 2 or 3   other models
//   '0'    20 us          40 us
//   '1'    40 us          80 us
//   '2'    80 us          200 us
//   '3'    200 us         400 us
//   '4'    400 us         (none)

#include <optional>

// Spacing in microseconds between two samples of a sweep for a time-base code
// on an instrument whose model digit is modelDigit ('0'..'9'); nullopt for a
// code that model does not have.
std::optional<int> sampleSpacingUs(char timeBaseCode, char modelDigit);
