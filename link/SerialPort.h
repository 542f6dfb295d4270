#pragma once
// The serial port of the program, on QSerialPort: the operations of SerialIo
// and status reports. Used on the user-interface thread only; it starts no
// thread of its own, so every report comes on that thread, synchronously from
// the call that causes it or from the event loop.
//
// Line settings: 230400 baud, 8 data bits, no parity, one stop bit, no flow
// control. The device name is "COM1" until setDevice() changes it; a name
// that is not a path is looked for in /dev.
//
// Hang-up: when the other side goes away (a USB adapter unplugged, the master
// of a pseudo-terminal closed) the first read, write or resource error closes
// the port, with one HR_SerialClose report. It is noticed by the event loop
// while it runs, and by readReceived(), hasReceived() and writeBytes().

#include "link/SerialIo.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QSerialPort>
#include <QString>

Q_DECLARE_METATYPE(SerialReason)

class SerialPort : public QObject, public SerialIo {
    Q_OBJECT

public:
    static constexpr int kBaudRate = 230400;
    static constexpr int kWriteTimeoutMs = 30000;
    // Upper bound of one readReceived(); what lies beyond waits for the next.
    static constexpr qsizetype kMaxReadBytes = qsizetype(1) << 20;

    explicit SerialPort(QObject *parent = nullptr);
    // Closes an open port without a report: whoever listens is going away.
    ~SerialPort() override;

    void setDevice(const QString &device) override;
    QString device() const override;

    // Reports HR_Connect with device() after opening. Raising DTR and RTS may
    // fail on ports without modem lines (pseudo-terminals); that is ignored.
    void openPort() override;
    // Reports HR_SerialClose with the path the port was opened with.
    void closePort() override;
    bool isOpen() const override;

    // Returns what was received before a hang-up and closes the port; the
    // call after that throws the closed-port error.
    QByteArray readReceived() override;
    // Nothing is written on a closed port. Bytes the driver has not taken when
    // the write time-out ends are dropped.
    int writeBytes(const QByteArray &bytes) override;
    bool hasReceived() override;

    // The longest writeBytes() waits for the driver; kWriteTimeoutMs unless
    // changed (tests use a short one).
    void setWriteTimeoutMs(int ms);

signals:
    void status(SerialReason reason, const QString &value);
    // Bytes began to come while nobody was reading: between reads the port
    // watches the line for its first byte only, so this comes at most once
    // per read.
    void bytesArriving();

private:
    void onErrorOccurred(QSerialPort::SerialPortError error);
    void closeAfterHangUp();
    void closeQuietly();

    QSerialPort m_port;
    QString m_device = QStringLiteral("COM1");
    QString m_openPath;
    int m_writeTimeoutMs = kWriteTimeoutMs;
    // Set by the first fatal error of an open port until the port is closed.
    bool m_hungUp = false;
    // Errors raised while closing (a hung-up line refuses its last settings)
    // are expected and ignored.
    bool m_closing = false;
    // Inside a read or write, whose bytes are the caller's: no bytesArriving().
    bool m_reading = false;
};
