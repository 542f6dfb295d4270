#pragma once
// The settings a sweep carries when the instrument captured it at a time
// base: the row's code and time scale for the model, the generator's
// frequency and duty, the trigger level and edge (no trigger by default), as
// the panel and the command line make them (captureSettings()).

#include "rules/TimeBaseTable.h"
#include "state/ScopeState.h"
#include "sweep/Sweep.h"

#include <cstdint>

inline sweeps::CaptureSettings settingsAt(TimeBase tb, int model, std::int32_t generatorHz,
                                          int dutyPercent = 50, std::int32_t level = 110,
                                          char edge = 'R')
{
    const TimeBaseRow row = timeBaseRow(tb, model);
    ScopeState state;
    state.DeviceModel = model;
    state.TimeBaseCode = row.code;
    state.TimeScale = row.timeScale;
    state.VoltRange = 10;
    state.GenFrequency = generatorHz;
    state.GenDuty = static_cast<std::uint8_t>(dutyPercent);
    state.TriggerLevel = level;
    state.TriggerEdge = edge;
    return captureSettings(tb, state);
}
