#pragma once
// What a measured response's curve says: its passband maximum, the −3 dB
// frequencies, the peak, a band's quality factor and the slopes past the
// corners.
//
// The points used are those with a measured gain: an upper bound, a point
// not measured and a clipped point say nothing exact about the curve and are
// left out. Gains are taken as they are (against the calibration or the
// ideal square wave, as the points were measured).
//
// The −3 dB frequencies are taken against the passband maximum (the largest
// gain measured), not against 0 dB: a calibrated through reads 0 dB there,
// and a circuit with gain or loss in its passband still has its corners
// where its own curve has fallen 3 dB. Each is interpolated linearly in
// log f between the two points that straddle the level.
//
// A slope is fitted (least squares in log f, weighted by the points'
// uncertainties) over the points well past a corner: from kSlopeStartFactor
// times a falling corner's frequency up to the next corner or the last
// point, or below a rising corner's frequency divided by that factor; at
// least kSlopeMinPoints spanning kSlopeMinDecades.
//
// Pure functions; no state; any thread.

#include "response/Gain.h"

#include <optional>
#include <vector>

namespace response {

inline constexpr double kCornerDropDb = 3.0;
inline constexpr double kSlopeStartFactor = 3.0;
inline constexpr int kSlopeMinPoints = 3;
inline constexpr double kSlopeMinDecades = 0.3;

// The largest gain measured; nullopt without a measured point.
std::optional<double> passbandMaxDb(const std::vector<ResponsePoint> &points);

struct Corner {
    double frequencyHz;
    bool falling; // the gain falls through the level as the frequency rises
};
// Every crossing of (passband maximum − kCornerDropDb), in frequency order.
std::vector<Corner> corners(const std::vector<ResponsePoint> &points);

struct Peak {
    double frequencyHz;
    double gainDb;
};
// The largest gain, refined by a parabola in log f through it and its two
// neighbours where it has both; nullopt without a measured point.
std::optional<Peak> peak(const std::vector<ResponsePoint> &points);

// A band's quality factor: the peak's frequency over the width between the
// rising corner below it and the falling corner above it; nullopt unless the
// curve has both.
std::optional<double> qualityFactor(const std::vector<ResponsePoint> &points);

struct Slope {
    double fromHz;
    double toHz;
    double dbPerDecade;
    double stdErrorDbPerDecade;
    int points;
};
// The slopes past the corners where the curve has one, in frequency order.
std::vector<Slope> slopes(const std::vector<ResponsePoint> &points);

} // namespace response
