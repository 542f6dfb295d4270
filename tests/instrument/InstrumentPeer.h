#pragma once
// The test's side of the virtual instrument: the running program and what it
// says on stderr, the test's end of its port (the pseudo-terminal's slave,
// opened like the front panel opens a serial port), its record file, and the
// frame layout as the front panel sees it on the wire. Every wait is bounded.

#include <QByteArray>
#include <QList>
#include <QProcess>

#include "tests/common/ChildProcess.h"
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <functional>

// A fresh temporary directory holding the port directory "ports" and, beside
// it, the record file (the port directory holds ports only).
class ScratchDir {
public:
    ScratchDir();
    bool isValid() const { return m_valid; }
    QString portDir() const { return m_dir.filePath("ports"); }
    QString recordPath() const { return m_dir.filePath("record.txt"); }
    // The instrument's arguments that make it keep the record file.
    QStringList recording() const { return {"--record", recordPath()}; }

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};

class InstrumentProcess {
public:
    ~InstrumentProcess();

    // Starts the instrument with --port-dir portDir plus arguments and waits
    // for its READY line. Returns the published path, empty on failure.
    QString start(const QString &portDir, const QStringList &arguments, int timeoutMs = 5000);
    // Waits for a further READY line (after a hang-up); its path or empty.
    QString waitForReady(int timeoutMs);
    // Sends a signal to the instrument's process id.
    void signal(int number);
    // Waits for the process to end; false on timeout.
    bool waitForExit(int timeoutMs);
    int exitCode() const { return m_child.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_child.exitStatus(); }

    // What the instrument has written to its standard error so far. It goes
    // to a file, and to the test's own standard error when the process ends.
    QByteArray messages() const;
    // Waits until the messages contain text; false on timeout.
    bool waitForMessage(const QByteArray &text, int timeoutMs) const;

private:
    ChildProcess m_child; // the same child process and line reader as the end-to-end rig's
    QTemporaryFile m_errors;
};

class PortEnd {
public:
    ~PortEnd();

    // Opens the port raw and non-blocking, as a serial port is opened.
    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    bool write(const QByteArray &bytes);
    // Bytes received and not read yet.
    int waiting() const;
    // Throws away every byte received and not read yet, as the front panel
    // does when it sends a command.
    void discardReceived();

    // Reads until at least count bytes have arrived or timeoutMs has passed;
    // returns everything read.
    QByteArray readAtLeast(qsizetype count, int timeoutMs);
    // Reads until done(bytes so far) holds or timeoutMs has passed.
    QByteArray readUntil(const std::function<bool(const QByteArray &)> &done, int timeoutMs);
    // Reads whatever arrives within ms milliseconds.
    QByteArray readFor(int ms);
    // True once the other side hangs up (read reports end or error, or poll
    // reports a hang-up) within timeoutMs; bytes still arriving are dropped.
    bool waitForHangup(int timeoutMs);

private:
    int m_fd = -1;
};

// The record file's lines, each split at its first blank into the time and
// the rest ("OPEN", "CLOSE", "HANGUP" or hex bytes).
struct RecordLine {
    double seconds = 0.0;
    QString what;
};
QList<RecordLine> readRecord(const QString &path);
// Waits until the record holds at least count lines whose what is event.
bool waitForRecordEvent(const QString &path, const QString &event, int count, int timeoutMs);
// Waits until the bytes the record shows received, joined, contain bytes.
bool waitForRecordedBytes(const QString &path, const QByteArray &bytes, int timeoutMs);

// The settings command as the front panel builds it.
QByteArray settingsCommand(char code, quint32 frequency, quint8 duty, quint8 level, char edge);

// The wire as the front panel sees it.
inline constexpr qsizetype kFrameLength = 529;
// The header as this instrument fills it: time-base code, model digit,
// trigger level, trigger edge, duty cycle.
inline constexpr qsizetype kCodeOffset = 4;
inline constexpr qsizetype kModelOffset = 5;
inline constexpr qsizetype kLevelOffset = 6;
inline constexpr qsizetype kEdgeOffset = 7;
inline constexpr qsizetype kSampleOffset = 9;
inline constexpr qsizetype kSampleCount = 500;
inline constexpr qsizetype kTriggerOffset = 509;
inline constexpr qsizetype kTailOffset = 513;
inline constexpr int kNoTrigger = 999;
QByteArray marker();
QList<qsizetype> markerPositions(const QByteArray &bytes);
// The whole frames in a stream of frames (without the announcement): each
// 529 bytes from a marker on.
QList<QByteArray> wholeFrames(const QByteArray &bytes);
quint8 byteAt(const QByteArray &frame, qsizetype offset);
int triggerIndex(const QByteArray &frame);
quint8 sample(const QByteArray &frame, qsizetype i);
