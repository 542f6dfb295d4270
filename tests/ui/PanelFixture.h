#pragma once
// A front panel as the program starts it, against a fake port and clock: the
// real FormCreate searches a port directory of the test's own, where a fake
// instrument announces its model (or stays silent, or no port is listed),
// and by default the first tick sends the start's settings, a second before
// the test begins. Frames are then handed to the decoders one read per tick.

#include "tests/common/FakePort.h"

#include "acquire/FrameFormat.h"
#include "ui/panel/MainForm.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

// A port directory of the test's own, set as SCOPELET_PORT_DIR for the
// object's life (the value before it comes back after). Its entries are
// plain files: the port the panel opens in their place is a fake.
class PortDirectory {
public:
    PortDirectory()
        : m_before(qEnvironmentVariableIsSet("SCOPELET_PORT_DIR")
                       ? std::optional<QByteArray>(qgetenv("SCOPELET_PORT_DIR"))
                       : std::nullopt)
    {
        qputenv("SCOPELET_PORT_DIR", QFile::encodeName(m_dir.path()));
    }
    ~PortDirectory()
    {
        if (m_before)
            qputenv("SCOPELET_PORT_DIR", *m_before);
        else
            qunsetenv("SCOPELET_PORT_DIR");
    }
    PortDirectory(const PortDirectory &) = delete;
    PortDirectory &operator=(const PortDirectory &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString pathOf(const QString &name) const { return m_dir.filePath(name); }
    // The port of that name appears in the list, or goes from it.
    bool plugIn(const QString &name)
    {
        QFile entry(pathOf(name));
        return entry.open(QIODevice::WriteOnly);
    }
    bool unplug(const QString &name) { return QFile::remove(pathOf(name)); }

private:
    QTemporaryDir m_dir;
    std::optional<QByteArray> m_before;
};

// The burst an instrument sends a moment after its port opens: the marker,
// then its model digit.
inline QByteArray announcement(int model)
{
    return QByteArray("\xFF\x55\xF5\x5F", 4) + char('0' + model);
}

// How the fixture's panel starts.
struct PanelStart {
    // What the search finds in the port directory.
    enum class Line {
        Instrument, // "scope", where the instrument announces `model`
        SilentPort, // "scope", where nothing answers: the search runs out of tries
        NoPort,     // nothing: the search runs out of tries
    };
    Line line = Line::Instrument;
    // The model digit announced: 2 and 3 are models the panel knows; any
    // other is found as an instrument and leaves DeviceModel 0.
    int model = 3;
    // Whether the first tick has sent the start's settings; without it the
    // panel is as FormCreate leaves it, its settings marked for sending.
    bool settingsSent = true;
    // Where the panel keeps the settings the user left between runs; none
    // unless a test names a file.
    QString keptIn = {};
};

struct PanelFixture {
    PortDirectory ports;
    FakeClock clock;
    FakePort fake{clock};
    std::unique_ptr<TMain> w;
    // What each "Time out" said, instead of a box.
    QStringList timeOuts;

    explicit PanelFixture(PanelStart start = {})
    {
        if (start.line != PanelStart::Line::NoPort)
            ports.plugIn(QStringLiteral("scope"));
        // Closed until the search opens it.
        fake.open = false;
        w = std::make_unique<TMain>();
        w->port = &fake;
        w->waits = &clock;
        w->showTimeOut = [this](const QString &text) { timeOuts.append(text); };
        w->commandClock = [this] { return clock.nowMs; };
        if (!start.keptIn.isEmpty())
            w->keepSettingsIn(start.keptIn);
        if (start.line == PanelStart::Line::Instrument)
            search(start.model, w.get());
        else
            w->FormCreate(w.get());
        if (start.settingsSent) {
            w->Timer1Timer(w->Timer1);
            // The start's command is old when the test begins: the next
            // may leave at once.
            later(1000);
        }
    }
    // Time passes on the fake clock (the command spacing's too).
    void later(int ms) { clock.nowMs += ms; }
    ~PanelFixture()
    {
        // The window sends its reset on destruction; the fake must outlive it.
        w.reset();
    }

    // A search as start-up (sender the window) or Device Search (sender the
    // button) runs it, the instrument on "scope" announcing that model.
    void search(int model, QObject *sender)
    {
        // The open's drain finds nothing, then the announcement comes.
        fake.pendingReads = {QByteArray(), announcement(model)};
        w->FormCreate(sender);
    }

    // One tick that reads these bytes.
    void tick(const QByteArray &bytes)
    {
        fake.pendingReads = {bytes};
        w->Timer1Timer(w->Timer1);
    }
    // One tick that reads these frames; the first frame after a settings
    // command, which the decoders pass over, is given twice.
    void tickFrames(const QList<QByteArray> &frames)
    {
        QByteArray bytes;
        if (w->StaleFrames > 0 && !frames.isEmpty())
            bytes += frames.first();
        for (const QByteArray &f : frames)
            bytes += f;
        tick(bytes);
    }
};

// The eight bytes of a settings command: '$', the time-base code, the
// generator's frequency (three bytes, most significant first) and duty, the
// trigger level and edge.
inline QByteArray settingsBytes(char code, int freq, int duty, int level, char edge)
{
    QByteArray c;
    c += '$';
    c += code;
    c += char((freq >> 16) & 0xFF);
    c += char((freq >> 8) & 0xFF);
    c += char(freq & 0xFF);
    c += char(duty);
    c += char(level & 0xFF);
    c += edge;
    return c;
}

// A frame of a square wave: `period` samples a period, low for the first
// half from sample `phase` on; 0.2 V and 4.8 V as the instrument's generator
// gives it. With a trigger index (below 500: triggered there).
inline QByteArray squareFrame(int period, int phase, std::uint16_t trigger)
{
    std::array<std::uint8_t, 500> samples{};
    for (int i = 0; i < 500; ++i)
        samples[std::size_t(i)] = ((i - phase) % period + period) % period < period / 2 ? 5 : 122;
    const auto frame = acquire::encodeFrame(samples, trigger);
    return QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()));
}

// The first sample of a rising edge at or after `from` in that wave.
inline int risingEdge(int period, int phase, int from)
{
    for (int i = std::max(from, 1); i < 500; ++i) {
        const bool high = ((i - phase) % period + period) % period >= period / 2;
        const bool wasHigh = ((i - 1 - phase) % period + period) % period >= period / 2;
        if (high && !wasHigh)
            return i;
    }
    return 0;
}
