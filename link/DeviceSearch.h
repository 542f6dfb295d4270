#pragma once
// The device search: opens each listed port in turn, listens for the
// instrument's announcement (FF 55 F5 5F and the model digit) and keeps the
// port on which it heard it open. Runs on the user-interface thread and lets
// pending events run while it polls, so the splash window's skip button
// (which clears ScopeState::Searching) works.

#include "link/SerialIo.h"
#include "ui/ScopeState.h"

#include <QString>

enum class SearchOutcome { Found, Skipped, OutOfTries };

// What the search needs of the window.
class SearchPanel {
public:
    virtual ~SearchPanel() = default;
    // The port list as comma text (GetSerialPortList), fetched afresh per pass.
    virtual QString portList() = 0;
    // The device path that opens the port of that name.
    virtual QString devicePath(const QString &portName) = 0;
    // Appends one line to the memo.
    virtual void memoAppend(const QString &line) = 0;
    // Makes SpinEditDuty and LabelDuty visible (model 2 or 3 recognised).
    virtual void showDutyControls() = 0;
};

// Sets Searching, probes the ports, sets DeviceModel on a known model digit.
// Errors of the serial layer (a port that cannot be opened) leave it uncaught.
SearchOutcome runDeviceSearch(ScopeState &state, SerialIo &port, Waits &waits, SearchPanel &panel);
