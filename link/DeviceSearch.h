#pragma once
// The device search: opens each listed port in turn, listens for the
// instrument's announcement (FF 55 F5 5F and the model digit) and keeps the
// port on which it heard it open. Runs on the user-interface thread and lets
// pending events run while it polls, so the splash window's skip button
// (which clears ScopeState::Searching) works.

#include "link/PortList.h"
#include "link/SerialIo.h"
#include "link/Waits.h"
#include "state/ScopeState.h"

#include <QList>
#include <QString>
#include <QStringList>

enum class SearchOutcome { Found, Skipped, OutOfTries };

// One probe of one port: a port probed in several passes has one attempt per
// pass.
struct PortAttempt {
    enum class Result { NoAnswer, Answered, CouldNotOpen };

    QString name; // the port's name as listed
    QString path; // the device path the search opened, or tried to
    Result result = Result::NoAnswer;
    // For NoAnswer: bytes came in the burst read, but no announcement among
    // them (reset noise, a stream of frames, another device).
    bool bytesCame = false;
    // For CouldNotOpen: the serial layer's message ("Could not open device "
    // + path) and its reason, as SerialError carried them.
    QString message;
    QString reason;
};

struct SearchReport {
    SearchOutcome outcome = SearchOutcome::Skipped;
    // Every probe, in the order the search made them.
    QList<PortAttempt> attempts;

    // The first attempt whose port could not be opened, or nullptr. Valid
    // while the report lives unchanged.
    const PortAttempt *firstOpenFailure() const;
};

// What the attempts did, one line each: "NAME: no answer", "NAME: bytes came
// but no announcement among them", "NAME: answered", "NAME: could not open:
// REASON" ("NAME: could not open" without a reason).
// A line equal to an earlier one (the same port doing the same in another
// pass) is left out, so each port shows once per way it behaved.
QStringList attemptLines(const QList<PortAttempt> &attempts);
// What a port that sent bytes without the announcement did, in the words of
// every report: "bytes came but no announcement among them".
QString noAnnouncementText();

// What the search needs of the window.
class SearchPanel {
public:
    virtual ~SearchPanel() = default;
    // The ports to probe, in order, fetched afresh per pass: each is opened
    // by its devicePath and named by its name.
    virtual QList<PortInfo> ports() = 0;
    // Appends one line to the memo.
    virtual void memoAppend(const QString &line) = 0;
    // Makes SpinEditDuty and LabelDuty visible (model 2 or 3 recognised).
    virtual void showDutyControls() = 0;
};

// Sets Searching, probes the ports, sets DeviceModel on a known model digit.
// A port that cannot be opened costs a try like any other and the search goes
// on with the next; its failure is in the report, and when the instrument is
// found the memo gets one line per failure (attemptLines) before the found
// port's name and burst. Errors of the serial layer other than a refused
// open are not caught.
SearchReport runDeviceSearch(ScopeState &state, SerialIo &port, Waits &waits, SearchPanel &panel);

// A search of one port: the probe that the search makes of each port, made
// once on entry alone (the port a user named). Opens entry.devicePath,
// listens about 2 s for the announcement and sets DeviceModel on a known
// model digit; when it answered, the memo gets its name and burst and the
// port stays open, otherwise the port is closed again. A refused open is
// returned as CouldNotOpen with the serial layer's message and reason.
// Errors of the serial layer other than a refused open are not caught.
PortAttempt probePort(ScopeState &state, SerialIo &port, Waits &waits, SearchPanel &panel,
                      const PortInfo &entry);
