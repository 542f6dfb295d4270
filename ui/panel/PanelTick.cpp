// The acquisition tick and the decoders' host: Timer1Timer sends the
// settings or hands the bytes waiting to a decoder; the decoders draw
// through the host's few lines of glue, and each whole frame they capture is
// published to the sweep feed with the settings it was captured with.
//
// The board streams its frames unasked and never sees when they are read:
// between the tick's own ticks the live read takes the bytes of each frame
// when its last byte should be in (the port says when its first came), and
// hands them to the decoder just after each whole frame, so every sweep is
// decoded and drawn as it arrives. A changed
// setting leaves as soon as the command spacing allows: never sooner than
// the tick's interval (Timer1's, 300 or 500 ms) after the last command,
// which is all of the pace the board sees.

#include "ui/panel/MainForm.h"

#include "acquire/WholeFrames.h"
#include "control/DecoderChoice.h"
#include "control/SettingsCommand.h"
#include "link/HexText.h"
#include "link/SerialPort.h"
#include "plot/ChartView.h"
#include "rules/TimeBaseTable.h"
#include "ui/common/ErrorReport.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The live read's pace. While a frame is coming the next read is made when
// its last byte should be in (529 bytes at 230400 baud take 23 ms; the line
// carries 23.04 bytes a millisecond), and at least kSoonestReadMs apart.
// Once what came is handed over the read rests: the port says when the next
// frame's first byte comes, and a changed setting wakes it. At rest it
// still looks every kRestingReadMs (a line that falls silent, a command that
// came due, a port opened meanwhile).
constexpr int kSoonestReadMs = 2;
constexpr int kRestingReadMs = 50;
constexpr double kLineBytesPerMs = 23.04;

int msForBytes(int bytes) { return static_cast<int>(std::ceil(bytes / kLineBytesPerMs)) + 1; }

// Seconds on the monotonic clock (the instrument's record uses the same).
double monotonicSeconds()
{
    QElapsedTimer now;
    now.start();
    return static_cast<double>(now.msecsSinceReference()) / 1000.0;
}

} // namespace

// ---- Acquisition tick ----

void TMain::bindLiveReading()
{
    m_commandClock.start();
    m_liveRead = new QTimer(this);
    m_liveRead->setObjectName(QStringLiteral("LiveRead"));
    m_liveRead->setSingleShot(true);
    connect(m_liveRead, &QTimer::timeout, this, &TMain::liveRead);
    // A frame's first byte: the read comes when its last should be in.
    connect(Serial, &SerialPort::bytesArriving, this,
            [this] { readLiveWithin(msForBytes(acquire::kFrameLength)); });
    m_liveRead->start(kRestingReadMs);
}

void TMain::readLiveWithin(int ms)
{
    ms = std::max(ms, kSoonestReadMs);
    if (!m_liveRead->isActive() || m_liveRead->remainingTime() > ms)
        m_liveRead->start(ms);
}

void TMain::markSettingsDirty()
{
    SettingsDirty = true;
    readLiveWithin(kSoonestReadMs);
}

std::int64_t TMain::commandNow() const
{
    return commandClock ? commandClock() : m_commandClock.elapsed();
}

void TMain::liveRead()
{
    m_liveRead->start(liveReadOnce());
}

int TMain::liveReadOnce()
{
    if (!m_tickGate.mayRun(m_searchRunning, ErrorReport::isOpen()) || !Ready || !hasLine())
        return kRestingReadMs;
    countSweeps();
    const std::int64_t now = commandNow();
    const int spacing = Timer1->interval();
    // A command that must wait for the spacing: the next read when it may leave.
    const auto untilItMayLeave = [&] {
        return static_cast<int>(std::min<std::int64_t>(m_pacer.waitMs(now, spacing), kRestingReadMs));
    };
    // Acquisition held (a triggered sweep, a stop): nothing is read, as
    // the tick reads nothing then; a generator setting applied meanwhile
    // leaves under the spacing.
    if (!Timer1->isActive()) {
        if (!m_heldCommandDue)
            return kRestingReadMs;
        if (!m_pacer.mayLeave(now, spacing))
            return untilItMayLeave();
        const QString error = m_tickGate.run([this] { SendSettings(); });
        if (!error.isEmpty())
            ErrorReport::show(error, this);
        return kRestingReadMs;
    }
    if (SettingsDirty) {
        if (!m_pacer.mayLeave(now, spacing))
            return untilItMayLeave();
        Timer1Timer(Timer1);
        return kSoonestReadMs;
    }
    bool came = false;
    int missing = 0;
    const QString error = m_tickGate.run([this, &came, &missing] {
        const QByteArray fresh = port->readReceived();
        came = !fresh.isEmpty();
        if (came)
            m_bytesArrivedAtMs = QDateTime::currentMSecsSinceEpoch();
        m_gathered += fresh;
        const auto *data = reinterpret_cast<const std::uint8_t *>(m_gathered.constData());
        if (acquire::endsWithWholeFrame(std::span(data, std::size_t(m_gathered.size()))))
            decodeWaiting();
        if (!m_gathered.isEmpty()) {
            data = reinterpret_cast<const std::uint8_t *>(m_gathered.constData());
            missing = acquire::bytesToWholeFrame(std::span(data, std::size_t(m_gathered.size())));
        }
    });
    if (!error.isEmpty()) {
        ErrorReport::show(error, this);
        return kRestingReadMs;
    }
    // The line is judged once what waited was read.
    m_silence.afterRead(came, m_decoder.counters().staleFramesPassed, commandNow());
    if (m_silence.rearmNow(KeepRunning && Timer1->isActive(), commandNow(), frameMs())) {
        SettingsDirty = true;
        return kSoonestReadMs;
    }
    // A frame begun: read when its rest should be in. Otherwise rest until
    // the port says bytes come.
    return missing > 0 ? msForBytes(missing) : kRestingReadMs;
}

void TMain::countSweeps()
{
    const std::int64_t now = m_connectionClock.elapsed();
    const std::uint64_t received = m_decoder.counters().framesShown;
    const std::uint64_t painted = Chart->sweepsPainted();
    m_connection.framesShown(static_cast<int>(received - m_framesCounted), now);
    m_connection.sweepsDrawn(static_cast<int>(painted - m_paintsCounted), now);
    // For the figures (bench/live-figures.sh): when the first sweep taken
    // after a command reached the screen, on the monotonic clock.
    if (m_firstPaint && painted != m_paintsCounted && m_sweeps.count() > m_firstPaint->sweepsBefore) {
        std::fprintf(stderr, "first sweep painted: command at %.3f s, painted at %.3f s\n",
                     m_firstPaint->commandAt, monotonicSeconds());
        std::fflush(stderr);
        m_firstPaint.reset();
    }
    m_framesCounted = received;
    m_paintsCounted = painted;
}

std::int64_t TMain::frameMs() const
{
    const sweeps::CaptureSettings &s = m_sweeps.settingsInForce();
    return static_cast<std::int64_t>(
        (s.samplePeriodSeconds() * sweeps::kSamples + acquire::kFrameTransferSeconds) * 1000.0);
}

void TMain::decodeWaiting()
{
    const DecoderChoice choice =
        chooseDecoder(Chart->timeAxisMax(), LabelTime->text(), DeviceModel);
    if (choice.multi)
        SerialRxData1(choice.n);
    else
        SerialRxData();
}

void TMain::printDecoderCounters() const
{
    std::fprintf(stderr, "decoder counters: %s, sweeps painted %llu, re-arms %llu\n",
                 acquire::countersText(m_decoder.counters()).c_str(),
                 static_cast<unsigned long long>(Chart->sweepsPainted()),
                 static_cast<unsigned long long>(m_silence.count()));
    std::fflush(stderr);
}

void TMain::Timer1Timer(QObject *)
{
    if (!m_tickGate.mayRun(m_searchRunning, ErrorReport::isOpen()) || !Ready || !hasLine())
        return;
    const QString error = m_tickGate.run([this] {
        if (SettingsDirty) {
            sendAndClear();
            return;
        }
        decodeWaiting();
    });
    if (!error.isEmpty())
        ErrorReport::show(error, this);
}

void TMain::sendAndClear()
{
    SendSettings();
    clearForSettings(m_sweeps.settingsInForce());
    SampleIndex = 499;
    SettingsDirty = false;
}

void TMain::clearForSettings(const sweeps::CaptureSettings &next)
{
    ChartLineSeries1->Clear();
    ChartLineSeries3->Clear();
    if (KeepRunning)
        m_normal.raw.clear();
    m_normal.frame.reset();
    // A frame cut at the end of the last read left drawing off; what the
    // chart shows now (its axes, no sweep) is painted at once.
    if (Chart->drawingSuspended())
        Chart->resumeDrawing();
    showSampling(next);
}

void TMain::SendSettings()
{
    const sweeps::CaptureSettings before = m_sweeps.settingsInForce();
    // The spacing runs from the command's first byte, as the tick's did.
    const std::int64_t now = commandNow();
    sendSettings(*this, *port, *waits);
    acquire::forgetStream(*this);
    // The bytes gathered before the command go with those its sending drained.
    m_gathered.clear();
    m_pacer.sent(now);
    const bool rearm = m_silence.commandSent(now);
    m_heldCommandDue = false;
    // The tick's own next tick comes a whole interval after the command.
    if (Timer1->isActive())
        Timer1->start();
    const sweeps::CaptureSettings after = settingsToSend();
    // A re-arm after a silent line repeats the settings in force: the frame
    // that answers it was captured with them, and a board that waits to be
    // re-armed sends that frame alone, so it is not passed over.
    if (rearm && after == before)
        StaleFrames = 0;
    m_sweeps.setSettingsInForce(after);
    if (m_printFigures)
        m_firstPaint = FirstPaint{monotonicSeconds(), m_sweeps.count()};
    // Normal trigger mode waits for a sweep of the new settings.
    m_normal = NormalTrigger{{}, std::nullopt, false, std::nullopt, m_normal.pretrigger};
    if (KeepRunning)
        ChartLineSeries3->Clear();
    showTriggerState();
    m_waveAwaitsCommand = false;
    // With no sweep on show (acquisition held before any came) the box
    // tells the generator just sent; a held sweep keeps its own.
    if (ChartLineSeries1->Count() == 0)
        showSampling(after);
}

QString TMain::SerialHexData()
{
    QByteArray bytes;
    bytes.swap(m_gathered);
    return hexText(bytes + port->readReceived());
}

void TMain::SerialRxData() { m_decoder.singleSweep(*this, *this); }

void TMain::SerialRxData1(int n) { m_decoder.multiSweep(*this, *this, n); }

// ---- DecoderHost ----

std::vector<std::uint8_t> TMain::readReceived()
{
    QByteArray bytes;
    bytes.swap(m_gathered);
    const QByteArray fresh = port->readReceived();
    if (!fresh.isEmpty())
        m_bytesArrivedAtMs = QDateTime::currentMSecsSinceEpoch();
    bytes += fresh;
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// In normal trigger mode the decoders' waveform goes to a list of its own;
// what the chart shows is chosen when drawing resumes (NormalTrigger.cpp).
void TMain::waveClear()
{
    if (KeepRunning)
        m_normal.raw.clear();
    else
        ChartLineSeries1->Clear();
}

void TMain::waveAppend(double x, double y)
{
    if (m_waveAwaitsCommand)
        return;
    if (KeepRunning)
        m_normal.raw.append(QPointF(x, y));
    else
        ChartLineSeries1->Add(x, y);
}

int TMain::waveCount() const
{
    return KeepRunning ? static_cast<int>(m_normal.raw.size()) : ChartLineSeries1->Count();
}

void TMain::markerAppend(double x, double y)
{
    // In normal trigger mode the marker is drawn with its aligned sweep; on
    // the part of the record the user chose, where its trigger lies there.
    if (!KeepRunning && !m_waveAwaitsCommand && !showChosenRecordPart())
        ChartLineSeries3->Add(x, y);
}

void TMain::suspendDrawing() { Chart->suspendDrawing(); }

void TMain::resumeDrawing()
{
    if (KeepRunning)
        showNormalTriggerPicture();
    else
        showChosenRecordPart();
    showRecord();
    Chart->resumeDrawing();
}
void TMain::processEvents() { waits->processEvents(); }
void TMain::setToggleChecked(bool checked)
{
    // The decoders press the toggle only to hold a triggered sweep.
    m_heldOnTrigger = checked;
    ToggleBox->setChecked(checked);
}

void TMain::setTimerEnabled(bool enabled)
{
    if (!enabled)
        Timer1->stop();
    else if (!Timer1->isActive())
        Timer1->start();
}

void TMain::frameCaptured(std::span<const std::uint8_t> samples, int triggerIndex)
{
    sweeps::Sweep captured;
    std::copy_n(samples.begin(), std::min<std::size_t>(samples.size(), sweeps::kSamples),
                captured.samples.begin());
    if (triggerIndex >= 0 && triggerIndex < sweeps::kSamples)
        captured.trigger = triggerIndex;
    captured.settings = m_sweeps.settingsInForce();
    captured.capturedAtMs = m_bytesArrivedAtMs;
    m_sweeps.publish(captured, m_decoder.counters().framesSeen());
    m_silence.frame(captured.trigger.has_value(), commandNow());
    if (m_waveAwaitsCommand)
        return;
    showSampling(captured.settings);
    m_normal.frame = captured;
    m_normal.frameShown = false;
    m_lastSweepAt = QDateTime::currentMSecsSinceEpoch();
}

sweeps::CaptureSettings TMain::settingsToSend() const
{
    return captureSettings(static_cast<TimeBase>(m_appliedRow), *this);
}
