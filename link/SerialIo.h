#pragma once
// The operations the program uses of a serial port, as an interface so that
// the device search and the settings command can be driven by a fake port in
// tests. SerialPort (SerialPort.h) is the real one.

#include <QByteArray>
#include <QString>
#include <stdexcept>

// An error of the serial layer; what() is the exact message the user sees,
// e.g. "Could not open device /dev/ttyUSB0" or
// "ComPort error: can not read from a closed port.".
// reason(), when not empty, says why in the system's words, with a hint where
// one helps; the error report shows it beneath the message.
class SerialError : public std::runtime_error {
public:
    explicit SerialError(const std::string &message, const QString &reason = QString())
        : std::runtime_error(message)
        , m_reason(reason)
    {
    }
    const QString &reason() const { return m_reason; }

private:
    QString m_reason;
};

// Kinds of status report, in the serial layer's order.
enum SerialReason : unsigned char {
    HR_SerialClose,
    HR_Connect,
    HR_CanRead,
    HR_CanWrite,
    HR_ReadCount,
    HR_WriteCount,
    HR_Wait,
};

class SerialIo {
public:
    virtual ~SerialIo() = default;

    // The device path the next openPort() opens.
    virtual void setDevice(const QString &device) = 0;
    virtual QString device() const = 0;

    // Opens the port at 230400 8N1 without flow control, raises DTR and RTS,
    // empties both buffers and reports HR_Connect with the device path.
    // Does nothing on an open port. Throws SerialError
    // "Could not open device " + path when it cannot open.
    virtual void openPort() = 0;
    // Lowers RTS and DTR, closes, reports HR_SerialClose. Nothing when closed.
    virtual void closePort() = 0;
    virtual bool isOpen() const = 0;

    // Every byte received and not yet read, at once, possibly none. Throws
    // SerialError "ComPort error: can not read from a closed port." when closed.
    virtual QByteArray readReceived() = 0;
    // Writes the bytes, waiting for the driver at most 30 s; returns their
    // count. Reports no failure.
    virtual int writeBytes(const QByteArray &bytes) = 0;
    // Whether received bytes wait, without waiting; false when closed.
    virtual bool hasReceived() = 0;
};
