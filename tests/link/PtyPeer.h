#pragma once
// The instrument's side of a pseudo-terminal: the test owns the master, the
// serial port under test opens the slave by its path.

#include <QByteArray>
#include <QString>

class PtyPeer {
public:
    // Opens a master and slave in raw mode and closes the slave again, so
    // that the serial port is the slave's only user.
    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer &) = delete;
    PtyPeer &operator=(const PtyPeer &) = delete;

    bool isValid() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }

    // Writes all bytes to the master; false when the terminal stops taking
    // them for 2 s.
    bool send(const QByteArray &bytes);
    // Everything the slave side has written, waiting at most waitMs for the
    // first byte and then until the line stays quiet for 20 ms.
    QByteArray receive(int waitMs);
    // Closes the master: the slave side hangs up.
    void hangUp();

private:
    int m_master = -1;
    QString m_slavePath;
};
