/*
 * Picks complete commands out of a byte stream and turns them into settings. feed() adds each read
 * to m_pending, tries decodeCommand() at each '$' outside the commands already decoded, and keeps
 * the undecided tail for the next call. When one call completes several commands, the last one
 * wins.
 */
#include "SettingsScanner.h"

#include <algorithm>

std::optional<InstrumentSettings> decodeCommand(std::span<const std::uint8_t, kCommandLength> bytes)
{
    const char code = static_cast<char>(bytes[kCmdOffTimeBase]);
    const char edge = static_cast<char>(bytes[kCmdOffEdge]);
    if (bytes[0] != kCommandStart || code < '0' || code > '4' || (edge != 'R' && edge != 'F'))
        return std::nullopt;

    InstrumentSettings settings;
    settings.timeBaseCode = code;
    // High byte first: 00 03 E8 gives 3 * 256 + 232 = 1000 Hz.
    settings.frequencyHz = (std::uint32_t{bytes[kCmdOffFreqHigh]} << 16)
        | (std::uint32_t{bytes[kCmdOffFreqMid]} << 8) | bytes[kCmdOffFreqLow];
    settings.dutyPercent = bytes[kCmdOffDuty];
    settings.triggerLevel = bytes[kCmdOffLevel];
    settings.triggerEdge = edge;
    return settings;
}

std::optional<InstrumentSettings> SettingsScanner::feed(std::span<const std::uint8_t> bytes)
{
    m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());

    std::optional<InstrumentSettings> latest;
    std::size_t pos = 0;
    while (true) {
        const auto start = std::find(m_pending.begin() + static_cast<std::ptrdiff_t>(pos),
                                     m_pending.end(), kCommandStart);
        pos = static_cast<std::size_t>(start - m_pending.begin());
        // Too short to judge yet, so it stays pending. With no '$' left pos is the end, and the
        // erase below empties the buffer.
        if (m_pending.size() - pos < kCommandLength)
            break;
        const auto candidate =
            std::span<const std::uint8_t, kCommandLength>(m_pending.data() + pos, kCommandLength);
        if (auto settings = decodeCommand(candidate)) {
            latest = settings;
            pos += kCommandLength;
        } else {
            // Skips the '$' alone, since the real command may start at the very next byte.
            ++pos;
        }
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(pos));
    return latest;
}

void SettingsScanner::reset() { m_pending.clear(); }
