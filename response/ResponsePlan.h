#pragma once
// The plan of a frequency-response run: the points to measure, each with the
// settings the panel applies for it (generator frequency and duty, time base,
// a trigger level that never triggers), and the least time the line and the
// instrument need for it.
//
// Choosing a point's time base: of the instrument's sample spacings, the
// shortest one whose sweep (500 samples) holds at least kMinPeriods periods
// and keeps the frequency at or below kMaxFractionOfRate of the sample rate.
// A shorter spacing is a sweep captured sooner and, with a sweep's 500
// samples fixed, the most samples a period that any allowed spacing gives.
// Among the time-base rows that share a spacing, the slowest row is taken:
// its sweep fills its time axis, so the panel shows it with the single-sweep
// decoder.
//
// Choosing a point's frequency: log-spaced from `fromHz` to `toHz`, rounded
// to whole hertz (the generator takes whole hertz), then moved by at most
// kMaxNudge of itself (at least one hertz) where an odd harmonic's alias would otherwise fall
// within kAliasGuardBins of the fundamental at that sample rate (the fit
// could not tell them apart), or where the harmonics the fit does not take
// out would leak more than kMaxLeakage into it (ToneFit's harmonicLeakage:
// the nearest frequency under it, else the one that leaks least).
// Duplicates after rounding are dropped.
//
// The least time of a point, on the line at 230400 baud (10 bits a byte):
// the settings command's bytes and pauses for the model (as
// control/SettingsCommand sends them), the frame in flight when the command
// arrives (counted whole: its capture at the spacing in force before the
// command and its transfer; for the first point, at the point's own
// spacing), then for each sweep averaged its capture (500 sample spacings)
// and its frame's transfer (529 bytes).
//
// Pure functions of their arguments; no state; any thread.

#include <cstdint>
#include <vector>

namespace response {

inline constexpr int kMinFrequencyHz = 31;
inline constexpr int kDutyPercent = 50;
// A level above either range: acquisition never holds on a trigger.
inline constexpr std::int32_t kNeverTriggerLevel = 110;
inline constexpr char kTriggerEdge = 'R';

inline constexpr double kMinPeriods = 3.0;
inline constexpr double kMaxFractionOfRate = 0.4;
// Below this many samples a period a point is marked "few-samples" (the
// panel's own rule for its frequency reading).
inline constexpr double kFewSamplesPerPeriod = 4.0;
inline constexpr int kMaxHarmonic = 15;
inline constexpr double kAliasGuardBins = 3.0;
inline constexpr double kMaxNudge = 0.02;
inline constexpr double kMaxLeakage = 0.003;

inline constexpr int kDefaultPointsPerDecade = 10;
inline constexpr int kDefaultSweepsPerPoint = 2;
inline constexpr int kMaxPointsPerDecade = 100;
inline constexpr int kMaxSweepsPerPoint = 64;

inline constexpr double kLineBitsPerSecond = 230400.0;
inline constexpr double kLineBitsPerByte = 10.0;

struct PlanRequest {
    int fromHz = kMinFrequencyHz;
    int toHz = 20000;
    int pointsPerDecade = kDefaultPointsPerDecade;
    int sweepsPerPoint = kDefaultSweepsPerPoint;
    int deviceModel = 0; // 2 or 3; 0 when no model was identified
};

// The least time of one point, in seconds.
struct PointTiming {
    double command = 0;  // the settings command's bytes and pauses
    double inFlight = 0; // the frame in flight when it arrives, passed over
    double sweeps = 0;   // each sweep averaged: its capture and its frame's transfer
    double total() const { return command + inFlight + sweeps; }
};

struct PlannedPoint {
    std::int32_t frequencyHz = 0; // what the generator is set to
    int dutyPercent = kDutyPercent;
    int timeBase = 0;             // row of the time-base table, 0 = 100 µs/div .. 6 = 10 ms/div
    char timeBaseCode = '0';      // the code that row sends for the plan's model
    double samplePeriodSeconds = 0;
    std::int32_t triggerLevel = kNeverTriggerLevel;
    char triggerEdge = kTriggerEdge;
    double periodsPerSweep = 0;
    double samplesPerPeriod = 0;
    bool fewSamples = false;      // fewer than kFewSamplesPerPeriod samples a period
    PointTiming minimum;
};

struct Plan {
    std::vector<PlannedPoint> points; // increasing frequency
    int sweepsPerPoint = kDefaultSweepsPerPoint;
    int deviceModel = 0;
    // The sum of the points' least times.
    double minimumSeconds() const;
};

// The highest frequency a plan measures for that model: kMaxFractionOfRate
// of its fastest sample rate, in whole hertz (20000 Hz for models 2 and 3,
// 10000 Hz otherwise).
int maxFrequencyHz(int deviceModel);

// The plan for a request. Frequencies are clamped to kMinFrequencyHz ..
// maxFrequencyHz(model) and put in order; points per decade to
// 1..kMaxPointsPerDecade; sweeps per point to 1..kMaxSweepsPerPoint. The
// first and last points are the two ends (after any nudge). Never empty.
Plan makePlan(const PlanRequest &request);

// A point at that frequency (as it is, not nudged) with the plan's model and
// sweeps, measured after the plan's last point: what makePlan adds for each
// of its frequencies, and a run for each point it adds to locate a corner or
// a peak.
PlannedPoint extraPoint(const Plan &plan, std::int32_t frequencyHz);

// The time-base row for a frequency on that model by the rule above, with
// its spacing; frequencies outside the plan's range take the nearest row
// that allows them as far as any does.
struct TimeBaseChoice {
    int timeBase = 0;
    char timeBaseCode = '0';
    double samplePeriodSeconds = 0;
};
TimeBaseChoice chooseTimeBase(double frequencyHz, int deviceModel);

// The alias of a frequency sampled at sampleRateHz: folded into 0 .. rate/2.
double foldedFrequency(double frequencyHz, double sampleRateHz);

// The settings command on the line for that model: bytes written and the
// pauses between them (control/SettingsCommand's framing).
struct CommandCost {
    int bytes = 0;
    int pauseMs = 0;
    double seconds() const { return bytes * kLineBitsPerByte / kLineBitsPerSecond + pauseMs / 1000.0; }
};
CommandCost settingsCommandCost(int deviceModel);

// One sweep at that spacing: its capture and its frame's transfer, seconds.
double sweepSeconds(double samplePeriodSeconds);

// The acquisition tick while a run measures at that spacing, in whole
// milliseconds: kRunTickMargin times one sweep's capture and transfer
// (sweepSeconds), rounded up, and at least kMinRunTickMs. Every read then
// holds at least one frame's time of the line, so no frame is spread over
// more than two reads (the decoders pass over a frame cut into three).
inline constexpr double kRunTickMargin = 1.1;
inline constexpr int kMinRunTickMs = 30;
int runTickMs(double samplePeriodSeconds);

} // namespace response
