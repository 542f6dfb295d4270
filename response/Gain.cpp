/*
 * Turns a fitted amplitude into a gain in dB with its doubt and flags. gainPoint first compares
 * the amplitude with the ideal square wave's fundamental, then subtracts what Calibration::at
 * gives for the set frequency. Those through gains are themselves points of an uncalibrated
 * response, filtered and sorted by fromPoints. Flags gathered on the way stay with the point and
 * turn into words and back through one table.
 */
#include "response/Gain.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace response {

namespace {

// Both directions of the conversion read this table, and its order is the order of the words
// written. A flag without an entry would be dropped silently by flagWords, and its word refused by
// flagsFromWords.
constexpr std::array<std::pair<Flag, std::string_view>, 9> kWords{{
    {kUpperBound, "upper-bound"},
    {kUncalibrated, "uncalibrated"},
    {kFewSamples, "few-samples"},
    {kClipped, "clipped"},
    {kHarmonicAlias, "harmonic-alias"},
    {kOffFrequency, "off-frequency"},
    {kNoSweep, "no-sweep"},
    {kFewerSweeps, "fewer-sweeps"},
    {kNoFit, "no-fit"},
}};

// For ratios of amplitudes, which must be above zero: 0.5 gives about −6.02 dB.
double dbOf(double ratio) { return 20 * std::log10(ratio); }

// A point whose harmonics' aliases weigh more in its doubt than the fit's
// own residual, and more than this (expanded), says "harmonic-alias".
constexpr double kAliasFlagDb = 0.1;

// An amplitude's relative standard error as an expanded uncertainty in dB.
double expandedDb(double volts, double stdErrorVolts)
{
    // This is the slope of 20 log10(v) times the error, so it holds for small errors: 1 % of the
    // amplitude gives about 0.17 dB once expanded by 2.
    return kCoverageFactor * 20 / std::numbers::ln10 * stdErrorVolts / volts;
}

} // namespace

double idealFundamentalVolts()
{
    const double swing = (kGeneratorHighCode - kGeneratorLowCode) * kSampleStepVolts;
    return 4 / std::numbers::pi * swing / 2;
}

std::string flagWords(unsigned flags)
{
    std::string out;
    for (const auto &[f, word] : kWords) {
        if ((flags & f) == 0)
            continue;
        if (!out.empty())
            out += ' ';
        out += word;
    }
    return out;
}

std::optional<unsigned> flagsFromWords(std::string_view words)
{
    unsigned flags = 0;
    std::size_t pos = 0;
    while (pos < words.size()) {
        // Extra blanks are skipped, so empty or blank text gives an empty set rather than a
        // failure.
        if (words[pos] == ' ') {
            ++pos;
            continue;
        }
        // For the last word find returns npos, which min turns into the end of the text.
        const std::size_t end = std::min(words.find(' ', pos), words.size());
        const std::string_view word = words.substr(pos, end - pos);
        const auto known = std::find_if(kWords.begin(), kWords.end(),
                                        [&](const auto &entry) { return entry.second == word; });
        if (known == kWords.end())
            return std::nullopt;
        flags |= known->first;
        pos = end;
    }
    return flags;
}

std::optional<Calibration> Calibration::fromPoints(const std::vector<ResponsePoint> &points,
                                                   std::string *error)
{
    const auto fail = [&](std::string why) -> std::optional<Calibration> {
        if (error)
            *error = std::move(why);
        return std::nullopt;
    };
    Calibration c;
    for (const ResponsePoint &p : points) {
        // Every point kept has both a gain and an uncertainty, which at() dereferences without a
        // test. Unusable points are skipped before the check below, so they cannot make the whole
        // calibration fail.
        if (!p.gainDb || !p.uncertaintyDb || p.has(kUpperBound) || (p.flags & kNotMeasured) != 0
            || p.has(kClipped))
            continue;
        if (!p.has(kUncalibrated))
            return fail("the point at " + std::to_string(p.setFrequencyHz)
                        + " Hz is not against the ideal square wave: a calibration is a response "
                          "measured uncalibrated on a through connection");
        c.m_points.push_back(p);
    }
    if (c.m_points.empty())
        return fail("no measured point to calibrate with");
    // at() searches by bisection and takes the ends as its range, so the order must be ascending.
    std::sort(c.m_points.begin(), c.m_points.end(),
              [](const ResponsePoint &a, const ResponsePoint &b) {
                  return a.setFrequencyHz < b.setFrequencyHz;
              });
    return c;
}

std::optional<Calibration::At> Calibration::at(double frequencyHz) const
{
    if (m_points.empty() || frequencyHz < m_points.front().setFrequencyHz
        || frequencyHz > m_points.back().setFrequencyHz)
        return std::nullopt;
    const auto upper = std::lower_bound(
        m_points.begin(), m_points.end(), frequencyHz,
        [](const ResponsePoint &p, double f) { return p.setFrequencyHz < f; });
    // The range test above means that a point was found. Past this line the point before it lies
    // strictly lower, so the logarithm divided by below is not zero.
    if (upper->setFrequencyHz == frequencyHz || upper == m_points.begin())
        return At{*upper->gainDb, *upper->uncertaintyDb};
    const ResponsePoint &lower = *(upper - 1);
    // Halfway in log f, not in f: 2000 Hz between 1000 and 4000 Hz gives t = 0.5, so gains of −0.2
    // and −0.4 dB give −0.3 dB.
    const double t = std::log(frequencyHz / lower.setFrequencyHz)
        / std::log(static_cast<double>(upper->setFrequencyHz) / lower.setFrequencyHz);
    return At{*lower.gainDb + t * (*upper->gainDb - *lower.gainDb),
              *lower.uncertaintyDb + t * (*upper->uncertaintyDb - *lower.uncertaintyDb)};
}

ResponsePoint gainPoint(std::int32_t setFrequencyHz, const PointMeasurement &m, bool fewSamples,
                        const std::optional<Calibration> &calibration)
{
    // Written as !(x > 0) so that NaN is refused along with zero and negative amplitudes, which
    // have no logarithm.
    if (!m.valid || !(m.amplitudeVolts > 0) || !std::isfinite(m.amplitudeVolts)
        || !std::isfinite(m.amplitudeStdErrorVolts))
        return missingPoint(setFrequencyHz, fewSamples, kNoFit);
    ResponsePoint p;
    p.setFrequencyHz = setFrequencyHz;
    if (m.frequencyMeasured)
        p.measuredFrequencyHz = m.frequencyHz;
    p.flags |= fewSamples ? kFewSamples : 0u;
    p.flags |= m.clipped ? kClipped : 0u;
    p.flags |= m.aliasOnFundamental ? kHarmonicAlias : 0u;
    p.flags |= m.frequencyAtEdge ? kOffFrequency : 0u;

    // The far harmonics' aliases that fall on the fundamental, at the level
    // of the highest harmonic fitted (at least the generator's own where
    // that level still rose there, or where none was fitted): a doubt of
    // the fit's kind that the fit cannot see, added to its own.
    const double level = m.harmonicTerms == 0 || m.harmonicsRising
        ? std::max(m.harmonicLevelVolts, idealFundamentalVolts())
        : m.harmonicLevelVolts;
    const double aliasVolts = level * m.aliasLeakage;
    // Independent doubts add in quadrature: 3 mV and 4 mV make 5 mV.
    const double stdError = std::hypot(m.amplitudeStdErrorVolts, aliasVolts);
    bool upperBound = m.upperBound;
    double amplitude = m.amplitudeVolts;
    if (!upperBound && m.amplitudeVolts < kDetectionFactor * stdError) {
        // The aliases could make up what was read: only a bound.
        upperBound = true;
        amplitude = m.amplitudeVolts + kDetectionFactor * stdError;
    }
    // By the formula in expandedDb, the 0.1 dB limit is reached when the aliases are about 0.6 %
    // of the amplitude.
    if (!m.upperBound && aliasVolts > m.amplitudeStdErrorVolts
        && expandedDb(m.amplitudeVolts, aliasVolts) > kAliasFlagDb)
        p.flags |= kHarmonicAlias;

    double gain = dbOf(amplitude / idealFundamentalVolts());
    double uncertainty = expandedDb(m.amplitudeVolts, stdError);
    const std::optional<Calibration::At> through =
        calibration ? calibration->at(setFrequencyHz) : std::nullopt;
    // No calibration and a frequency outside its range end alike, flagged uncalibrated. Otherwise
    // −3.2 dB against a through gain of −0.2 dB becomes −3.0 dB.
    if (through) {
        gain -= through->gainDb;
        uncertainty = std::hypot(uncertainty, through->uncertaintyDb);
    } else {
        p.flags |= kUncalibrated;
    }
    // A bound leaves uncertaintyDb empty; its doubt is moved into the gain, so −40 dB with 0.3 dB
    // of calibration doubt is given as −39.7 dB.
    if (upperBound) {
        p.flags |= kUpperBound;
        // The bound stays a bound after the calibration's own doubt.
        p.gainDb = gain + (through ? through->uncertaintyDb : 0.0);
    } else {
        p.gainDb = gain;
        p.uncertaintyDb = uncertainty;
    }
    return p;
}

ResponsePoint missingPoint(std::int32_t setFrequencyHz, bool fewSamples, Flag why)
{
    ResponsePoint p;
    p.setFrequencyHz = setFrequencyHz;
    p.flags = why | (fewSamples ? kFewSamples : 0u);
    return p;
}

} // namespace response
