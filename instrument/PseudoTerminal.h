#pragma once
// The instrument's end of a pseudo-terminal. The front panel opens the slave
// side as if it were a serial port; the instrument keeps only the master.
//
// Whether the front panel has the port open shows on the master: poll()
// reports POLLHUP while no slave descriptor is open. Linux reports that only
// after a slave has been opened and closed once, so creating the terminal and
// discarding unread bytes both open the slave for a moment and close it again;
// the instrument never keeps it open.
//
// Bytes written to the master while the slave is closed wait in the terminal
// and would reach the next opener; the instrument writes none then and
// discards the unread rest when the front panel closes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>

class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    // Creates a new pseudo-terminal: master non-blocking and close-on-exec,
    // the line raw (no echo, no translation of any byte) before anyone else
    // can open the slave. Returns false and sets error on failure.
    bool create(std::string &error);

    // Closes the master: an open slave sees the port hang up.
    void close();

    int masterFd() const { return m_master; }
    // Device path of the slave side, e.g. /dev/pts/3.
    const std::string &slavePath() const { return m_slavePath; }

    // True while some process has the slave side open.
    bool slaveOpen() const;

    // Restores raw mode and throws away bytes written to the slave side but
    // not read by anyone. Meant for the moment the front panel has closed.
    void discardUnread();

    // Non-blocking read and write on the master, as read(2) and write(2).
    ssize_t read(std::span<std::uint8_t> buffer);
    ssize_t write(std::span<const std::uint8_t> bytes);

private:
    bool makeRaw();

    int m_master = -1;
    std::string m_slavePath;
};
