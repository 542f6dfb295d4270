#pragma once
// One virtual instrument published in the test's port directory, with its
// own record of what the front panel did on its line.
//
// SCOPELET_E2E_INSTRUMENT chooses what plays it: "virtual" (the default)
// the virtual instrument, "board" the open firmware in the emulated
// ATmega328P (firmware/sim, scopelet-board), which publishes itself and
// records the line the same way. The board takes the options a board has
// (--model 3, --circuit, --seed for its ADC's noise) and refuses the rest:
// the virtual instrument's faults, silence, other models.

#include "WireRecord.h"
#include "tests/common/ChildProcess.h"

#include <QString>
#include <QStringList>

class VirtualInstrument {
public:
    // Starts the instrument as NAME in portDir with the extra options and
    // waits for its READY line. The record and the log go to files in
    // workDir named after it. False on failure, with why().
    bool start(const QString &instrumentPath, const QString &portDir, const QString &workDir,
               const QString &name, const QStringList &options);
    QString why() const { return m_why; }
    // True when SCOPELET_E2E_INSTRUMENT puts the emulated board in the
    // virtual instrument's place.
    static bool onBoard();
    // Waits for the READY line of a new publication (after a hang-up).
    bool waitForReady(int timeoutMs);

    QString name() const { return m_name; }
    // The model digit it announces ('3' unless --model says otherwise).
    char model() const { return m_model; }
    QString portPath() const { return m_portPath; }
    QString recordPath() const { return m_recordPath; }
    WireRecord record() const { return WireRecord::read(m_recordPath); }
    ChildProcess &process() { return m_process; }

private:
    ChildProcess m_process;
    QString m_name;
    char m_model = '3';
    QString m_portPath;
    QString m_recordPath;
    QString m_why;
};
