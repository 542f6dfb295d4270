#include "rules/TimeBaseTable.h"

#include "state/ScopeState.h"

#include <QtGlobal>

#include <cstddef>

const QString kCaptionMicro = QStringLiteral("時間(μs)");
const QString kCaptionMilli = QStringLiteral("時間(ms)");

namespace {

enum class Unit { Micro, Milli };

// One row of the table; a code and a time scale per model class.
struct Entry {
    char codeBelow2;
    char codeFrom2;
    std::int32_t timeScaleBelow2;
    std::int32_t timeScaleFrom2;
    double axisMax;
    Unit unit;
    int timerMs;
};

// The microsecond rows all run the instrument at its fastest rate (code '0');
// its sweep then covers more than the axis except at 500 us/div on a model of
// 2 or more, and the tick shows the sweep in windows.
constexpr std::array<Entry, kTimeBaseCount> kTable{{
    {'0', '0', 20000, 10000, 2000.0, Unit::Micro, 500},  // 100 us/div
    {'0', '0', 20000, 10000, 4000.0, Unit::Micro, 500},  // 200 us/div
    {'0', '0', 20000, 10000, 10000.0, Unit::Micro, 300}, // 500 us/div
    {'0', '1', 20, 20, 20.0, Unit::Milli, 300},          // 1 ms/div
    {'1', '2', 40, 40, 40.0, Unit::Milli, 300},          // 2 ms/div
    {'2', '3', 100, 100, 100.0, Unit::Milli, 300},       // 5 ms/div
    {'3', '4', 200, 200, 200.0, Unit::Milli, 300},       // 10 ms/div
}};

bool modelFrom2(int deviceModel) { return deviceModel >= 2; }

const Entry &entry(TimeBase tb)
{
    const auto index = static_cast<std::size_t>(tb);
    Q_ASSERT(index < kTable.size());
    return kTable[index < kTable.size() ? index : kTable.size() - 1];
}

} // namespace

TimeBaseRow timeBaseRow(TimeBase tb, int deviceModel)
{
    const Entry &e = entry(tb);
    const bool from2 = modelFrom2(deviceModel);
    return TimeBaseRow{
        from2 ? e.codeFrom2 : e.codeBelow2,
        from2 ? e.timeScaleFrom2 : e.timeScaleBelow2,
        e.axisMax,
        e.unit == Unit::Micro ? kCaptionMicro : kCaptionMilli,
        e.unit == Unit::Micro ? sweeps::TimeUnit::Microseconds : sweeps::TimeUnit::Milliseconds,
        e.timerMs,
    };
}

char timeBaseCodeRule(const std::array<bool, kTimeBaseCount> &checked, int deviceModel,
                      char current)
{
    const bool from2 = modelFrom2(deviceModel);
    char code = current;
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        if (checked[i])
            code = from2 ? kTable[i].codeFrom2 : kTable[i].codeBelow2;
    }
    return code;
}

sweeps::CaptureSettings captureSettings(TimeBase tb, const ScopeState &state)
{
    const TimeBaseRow row = timeBaseRow(tb, state.DeviceModel);
    sweeps::CaptureSettings s;
    s.timeBase = static_cast<int>(tb);
    s.timeBaseCode = state.TimeBaseCode;
    s.deviceModel = state.DeviceModel;
    s.timeScale = state.TimeScale;
    s.unit = row.unit;
    s.axisMax = row.axisMax;
    s.voltRange = state.VoltRange > 0 ? state.VoltRange : 10;
    s.genFrequency = state.GenFrequency;
    s.genDuty = state.GenDuty;
    s.triggerLevel = state.TriggerLevel;
    s.triggerEdge = state.TriggerEdge;
    return s;
}
