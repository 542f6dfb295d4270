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
// where its own curve has fallen 3 dB. A corner is given only where measured
// points straddle the level, each clear of it by more than its uncertainty;
// it is interpolated linearly in log f between the two neighbouring points
// that cross the level there (a point exactly on the level is the corner).
// Crossings between points within their uncertainty of the level are one
// corner, not several: noise does not make a corner.
//
// Each corner and the peak carry what the points can tell of them: the two
// measured points they lie between, and an uncertainty (relative, in
// frequency) from that interval and from the gains' own. A feature is
// `located` when its points are within kCornerSpan (a peak's neighbours
// within kPeakSpan) of each other, or so close in gain that more points
// between them could not tell more; otherwise the grid is too coarse for
// it, and `nextRefinement` proposes the frequency to measure next.
//
// A slope is fitted (least squares in log f, weighted by the points'
// uncertainties) over the points well past a corner: from kSlopeStartFactor
// times a falling corner's frequency up to the next corner or the last
// point, or below a rising corner's frequency divided by that factor; at
// least kSlopeMinPoints spanning kSlopeMinDecades.
//
// Pure functions; no state; any thread.

#include "response/Gain.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace response {

inline constexpr double kCornerDropDb = 3.0;
inline constexpr double kCornerSpan = 0.005;
inline constexpr double kPeakSpan = 0.02;
inline constexpr double kEndRiseDb = 1.0;
inline constexpr double kSlopeStartFactor = 3.0;
inline constexpr int kSlopeMinPoints = 3;
inline constexpr double kSlopeMinDecades = 0.3;

// The largest gain measured; nullopt without a measured point.
std::optional<double> passbandMaxDb(const std::vector<ResponsePoint> &points);

struct Corner {
    double frequencyHz;
    bool falling; // the gain falls through the level as the frequency rises
    double lowHz = 0;  // the measured points it lies between
    double highHz = 0;
    double relativeUncertainty = 0; // of the frequency, expanded as the gains'
    bool located = false;
};
// Whether the largest gain is at an end of the points with its neighbour
// more than kEndRiseDb below it (beyond their uncertainties): the passband's
// maximum may lie beyond them, and so no −3 dB level is known (a high-pass
// measured below its corner only). A curve that flattens towards its end
// (a low-pass's 0.4 dB between its first two points at two a decade) is
// taken to have reached its passband.
bool stillRisingAtAnEnd(const std::vector<ResponsePoint> &points);

// Every crossing of (passband maximum − kCornerDropDb), in frequency order;
// none while the gain is still rising at an end.
std::vector<Corner> corners(const std::vector<ResponsePoint> &points);

struct Peak {
    double frequencyHz;
    double gainDb;
    double lowHz = 0;  // the neighbours of the largest gain (itself at an end)
    double highHz = 0;
    double relativeUncertainty = 0; // half the neighbours' span, relative
    bool located = false;
};
// The largest gain, refined by a parabola in log f through it and its two
// neighbours where it has both; nullopt without a measured point.
std::optional<Peak> peak(const std::vector<ResponsePoint> &points);

struct Band {
    double q;
    double relativeUncertainty; // from the two corners' and the peak's
    bool located;               // the two corners and the peak are
};
// A band's quality factor: the peak's frequency over the width between the
// rising corner below it and the falling corner above it; nullopt unless the
// curve has both.
std::optional<Band> band(const std::vector<ResponsePoint> &points);
std::optional<double> qualityFactor(const std::vector<ResponsePoint> &points);

// The next frequency to measure (whole hertz, within fromHz..toHz, not one
// measured yet) to locate a corner, or the peak of a band, that the points do
// not locate yet; nullopt when every one is located or no whole hertz
// between its points is left.
std::optional<std::int32_t> nextRefinement(const std::vector<ResponsePoint> &points,
                                           std::int32_t fromHz, std::int32_t toHz);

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
