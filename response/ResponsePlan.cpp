#include "response/ResponsePlan.h"

#include "response/ToneFit.h"

#include "acquire/FrameFormat.h"
#include "control/SettingsCommand.h"
#include "rules/TimeBaseTable.h"
#include "link/SerialIo.h"
#include "state/ScopeState.h"
#include "sweep/Sweep.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace response {

namespace {

struct Spacing {
    int timeBase;
    char code;
    double seconds;
};

// The instrument's distinct sample spacings for a model, shortest first,
// each with the slowest row that uses it.
std::vector<Spacing> spacings(int deviceModel)
{
    std::vector<Spacing> out;
    for (int row = kTimeBaseCount - 1; row >= 0; --row) {
        const TimeBaseRow r = timeBaseRow(static_cast<TimeBase>(row), deviceModel);
        const double seconds = r.timeScale * sweeps::secondsPerUnit(r.unit) / sweeps::kSamples;
        const bool known = std::any_of(out.begin(), out.end(), [&](const Spacing &s) {
            return std::abs(s.seconds - seconds) < 1e-12;
        });
        if (!known)
            out.push_back({row, r.code, seconds});
    }
    std::sort(out.begin(), out.end(),
              [](const Spacing &a, const Spacing &b) { return a.seconds < b.seconds; });
    return out;
}

bool allows(const Spacing &s, double frequencyHz)
{
    const double periods = sweeps::kSamples * s.seconds * frequencyHz;
    return periods >= kMinPeriods && frequencyHz <= kMaxFractionOfRate / s.seconds;
}

Spacing chooseSpacing(double frequencyHz, int deviceModel)
{
    const std::vector<Spacing> all = spacings(deviceModel);
    for (const Spacing &s : all) {
        if (allows(s, frequencyHz))
            return s;
    }
    // Outside every spacing's reach: too few periods even at the slowest,
    // or too close to the rate even at the fastest.
    return frequencyHz <= kMaxFractionOfRate / all.front().seconds ? all.back() : all.front();
}

// Whether an odd harmonic's alias lands too near the fundamental for a fit
// over one sweep to separate them.
bool aliasNearFundamental(double frequencyHz, double samplePeriodSeconds)
{
    const double rate = 1.0 / samplePeriodSeconds;
    const double bin = rate / sweeps::kSamples;
    for (int k = 3; k <= kMaxHarmonic; k += 2) {
        if (std::abs(foldedFrequency(k * frequencyHz, rate) - frequencyHz) < kAliasGuardBins * bin)
            return true;
    }
    return false;
}

// The whole-hertz frequency nearest `nominal` (within kMaxNudge of it and
// inside lo..hi) whose fitted harmonics' aliases keep clear of it and whose
// far harmonics leak no more than kMaxLeakage into it; failing that, the one
// clear of the fitted harmonics that leaks least; `nominal` when none is
// clear.
int clearFrequency(int nominal, int lo, int hi, int deviceModel)
{
    // At least a hertz either way: at 49 Hz 2 % is less than one.
    const int reach = std::max(1, static_cast<int>(std::floor(kMaxNudge * nominal)));
    int best = nominal;
    double bestLeakage = std::numeric_limits<double>::infinity();
    for (int step = 0; step <= 2 * reach; ++step) {
        const int offset = step % 2 == 0 ? step / 2 : -(step + 1) / 2;
        const int f = nominal + offset;
        if (f < lo || f > hi)
            continue;
        const double spacing = chooseSpacing(f, deviceModel).seconds;
        if (aliasNearFundamental(f, spacing))
            continue;
        const double leakage = harmonicLeakage(f, spacing);
        if (leakage <= kMaxLeakage)
            return f;
        if (leakage < bestLeakage) {
            best = f;
            bestLeakage = leakage;
        }
    }
    return best;
}

class CountingPort final : public SerialIo {
public:
    int bytes = 0;
    void setDevice(const QString &) override {}
    QString device() const override { return {}; }
    void openPort() override {}
    void closePort() override {}
    bool isOpen() const override { return true; }
    QByteArray readReceived() override { return {}; }
    int writeBytes(const QByteArray &b) override
    {
        bytes += static_cast<int>(b.size());
        return static_cast<int>(b.size());
    }
    bool hasReceived() override { return false; }
};

class CountingWaits final : public Waits {
public:
    int ms = 0;
    void sleepMs(int m) override { ms += m; }
    void processEvents() override {}
};

} // namespace

double Plan::minimumSeconds() const
{
    double total = 0;
    for (const PlannedPoint &p : points)
        total += p.minimum.total();
    return total;
}

int maxFrequencyHz(int deviceModel)
{
    return static_cast<int>(std::floor(kMaxFractionOfRate / spacings(deviceModel).front().seconds));
}

double foldedFrequency(double frequencyHz, double sampleRateHz)
{
    const double r = std::fmod(std::abs(frequencyHz), sampleRateHz);
    return r <= sampleRateHz / 2 ? r : sampleRateHz - r;
}

TimeBaseChoice chooseTimeBase(double frequencyHz, int deviceModel)
{
    const Spacing s = chooseSpacing(frequencyHz, deviceModel);
    return {s.timeBase, s.code, s.seconds};
}

CommandCost settingsCommandCost(int deviceModel)
{
    ScopeState state;
    state.DeviceModel = deviceModel;
    state.TimeBaseCode = '0';
    state.GenFrequency = 1000;
    state.GenDuty = kDutyPercent;
    state.TriggerLevel = kNeverTriggerLevel;
    state.TriggerEdge = kTriggerEdge;
    CountingPort port;
    CountingWaits waits;
    sendSettings(state, port, waits);
    return {port.bytes, waits.ms};
}

double sweepSeconds(double samplePeriodSeconds)
{
    return sweeps::kSamples * samplePeriodSeconds
        + acquire::kFrameLength * kLineBitsPerByte / kLineBitsPerSecond;
}

int runTickMs(double samplePeriodSeconds)
{
    const double ms = std::ceil(kRunTickMargin * sweepSeconds(samplePeriodSeconds) * 1000);
    return std::max(kMinRunTickMs, static_cast<int>(ms));
}

PlannedPoint extraPoint(const Plan &plan, std::int32_t frequencyHz)
{
    const Spacing s = chooseSpacing(frequencyHz, plan.deviceModel);
    PlannedPoint p;
    p.frequencyHz = frequencyHz;
    p.timeBase = s.timeBase;
    p.timeBaseCode = s.code;
    p.samplePeriodSeconds = s.seconds;
    p.periodsPerSweep = sweeps::kSamples * s.seconds * frequencyHz;
    p.samplesPerPeriod = 1.0 / (s.seconds * frequencyHz);
    p.fewSamples = p.samplesPerPeriod < kFewSamplesPerPeriod;
    p.minimum.command = settingsCommandCost(plan.deviceModel).seconds();
    p.minimum.inFlight =
        sweepSeconds(plan.points.empty() ? s.seconds : plan.points.back().samplePeriodSeconds);
    p.minimum.sweeps = plan.sweepsPerPoint * sweepSeconds(s.seconds);
    return p;
}

Plan makePlan(const PlanRequest &request)
{
    Plan plan;
    plan.deviceModel = request.deviceModel;
    plan.sweepsPerPoint = std::clamp(request.sweepsPerPoint, 1, kMaxSweepsPerPoint);
    const int perDecade = std::clamp(request.pointsPerDecade, 1, kMaxPointsPerDecade);
    const int top = maxFrequencyHz(request.deviceModel);
    const int from = std::clamp(std::min(request.fromHz, request.toHz), kMinFrequencyHz, top);
    const int to = std::clamp(std::max(request.fromHz, request.toHz), kMinFrequencyHz, top);

    std::vector<int> nominal;
    const double decades = std::log10(static_cast<double>(to) / from);
    const int steps = static_cast<int>(std::floor(perDecade * decades + 1e-9));
    for (int j = 0; j <= steps; ++j)
        nominal.push_back(static_cast<int>(std::lround(from * std::pow(10.0, double(j) / perDecade))));
    // The stop frequency ends the plan: it takes the last step's place when
    // that lies within a quarter step of it, or follows it.
    if (to > nominal.back() * std::pow(10.0, 0.25 / perDecade) || nominal.size() == 1)
        nominal.push_back(to);
    else
        nominal.back() = to;

    for (const int n : nominal) {
        const int f = clearFrequency(n, kMinFrequencyHz, top, request.deviceModel);
        if (!plan.points.empty() && f <= plan.points.back().frequencyHz)
            continue;
        plan.points.push_back(extraPoint(plan, f));
    }
    return plan;
}

} // namespace response
