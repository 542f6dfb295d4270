#include "control/SettingsCommand.h"

#include <QByteArray>

namespace {

QByteArray toBytes(const SettingsCommand &command)
{
    return QByteArray(reinterpret_cast<const char *>(command.data()),
                      static_cast<qsizetype>(command.size()));
}

void drainInput(SerialIo &port)
{
    qsizetype bytesAfterFirst = 0;
    for (int reads = 0; reads < kDrainMaxReads; ++reads) {
        const QByteArray discarded = port.readReceived();
        if (discarded.isEmpty())
            return;
        // The first read takes the backlog, whatever its size; the bound is
        // on what keeps arriving while the drain runs.
        if (reads > 0) {
            bytesAfterFirst += discarded.size();
            if (bytesAfterFirst > kDrainMaxBytesAfterFirst)
                return;
        }
    }
}

} // namespace

SettingsCommand buildSettingsCommand(const ScopeState &state)
{
    const auto frequency = static_cast<std::uint32_t>(state.GenFrequency);
    SettingsCommand command{};
    command[kOffStart] = kSettingsStart;
    command[kOffTimeBase] = static_cast<std::uint8_t>(state.TimeBaseCode);
    command[kOffFreqHigh] = static_cast<std::uint8_t>(frequency >> 16);
    command[kOffFreqMid] = static_cast<std::uint8_t>(frequency >> 8);
    command[kOffFreqLow] = static_cast<std::uint8_t>(frequency);
    command[kOffDuty] = state.GenDuty;
    command[kOffLevel] = static_cast<std::uint8_t>(state.TriggerLevel);
    command[kOffEdge] = static_cast<std::uint8_t>(state.TriggerEdge);
    return command;
}

namespace {

void writeCommand(const ScopeState &state, SerialIo &port, Waits &waits)
{
    if (state.DeviceModel == 2) {
        // This model takes the command one byte per write.
        for (const std::uint8_t byte : buildSettingsCommand(state))
            port.writeBytes(QByteArray(1, static_cast<char>(byte)));
        return;
    }
    if (state.DeviceModel == 3) {
        port.writeBytes(QByteArray(1, static_cast<char>(kSettingsPrefixModel3)));
        waits.sleepMs(kSettingsPauseMs);
    }
    port.writeBytes(toBytes(buildSettingsCommand(state)));
    waits.sleepMs(kSettingsPauseMs);
    port.writeBytes(toBytes(buildSettingsCommand(state)));
}

} // namespace

void sendSettings(const ScopeState &state, SerialIo &port, Waits &waits)
{
    drainInput(port);
    writeCommand(state, port, waits);
    // What arrived during the pauses was captured before the command took
    // effect: it goes too.
    drainInput(port);
}
