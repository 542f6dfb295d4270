#pragma once
// The pauses of the search and of the settings command, so that tests can run
// them on a fake clock: the one clock of the program's waits.

class Waits {
public:
    virtual ~Waits() = default;
    // Blocks the calling thread; no events run meanwhile.
    virtual void sleepMs(int ms) = 0;
    // Lets pending events of the application run.
    virtual void processEvents() = 0;
};
