#pragma once
// SIGINT, SIGTERM and SIGHUP end the program as a close of its window does:
// the window's close handler sends the reset command to the instrument and
// the port closes, instead of the process dying with the instrument left
// running. The signal handler only writes the signal's number into a pipe
// (a self-pipe: nothing else is safe in a handler); a socket notifier on
// the pipe's other end runs the close on the user-interface thread.

#include <QObject>

#include <functional>

class QSocketNotifier;

class CloseOnSignal : public QObject {
    Q_OBJECT

public:
    // Installs the handlers; needs the application object. One at a time.
    explicit CloseOnSignal(QObject *parent = nullptr);
    ~CloseOnSignal() override;

    // Runs on the user-interface thread at the first of the signals: ends
    // the search, quits the event loops; the caller's window then closes.
    std::function<void()> onSignal;
    // The signal that asked for the close, 0 for none so far.
    int caught() const { return m_caught; }

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
    int m_caught = 0;
};
