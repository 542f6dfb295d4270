#pragma once
// The gain of a measured point, in dB, against a reference:
//
// - uncalibrated: an ideal square wave of the board generator's levels,
//   whose fundamental is (4/π) × half its swing; every such point says
//   "uncalibrated";
// - calibrated: a response measured on a through connection (generator
//   wired straight to the input, itself against the ideal square wave),
//   whose gain at the point's set frequency (interpolated linearly in log f
//   between its points where needed) is 0 dB. A point outside the
//   calibration's range falls back to the ideal square wave and says so.
//
// The uncertainty given is expanded with kCoverageFactor (about 95 % of
// points when the fit's errors are normal): the fit's standard error of the
// amplitude (with the share of the harmonics' aliases that fall on the
// fundamental: ToneFit's leakage at the level of the harmonics fitted,
// flagged "harmonic-alias" where it outweighs the fit's own), in dB,
// combined in quadrature with the calibration's. A point those aliases
// could make up is an upper bound.
//
// Pure values and functions; no state; any thread.

#include "response/ToneFit.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace response {

// The board generator's levels as sample codes (0.2 V and 4.8 V).
inline constexpr int kGeneratorLowCode = 5;
inline constexpr int kGeneratorHighCode = 122;
inline constexpr double kCoverageFactor = 2.0;

// The fundamental's amplitude of an ideal square wave between the
// generator's levels, in volts.
double idealFundamentalVolts();

// What a point's number may lack, said beside it in every view.
enum Flag : unsigned {
    kUpperBound = 1u << 0,   // below the noise floor: the gain is an upper bound
    kUncalibrated = 1u << 1, // against the ideal square wave, not a calibration
    kFewSamples = 1u << 2,   // fewer than four samples a period
    kClipped = 1u << 3,      // the wave reached the end of the input's range
    kHarmonicAlias = 1u << 4, // a harmonic's alias lies on the fundamental
    kOffFrequency = 1u << 5, // the generator was not found near its set frequency
    kNoSweep = 1u << 6,      // no sweep of the point's own arrived: not measured
    kFewerSweeps = 1u << 7,  // measured from fewer sweeps than planned (the rest never came)
    kNoFit = 1u << 8,        // its sweeps came, but no wave could be fitted to them: not measured
};
inline constexpr unsigned kAllFlags = (1u << 9) - 1;
// A point without a gain says why with one of these.
inline constexpr unsigned kNotMeasured = kNoSweep | kNoFit;

// The words of a set of flags ("upper-bound", "uncalibrated", "few-samples",
// "clipped", "harmonic-alias", "off-frequency", "no-sweep", "fewer-sweeps",
// "no-fit") joined by single blanks in the order above, and a set read back
// from such words (nullopt for a word it does not know).
std::string flagWords(unsigned flags);
std::optional<unsigned> flagsFromWords(std::string_view words);

// One point of a response: a CSV row.
struct ResponsePoint {
    std::int32_t setFrequencyHz = 0;
    std::optional<double> measuredFrequencyHz; // none when not measured
    std::optional<double> gainDb;              // none for a point not measured
    std::optional<double> uncertaintyDb;       // expanded; none for an upper bound
    unsigned flags = 0;

    bool has(Flag f) const { return (flags & f) != 0; }
    bool operator==(const ResponsePoint &) const = default;
};

// What a measurement can be: a gain beyond kMaxGainMagnitudeDb or an
// uncertainty beyond kMaxUncertaintyDb (8-bit samples of a 0..10 V input
// span about 50 dB) is no measurement, and is refused wherever read.
inline constexpr double kMaxGainMagnitudeDb = 200;
inline constexpr double kMaxUncertaintyDb = 100;

// A response measured on a through connection, kept as the 0 dB of later
// runs. Its points must all be against the ideal square wave; upper bounds,
// points not measured and clipped points (the wave cut by the input's range:
// no true gain) are left out.
class Calibration {
public:
    // nullopt, with the reason in *error, when the points cannot serve: none
    // usable, or one not against the ideal square wave.
    static std::optional<Calibration> fromPoints(const std::vector<ResponsePoint> &points,
                                                 std::string *error = nullptr);

    struct At {
        double gainDb;
        double uncertaintyDb; // expanded, as in the CSV
    };
    // The through gain at a set frequency; nullopt outside its range.
    std::optional<At> at(double frequencyHz) const;
    const std::vector<ResponsePoint> &points() const { return m_points; }

private:
    std::vector<ResponsePoint> m_points; // increasing frequency, each with a gain
};

// The row for a measured point. `fewSamples` comes from the plan. A
// measurement that is not valid, or whose gain would not be a finite
// number, gives a point not measured, marked "no-fit".
ResponsePoint gainPoint(std::int32_t setFrequencyHz, const PointMeasurement &measurement,
                        bool fewSamples, const std::optional<Calibration> &calibration);

// The row for a point not measured: `why` is kNoSweep (no sweep of its own
// arrived) or kNoFit (its sweeps came, nothing could be fitted).
ResponsePoint missingPoint(std::int32_t setFrequencyHz, bool fewSamples, Flag why = kNoSweep);

} // namespace response
