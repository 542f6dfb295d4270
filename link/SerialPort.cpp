#include "link/SerialPort.h"

#include "link/OpenFailure.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QScopedValueRollback>

#include <poll.h>

namespace {

const QString kOpenFailedMessage = QStringLiteral("Could not open device ");
const char kClosedPortMessage[] = "ComPort error: can not read from a closed port.";

// Between reads QSerialPort may take in one byte and then stops watching the
// line: the program reads everything waiting at each tick anyway, and a
// stream at the full line rate would otherwise wake the user-interface
// thread hundreds of times a second for nothing. A hang-up is still noticed
// while nothing is buffered, and at the latest by the next read.
constexpr qint64 kIdleReadBuffer = 1;

// The errors QSerialPort raises when the line has gone away. While the event
// loop runs it raises them again on every pass, so only the first counts.
bool isHangUp(QSerialPort::SerialPortError error)
{
    return error == QSerialPort::ReadError || error == QSerialPort::WriteError
        || error == QSerialPort::ResourceError;
}

// QSerialPort reports a read that found nothing as an error, though with the
// line in raw mode that only means its watch saw bytes waiting and a read of
// ours took them in the same pass of the event loop (errno is then stale);
// a write may find the line's output full for a moment. Only a line the
// driver says has hung up is gone.
bool lineIsGone(int descriptor)
{
    if (descriptor < 0)
        return true;
    pollfd line{descriptor, POLLIN, 0};
    return ::poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace

SerialPort::SerialPort(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<SerialReason>();
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialPort::onErrorOccurred);
    connect(&m_port, &QSerialPort::readyRead, this, [this] {
        if (!m_reading)
            emit bytesArriving();
    });
}

SerialPort::~SerialPort() { closeQuietly(); }

void SerialPort::setDevice(const QString &device) { m_device = device; }

QString SerialPort::device() const { return m_device; }

void SerialPort::openPort()
{
    if (m_port.isOpen())
        return;
    m_hungUp = false;
    m_port.setPortName(m_device);
    m_port.setBaudRate(kBaudRate);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port.open(QIODevice::ReadWrite))
        throw SerialError(
            (kOpenFailedMessage + m_device).toStdString(),
            openFailureReason(m_port.error(), m_port.errorString(), describeDevice(m_device)));
    // A pseudo-terminal has no modem lines and refuses both with
    // UnsupportedOperationError; the port works all the same.
    m_port.setDataTerminalReady(true);
    m_port.setRequestToSend(true);
    // The driver keeps what the other side sent while the port was closed.
    m_port.clear(QSerialPort::AllDirections);
    m_port.clearError();
    m_port.setReadBufferSize(kIdleReadBuffer);
    m_openPath = m_device;
    emit status(HR_Connect, m_openPath);
}

void SerialPort::closePort()
{
    if (!m_port.isOpen())
        return;
    closeQuietly();
    emit status(HR_SerialClose, m_openPath);
}

bool SerialPort::isOpen() const { return m_port.isOpen(); }

QByteArray SerialPort::readReceived()
{
    if (!m_port.isOpen())
        throw SerialError(kClosedPortMessage);
    // Without a running event loop QSerialPort reads from the driver only
    // inside waitForReadyRead(), at most 4095 bytes at a time.
    const QScopedValueRollback reading(m_reading, true);
    m_port.setReadBufferSize(0);
    QByteArray data = m_port.readAll();
    while (!m_hungUp && data.size() < kMaxReadBytes && m_port.waitForReadyRead(0))
        data += m_port.readAll();
    closeAfterHangUp();
    if (m_port.isOpen())
        m_port.setReadBufferSize(kIdleReadBuffer);
    return data;
}

int SerialPort::writeBytes(const QByteArray &bytes)
{
    closeAfterHangUp();
    if (!m_port.isOpen() || bytes.isEmpty())
        return static_cast<int>(bytes.size());
    // While writing, incoming bytes must not find the read buffer full:
    // waitForBytesWritten() gives up at once when they do.
    const QScopedValueRollback reading(m_reading, true);
    m_port.setReadBufferSize(0);
    m_port.write(bytes);
    const QDeadlineTimer deadline(m_writeTimeoutMs);
    while (m_port.bytesToWrite() > 0 && !m_hungUp) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0 || !m_port.waitForBytesWritten(static_cast<int>(left)))
            break;
    }
    if (m_port.bytesToWrite() > 0)
        m_port.clear(QSerialPort::Output);
    closeAfterHangUp();
    if (m_port.isOpen())
        m_port.setReadBufferSize(kIdleReadBuffer);
    return static_cast<int>(bytes.size());
}

bool SerialPort::hasReceived()
{
    if (!m_port.isOpen())
        return false;
    if (m_port.bytesAvailable() > 0)
        return true;
    if (!m_hungUp)
        m_port.waitForReadyRead(0);
    closeAfterHangUp();
    return m_port.isOpen() && m_port.bytesAvailable() > 0;
}

void SerialPort::setWriteTimeoutMs(int ms) { m_writeTimeoutMs = ms; }

void SerialPort::onErrorOccurred(QSerialPort::SerialPortError error)
{
    if (!isHangUp(error) || m_closing || m_hungUp || !m_port.isOpen())
        return;
    if (!lineIsGone(static_cast<int>(m_port.handle()))) {
        m_port.clearError();
        return;
    }
    m_hungUp = true;
    // Closing here would tear down QSerialPort's notifier from inside its own
    // handler; the close runs as soon as control is back in the event loop,
    // or at the end of the read, write or test that ran into the error.
    QMetaObject::invokeMethod(this, &SerialPort::closeAfterHangUp, Qt::QueuedConnection);
}

void SerialPort::closeAfterHangUp()
{
    if (m_hungUp)
        closePort();
}

void SerialPort::closeQuietly()
{
    if (!m_port.isOpen())
        return;
    m_closing = true;
    m_port.setRequestToSend(false);
    m_port.setDataTerminalReady(false);
    m_port.close();
    m_closing = false;
    m_hungUp = false;
}
