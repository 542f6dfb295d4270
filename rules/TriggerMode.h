#pragma once
// The trigger modes of the panel and what each makes of a sweep, as bench
// oscilloscopes have them:
//   Single  the first triggered sweep is held with its marker (acquisition
//           stops); untriggered sweeps are drawn as they come meanwhile.
//   Normal  only triggered sweeps are drawn, each aligned on its trigger;
//           the last one stays while untriggered sweeps come.
//   Auto    every sweep is drawn: a triggered one aligned on its trigger, an
//           untriggered one as it comes, and said so.
// The board streams every sweep, triggered or not, at the level and edge of
// the last command, so the three modes send the same settings command; they
// differ in what the panel does with the sweeps (Single holds the first
// triggered one, Normal and Auto keep reading). A level above the top of the
// 10 V range is the command's "trigger off": no sweep triggers.
//
// Pure functions; callable from any thread.

#include <QString>

#include <optional>

enum class TriggerMode { Single, Normal, Auto };

// What the chart shows for a sweep that has just come.
enum class SweepPicture {
    AsItComes, // drawn from its first sample
    Aligned,   // drawn with its trigger at the trigger position, its marker there
    KeepLast,  // not drawn: the picture on show stays
};

// The modes in the selector's order, and their captions there.
inline constexpr TriggerMode kTriggerModes[] = {TriggerMode::Single, TriggerMode::Normal,
                                                TriggerMode::Auto};
QString triggerModeName(TriggerMode mode);

// Whether a triggered sweep holds acquisition (Single), or the read goes on.
constexpr bool holdsOnTrigger(TriggerMode mode) { return mode == TriggerMode::Single; }

// How a sweep is shown in Normal and Auto (Single draws every sweep as it
// comes until the decoders hold one).
SweepPicture pictureFor(TriggerMode mode, bool triggered);

// What the panel knows when it says the trigger's state.
struct TriggerScene {
    TriggerMode mode = TriggerMode::Single;
    bool running = true;                 // acquisition runs (the toggle released)
    bool heldOnTrigger = false;          // Single: a triggered sweep is held
    std::optional<bool> lastTriggered;   // the last sweep of the settings in force
    bool levelOff = false;               // the level is the command's "trigger off"
};

// The state line beside the trigger controls: "Waiting for trigger",
// "Triggered" or "Auto" (an untriggered sweep drawn as it came); "Stopped"
// after the user's stop; "No trigger: level off" in place of waiting while
// the level is the command's "trigger off", where nothing can trigger.
QString triggerStateText(const TriggerScene &scene);

// The trigger position on the time axis, as the selector names it: "10 %",
// "centre", or the fraction in percent after a drag.
QString triggerPositionText(double pretrigger);

// Where a trigger position dragged to `fraction` of the time axis lands:
// within the axis, on a whole percent.
double triggerPositionFrom(double fraction);
