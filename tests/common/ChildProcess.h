#pragma once
// A process the test starts: it dies with the test (even when the test is
// killed), and is ended by its own process id, never by name. Every wait is
// bounded. Its standard error (and, unless read, its output) goes to a log
// file that the rig keeps when a test fails.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    // Ends the process (stop()) if it still runs.
    ~ChildProcess();

    // Starts program with arguments and environment. Output goes to the
    // pipe when readOutput is true (read it with readLine()), else to
    // logPath with the errors. False when it could not start.
    bool start(const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment, const QString &logPath, bool readOutput);

    qint64 pid() const { return m_pid; }
    bool isRunning();
    // One line of output without its newline, waiting at most timeoutMs;
    // empty when none came (or the process ended first).
    QByteArray readLine(int timeoutMs);
    // Waits at most timeoutMs for the process to end by itself.
    bool waitForExit(int timeoutMs);
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    // Sends a signal to the process id, if it still runs.
    void signal(int number);
    // SIGTERM, a bounded wait, then SIGKILL and a bounded wait.
    void stop();

private:
    QProcess m_process;
    QByteArray m_output;
    qint64 m_pid = 0;
};

// Runs a short helper program to its end (at most timeoutMs, then it is
// ended); true when it exited with status 0. Its output is thrown away.
bool runHelper(const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment, int timeoutMs);
