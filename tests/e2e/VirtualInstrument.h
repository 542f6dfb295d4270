#pragma once
// One virtual instrument published in the test's port directory, with its
// own record of what the front panel did on its line.

#include "WireRecord.h"
#include "tests/common/ChildProcess.h"

#include <QString>
#include <QStringList>

class VirtualInstrument {
public:
    // Starts the instrument as NAME in portDir with the extra options and
    // waits for its READY line. The record and the log go to files in
    // workDir named after it. False on failure.
    bool start(const QString &instrumentPath, const QString &portDir, const QString &workDir,
               const QString &name, const QStringList &options);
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
};
