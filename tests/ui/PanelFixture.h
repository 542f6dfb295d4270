#pragma once
// A front panel as the program starts it, against a fake port and clock: the
// real FormCreate finds a model-3 instrument on the fake port, and the first
// tick sends the start's settings. Frames are then handed to the decoders
// one read per tick.

#include "tests/common/FakePort.h"

#include "acquire/FrameFormat.h"
#include "ui/panel/MainForm.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

struct PanelFixture {
    QTemporaryDir ports;
    FakeClock clock;
    FakePort fake{clock};
    std::unique_ptr<TMain> w;

    PanelFixture()
    {
        QFile entry(ports.filePath(QStringLiteral("scope")));
        entry.open(QIODevice::WriteOnly);
        qputenv("SCOPELET_PORT_DIR", ports.path().toUtf8());
        w = std::make_unique<TMain>();
        w->port = &fake;
        w->waits = &clock;
        // The open's drain finds nothing, then the announcement of a model 3.
        fake.pendingReads = {QByteArray(), QByteArray("\xFF\x55\xF5\x5F\x33", 5)};
        w->FormCreate(w.get());
        w->Timer1Timer(w->Timer1); // the start's settings
    }
    ~PanelFixture()
    {
        // The window sends its reset on destruction; the fake must outlive it.
        w.reset();
        qunsetenv("SCOPELET_PORT_DIR");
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
