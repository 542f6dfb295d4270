/*
 * Runs the instrument program as a child process, plays the far end of its serial line, and takes
 * apart the bytes and the event record that result. Starting the child yields the text after its
 * READY line; a port end then opens a terminal by path and reads it in raw mode. The waits poll
 * against a deadline and report a timeout as false or as an empty or short result. The record is
 * read afresh from its file at every look, so no position is kept between calls.
 */
#include "InstrumentPeer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

ScratchDir::ScratchDir()
    : m_valid(m_dir.isValid() && QDir(m_dir.path()).mkdir("ports"))
{
}

InstrumentProcess::~InstrumentProcess()
{
    // Stopped first, so that what the child writes on its way out can still reach the messages
    // copied to stderr.
    m_child.stop();
    std::fputs(messages().constData(), stderr);
}

QString InstrumentProcess::start(const QString &portDir, const QStringList &arguments,
                                 int timeoutMs)
{
    // Opened before the child starts, which gets this file by name for its errors; messages()
    // reads it back by the same name.
    if (!m_errors.open())
        return {};
    if (!m_child.start(QStringLiteral(SCOPELET_INSTRUMENT_PATH),
                       QStringList{QStringLiteral("--port-dir"), portDir} + arguments,
                       QProcessEnvironment::systemEnvironment(), m_errors.fileName(), true))
        return {};
    return waitForReady(timeoutMs);
}

QString InstrumentProcess::waitForReady(int timeoutMs)
{
    const QByteArray prefix = "READY ";
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const QByteArray line =
            m_child.readLine(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
        if (line.startsWith(prefix))
            return QString::fromLocal8Bit(line.mid(prefix.size()));
        // An empty line from a running child may be just a timeout, so the wait goes on; other
        // lines before READY are skipped.
        if (line.isEmpty() && !m_child.isRunning())
            return {};
    }
    return {};
}

void InstrumentProcess::signal(int number) { m_child.signal(number); }

bool InstrumentProcess::waitForExit(int timeoutMs) { return m_child.waitForExit(timeoutMs); }

QByteArray InstrumentProcess::messages() const
{
    QFile file(m_errors.fileName());
    if (m_errors.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool InstrumentProcess::waitForMessage(const QByteArray &text, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    // Looked at before the deadline, so a text already there succeeds even with a timeout of 0.
    while (!messages().contains(text)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

PortEnd::~PortEnd() { close(); }

bool PortEnd::open(const QString &path)
{
    close();
    // Non-blocking, so a read with nothing there gives EAGAIN instead of hanging past a deadline;
    // close-on-exec keeps child processes from holding the port open.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return false;
    termios attributes{};
    // Anything but a terminal is refused. Without raw mode the terminal would echo, translate line
    // ends and hold input back until a newline.
    if (::isatty(m_fd) != 1 || ::tcgetattr(m_fd, &attributes) != 0) {
        close();
        return false;
    }
    ::cfmakeraw(&attributes);
    ::tcsetattr(m_fd, TCSANOW, &attributes);
    return true;
}

void PortEnd::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool PortEnd::write(const QByteArray &bytes)
{
    // A partial write counts as failure, though some bytes have then gone out.
    return m_fd >= 0
        && ::write(m_fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
}

int PortEnd::waiting() const
{
    int count = 0;
    if (m_fd < 0 || ::ioctl(m_fd, FIONREAD, &count) != 0)
        return 0;
    return count;
}

void PortEnd::discardReceived()
{
    if (m_fd >= 0)
        ::tcflush(m_fd, TCIFLUSH);
}

QByteArray PortEnd::readAtLeast(qsizetype count, int timeoutMs)
{
    return readUntil([count](const QByteArray &bytes) { return bytes.size() >= count; }, timeoutMs);
}

// The condition is tested before the first read, and bytes come in chunks, so the result may be
// longer than asked for; after a timeout it is whatever came, and the caller must check it.
QByteArray PortEnd::readUntil(const std::function<bool(const QByteArray &)> &done, int timeoutMs)
{
    QByteArray bytes;
    QDeadlineTimer deadline(timeoutMs);
    while (m_fd >= 0 && !done(bytes) && !deadline.hasExpired()) {
        pollfd fd{m_fd, POLLIN, 0};
        // At least 1 ms, since a negative timeout would make poll wait forever; an interrupted
        // poll just goes round again.
        if (::poll(&fd, 1, static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0)
            bytes.append(buffer, n);
        else if (n == 0 || errno != EAGAIN)
            break;
    }
    return bytes;
}

QByteArray PortEnd::readFor(int ms)
{
    return readUntil([](const QByteArray &) { return false; }, ms);
}

bool PortEnd::waitForHangup(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_fd >= 0 && !deadline.hasExpired()) {
        pollfd fd{m_fd, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))) <= 0)
            continue;
        if (fd.revents & (POLLHUP | POLLERR))
            return true;
        // Input is read and thrown away, as unread bytes would make every further poll return at
        // once.
        char buffer[4096];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EAGAIN))
            return true;
    }
    return false;
}

QList<RecordLine> readRecord(const QString &path)
{
    QList<RecordLine> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const qsizetype blank = raw.indexOf(' ');
        // Cut at the first blank: "1.25 24 31" gives 1.25 and "24 31". The empty piece after the
        // last newline is dropped here.
        if (blank <= 0)
            continue;
        lines.append({raw.left(blank).toDouble(), QString::fromLatin1(raw.mid(blank + 1))});
    }
    return lines;
}

bool waitForRecordEvent(const QString &path, const QString &event, int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        const QList<RecordLine> lines = readRecord(path);
        // Counts from the start of the record, so events from before the call count too.
        if (std::count_if(lines.begin(), lines.end(),
                          [&](const RecordLine &l) { return l.what == event; })
            >= count)
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
}

bool waitForRecordedBytes(const QString &path, const QByteArray &bytes, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        // Joined across lines, so a sequence split over two reads is still found.
        QByteArray received;
        for (const RecordLine &line : readRecord(path)) {
            if (line.what != "OPEN" && line.what != "CLOSE" && line.what != "HANGUP")
                received += QByteArray::fromHex(line.what.toLatin1());
        }
        if (received.contains(bytes))
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
}

QByteArray settingsCommand(char code, quint32 frequency, quint8 duty, quint8 level, char edge)
{
    // The frequency goes high byte first in 24 bits: 1000 becomes 00 03 E8, 200000 becomes 03 0D
    // 40.
    const char bytes[] = {
        '$',         code, char(frequency >> 16), char(frequency >> 8), char(frequency), char(duty),
        char(level), edge};
    return QByteArray(bytes, sizeof bytes);
}

QByteArray marker() { return QByteArray::fromHex("FF55F55F"); }

QList<qsizetype> markerPositions(const QByteArray &bytes)
{
    QList<qsizetype> positions;
    for (qsizetype p = bytes.indexOf(marker()); p >= 0; p = bytes.indexOf(marker(), p + 1))
        positions.append(p);
    return positions;
}

QList<QByteArray> wholeFrames(const QByteArray &bytes)
{
    QList<QByteArray> frames;
    for (qsizetype p : markerPositions(bytes)) {
        // A frame cut off by the end of the bytes is left out.
        if (p + kFrameLength <= bytes.size())
            frames.append(bytes.mid(p, kFrameLength));
    }
    return frames;
}

quint8 byteAt(const QByteArray &frame, qsizetype offset)
{
    // Where char is signed, C8 would otherwise read as -56 instead of 200.
    return static_cast<quint8>(frame.at(offset));
}

int triggerIndex(const QByteArray &frame)
{
    // High byte first: 01 2C gives 300.
    return byteAt(frame, kTriggerOffset) * 256 + byteAt(frame, kTriggerOffset + 1);
}

quint8 sample(const QByteArray &frame, qsizetype i) { return byteAt(frame, kSampleOffset + i); }
