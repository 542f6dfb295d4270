#pragma once
// Where a sweep triggers: the first sample at which the signal crosses the
// trigger level in the direction of the trigger edge.

#include <cstdint>
#include <span>

// Trigger index of a sweep that did not trigger.
inline constexpr std::uint16_t kNoTrigger = 999;

// Sample value that a level in tenths of a volt stands for: level * 255 / 100,
// truncated. Levels above 100 give values no sample reaches.
int triggerThreshold(int levelTenths);

// Index i (1 <= i < samples.size()) of the first crossing: for edge 'R'
// sample i-1 below the threshold and sample i at or above it; for any other
// edge ('F') sample i-1 at or above it and sample i below. kNoTrigger when the
// sweep has no such crossing.
std::uint16_t findTrigger(std::span<const std::uint8_t> samples, int levelTenths, char edge);
