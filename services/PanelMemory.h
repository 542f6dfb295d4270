#pragma once
// The instrument's settings as the user left them, kept between runs in the
// file that keeps the panel's size and place (WindowMemory::filePath()),
// under "panel/": time base, range, the generator in force, the trigger
// level's slider position, edge, mode and position. Each value is what the file
// holds, or none where it holds none or no number; the panel checks each
// against its controls before it takes it. User-interface thread.

#include <QString>

#include <optional>

struct KeptSettings {
    std::optional<int> timeBaseRow;   // 0 (100 μs/div) to 6 (10 ms/div)
    std::optional<int> voltRange;     // 5 or 10
    std::optional<int> genFrequency;  // Hz
    std::optional<int> genDuty;       // %
    std::optional<int> levelPosition; // the trigger slider's position
    std::optional<char> edge;         // 'R' or 'F'
    std::optional<QString> triggerMode;
    std::optional<int> triggerPercent; // where Normal and Auto put the trigger

    bool empty() const
    {
        return !timeBaseRow && !voltRange && !genFrequency && !genDuty && !levelPosition
            && !edge && !triggerMode && !triggerPercent;
    }
    bool operator==(const KeptSettings &) const = default;
};

namespace PanelMemory {

// What file keeps; nothing when it is missing. When it cannot be read (no
// permission, not a settings file) nothing, and problem says why.
KeptSettings read(const QString &file, QString &problem);
// Keeps kept in file (what is none is removed from it); false when it could
// not be written.
bool write(const QString &file, const KeptSettings &kept);

} // namespace PanelMemory
