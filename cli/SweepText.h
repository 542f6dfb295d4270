#pragma once
// A captured sweep as capture writes it: CSV rows (time, volts, sweep
// number; all 500 samples) or one JSON object on one line.
//
// Pure functions; callable from any thread.

#include "sweep/Sweep.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace cli {

// Seconds from the sweep's first sample to sample i: the integer i ×
// timeScale over 500 units, divided once, so that 40 µs steps read
// 0.00004, 0.00008, ...; 0 while the time scale is unknown.
double sampleSeconds(const sweeps::CaptureSettings &settings, int i);

// Samples a second, 500 × units a second over the time scale (25000 at
// 40 µs); nullopt while the time scale is unknown.
std::optional<double> sampleRateHz(const sweeps::CaptureSettings &settings);

// The local time with its offset from UTC, "2025-03-01T14:05:09.120+01:00".
QString localTimestamp(const QDateTime &when);

// "time_s,volts,sweep\n".
QByteArray captureCsvHeader();
// 500 lines "time_s,volts,number\n", numbers in plain notation.
QByteArray captureCsvRows(const sweeps::Sweep &sweep, std::uint64_t number);
// One line, ending in '\n':
// {"sweep":1,"time":"...","time_base":"1ms","model":3,"sample_period_s":0.00004,
//  "sample_rate_hz":25000,"range_v":10,"generator_hz":1000,"duty_percent":50,
//  "level_v":2.5,"edge":"rising","trigger_index":123,"trigger_s":0.00492,
//  "volts":[0.196078431372549,...]}
// level_v and edge are null without a trigger level (at or above the
// range); trigger_index and trigger_s are null for a sweep that did not
// trigger.
QByteArray captureJsonLine(const sweeps::Sweep &sweep, std::uint64_t number,
                           const QDateTime &when);

} // namespace cli
