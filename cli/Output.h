#pragma once
// Where rows go: standard output, or the file the user named with --output.
//
// The port keeps streaming while the rows wait for their reader, so writing
// never waits: each block of rows (a sweep's, a measurement's) joins a queue
// and goes out as the output takes it, a piece at a time, between looks at
// the port. A block that would pass the queue's limit is dropped whole and
// counted, never cut. Whatever stops the program, what reached the output is
// whole blocks: a block the system refused halfway (a full disk) is taken
// back off a regular file. Single-threaded; no buffering besides the queue.

#include <QByteArray>
#include <QString>

#include <deque>

namespace cli {

class Output {
public:
    // How much the queue holds before blocks are dropped: minutes of
    // measurement rows, tens of seconds of whole sweeps.
    static constexpr qsizetype kQueueLimitBytes = 16 * 1024 * 1024;

    // standardOutput: the descriptor written when no file is named (not
    // owned).
    explicit Output(qsizetype queueLimitBytes = kQueueLimitBytes, int standardOutput = 1);
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    // A file created by open() and never begun is removed again.
    ~Output();

    // path empty: standard output. Otherwise a regular file, checked and
    // opened but left as it is until begin(): a missing one is created empty
    // (and removed again unless the run begins), an existing one keeps its
    // rows. Anything else (a directory, a device) is refused without being
    // opened. Returns an error text, empty on success.
    QString open(const QString &path);
    // The instrument answered: an existing file is emptied now. False (see
    // error()) when it cannot be.
    bool begin();
    // Queues one block of whole rows and writes what the output takes now,
    // without waiting. The block is dropped (counted in dropped()) when the
    // queue holds other blocks and the limit would be passed. False (see
    // error()) when the system refused a write; the output is then spent.
    bool write(const QByteArray &block);
    // Writes what the output takes now, without waiting.
    bool pump();
    // Writes every queued block, waiting for the reader as long as it takes
    // unless a stop is asked for (StopRequest); false when a write failed or
    // the stop left blocks unwritten (see error(), and unwritten()).
    bool finish();

    qint64 dropped() const { return m_dropped; }
    // Blocks still queued (those a stop left behind, after finish()).
    qsizetype unwritten() const { return qsizetype(m_queue.size()); }
    // What failed, naming the output: "cannot write to FILE: REASON".
    QString error() const { return m_error; }

private:
    bool failWith(int error);
    // Writes from the head of the queue; waitMs < 0 waits for the output
    // as long as it takes, 0 never waits.
    bool drain(int waitMs);

    qsizetype m_limit;
    int m_fd = 1;
    bool m_owned = false;
    bool m_created = false;
    bool m_begun = false;
    bool m_regular = false;
    bool m_failed = false;
    QString m_name = QStringLiteral("standard output");
    QString m_path;
    QString m_error;
    std::deque<QByteArray> m_queue;
    qsizetype m_queuedBytes = 0;
    // How much of the head block went out, and where the file stood before it.
    qsizetype m_headWritten = 0;
    qint64 m_headStart = -1;
    qint64 m_dropped = 0;
};

} // namespace cli
