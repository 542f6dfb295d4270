/*
 * Wraps one QProcess whose output is either read through a pipe or sent to a log. start() must
 * succeed before signal() can reach anything, since signal() needs the stored process id. No event
 * loop is assumed: exits and output are noticed only while a method here waits on the process.
 * stop() builds on isRunning(), signal() and waitForExit(), and both the destructor and
 * runHelper() end a process through it.
 */
#include "tests/common/ChildProcess.h"

#include <QDeadlineTimer>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr int kTermWaitMs = 5000;
constexpr int kKillWaitMs = 5000;

// Runs in the child between fork and exec: the kernel kills the child when
// the test process goes, however it goes, so a killed test leaves nothing.
void dieWithParent() { ::prctl(PR_SET_PDEATHSIG, SIGKILL); }

} // namespace

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::start(const QString &program, const QStringList &arguments,
                         const QProcessEnvironment &environment, const QString &logPath,
                         bool readOutput)
{
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    m_process.setProcessEnvironment(environment);
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setChildProcessModifier(dieWithParent);
    if (logPath.isEmpty()) {
        m_process.setStandardErrorFile(QProcess::nullDevice());
    } else {
        m_process.setStandardErrorFile(logPath, QIODevice::Append);
    }
    // Both streams may name the same log, so each opens it in append mode; truncating would drop
    // what the other wrote.
    if (!readOutput)
        m_process.setStandardOutputFile(logPath.isEmpty() ? QProcess::nullDevice() : logPath,
                                        QIODevice::Append);
    m_process.start();
    if (!m_process.waitForStarted(10000))
        return false;
    m_pid = m_process.processId();
    return m_pid > 0;
}

bool ChildProcess::isRunning()
{
    if (m_process.state() == QProcess::NotRunning)
        return false;
    // Collects an exit that has happened without an event loop to see it.
    m_process.waitForFinished(0);
    return m_process.state() != QProcess::NotRunning;
}

QByteArray ChildProcess::readLine(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        // Text after the newline, or a line still incomplete at the timeout, stays in m_output for
        // the next call.
        m_output += m_process.readAllStandardOutput();
        const qsizetype end = m_output.indexOf('\n');
        if (end >= 0) {
            const QByteArray line = m_output.left(end);
            m_output.remove(0, end + 1);
            return line;
        }
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return {};
        // Slices of 1 to 100 ms let the loop recheck the process state and the deadline.
        m_process.waitForReadyRead(int(qBound(qint64(1), deadline.remainingTime(), qint64(100))));
    }
}

bool ChildProcess::waitForExit(int timeoutMs)
{
    if (m_process.state() == QProcess::NotRunning)
        return true;
    return m_process.waitForFinished(timeoutMs) || m_process.state() == QProcess::NotRunning;
}

void ChildProcess::signal(int number)
{
    // m_pid keeps its value after the exit and the system may reuse that id, hence the check
    // first.
    if (m_pid > 0 && isRunning())
        ::kill(static_cast<pid_t>(m_pid), number);
}

void ChildProcess::stop()
{
    if (!isRunning())
        return;
    signal(SIGTERM);
    if (waitForExit(kTermWaitMs))
        return;
    signal(SIGKILL);
    waitForExit(kKillWaitMs);
}

bool runHelper(const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment, int timeoutMs)
{
    ChildProcess helper;
    if (!helper.start(program, arguments, environment, QString(), false))
        return false;
    if (!helper.waitForExit(timeoutMs)) {
        helper.stop();
        return false;
    }
    // A helper ended by a signal gives no meaningful exit code, so the exit status must be normal
    // too.
    return helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0;
}
