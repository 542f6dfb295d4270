// The acquisition tick and the decoders' host: Timer1Timer sends the
// settings or hands the bytes waiting to a decoder; the decoders draw
// through the host's few lines of glue, and each whole frame they capture is
// published to the sweep feed with the settings it was captured with.

#include "ui/panel/MainForm.h"

#include "control/DecoderChoice.h"
#include "control/SettingsCommand.h"
#include "link/HexText.h"
#include "plot/ChartView.h"
#include "rules/TimeBaseTable.h"
#include "ui/common/ErrorReport.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>

// ---- Acquisition tick ----

void TMain::printDecoderCounters() const
{
    std::fprintf(stderr, "decoder counters: %s\n",
                 acquire::countersText(m_decoder.counters()).c_str());
    std::fflush(stderr);
}

void TMain::Timer1Timer(QObject *)
{
    if (!m_tickGate.mayRun(m_searchRunning, ErrorReport::isOpen()) || !Ready || !hasLine())
        return;
    const QString error = m_tickGate.run([this] {
        if (SettingsDirty) {
            SendSettings();
            ChartLineSeries1->Clear();
            SampleIndex = 499;
            SettingsDirty = false;
            return;
        }
        const DecoderChoice choice =
            chooseDecoder(Chart->timeAxisMax(), LabelTime->text(), DeviceModel);
        if (choice.multi)
            SerialRxData1(choice.n);
        else
            SerialRxData();
        // The indicator's frames a second: the frames this tick drew, none
        // included.
        const std::uint64_t shown = m_decoder.counters().framesShown;
        m_connection.framesShown(static_cast<int>(shown - m_framesCounted),
                                 m_connectionClock.elapsed());
        m_framesCounted = shown;
    });
    if (!error.isEmpty())
        ErrorReport::show(error, this);
}

void TMain::SendSettings()
{
    sendSettings(*this, *port, *waits);
    acquire::forgetStream(*this);
    m_sweeps.setSettingsInForce(settingsToSend());
    // Normal trigger mode waits for a sweep of the new settings.
    m_normal = NormalTrigger{{}, std::nullopt, false, 0, false, m_normal.pretrigger};
    if (KeepRunning)
        ChartLineSeries3->Clear();
    m_boxGenerator = GenFrequency;
    Chart->setGeneratorFrequency(m_boxGenerator);
}

QString TMain::SerialHexData() { return hexText(port->readReceived()); }

void TMain::SerialRxData() { m_decoder.singleSweep(*this, *this); }

void TMain::SerialRxData1(int n) { m_decoder.multiSweep(*this, *this, n); }

// ---- DecoderHost ----

std::vector<std::uint8_t> TMain::readReceived()
{
    const QByteArray bytes = port->readReceived();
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
    // In normal trigger mode the marker is drawn with its aligned sweep.
    if (!KeepRunning)
        ChartLineSeries3->Add(x, y);
}

void TMain::suspendDrawing() { Chart->suspendDrawing(); }

void TMain::resumeDrawing()
{
    if (KeepRunning)
        showNormalTriggerPicture();
    Chart->resumeDrawing();
}
void TMain::processEvents() { waits->processEvents(); }
void TMain::setToggleChecked(bool checked) { ToggleBox->setChecked(checked); }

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
    m_sweeps.publish(captured);
    showSampling(captured.settings);
    m_normal.frame = captured;
    m_normal.frameShown = false;
    m_lastSweepAt = QTime::currentTime();
}

sweeps::CaptureSettings TMain::settingsToSend() const
{
    sweeps::CaptureSettings s;
    s.timeBase = m_rowInForce.value_or(checkedTimeBaseRow());
    s.timeBaseCode = TimeBaseCode;
    s.deviceModel = DeviceModel;
    s.timeScale = TimeScale;
    s.unit = LabelTime->text() == kCaptionMicro ? sweeps::TimeUnit::Microseconds
                                                : sweeps::TimeUnit::Milliseconds;
    s.axisMax = Chart->timeAxisMax();
    s.voltRange = VoltRange > 0 ? VoltRange : 10;
    s.genFrequency = GenFrequency;
    s.genDuty = GenDuty;
    s.triggerLevel = TriggerLevel;
    s.triggerEdge = TriggerEdge;
    return s;
}
