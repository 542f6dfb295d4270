// The cost of one acquisition tick on a real (offscreen) window: the tick
// decodes a read holding 13 back-to-back frames and draws each sweep, as at
// the fast time bases with the instrument streaming at the full line rate,
// and the chart paints the newest; and the live read's share, one frame a
// read decoded, drawn and painted (the cost of a sweep on the screen).
// Prints figures; fails nothing on speed.

#include "tests/common/FakePort.h"

#include "plot/ChartView.h"
#include "ui/panel/MainForm.h"

#include <QApplication>
#include <QRadioButton>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kFramesPerRead = 13;
constexpr double kFramesPerSecond = 23040.0 / 529.0;

// A square wave of `halfPeriod` samples high, then as many low: 25 is the
// generator's 1 kHz at 1 ms/div; 1.25 the same at 10 ms/div, where the trace
// swings across the whole chart between almost every pair of samples.
QByteArray frame(int phase, int trigger, double halfPeriod)
{
    QByteArray f;
    f += QByteArray::fromHex("FF55F55F");
    f += QByteArray(5, '\0');
    for (int i = 0; i < 500; ++i)
        f += char(int((i + phase) / halfPeriod) % 2 ? 8 : 122);
    f += char(trigger >> 8);
    f += char(trigger & 0xFF);
    f += QByteArray(2, '\0');
    f += QByteArray(16, char(0xA0));
    return f;
}

QByteArray readOfFrames(double halfPeriod, int frames)
{
    QByteArray read;
    for (int i = 0; i < frames; ++i)
        read += frame(i * 7, 999, halfPeriod);
    return read;
}

// A read of `frames` frames decoded and drawn, then the paint the window
// system makes for it (the chart asks for one; the events run here).
// window: the window's client size (the panel's own, or maximised on a
// 1920 x 1080 screen, the chart then 1840 x 880).
void runTicks(benchmark::State &state, QRadioButton *TMain::*button, double halfPeriod = 25.0,
              int frames = kFramesPerRead, QSize window = TMain::kDefinedSize)
{
    FakeClock clock;
    FakePort fake(clock);
    TMain w;
    w.port = &fake;
    w.waits = &clock;
    w.DeviceModel = 3;
    w.Ready = true;
    w.SampleIndex = 499;
    w.TriggerLevel = 110;
    w.GenFrequency = 1000;
    w.GenDuty = 50;
    w.TriggerEdge = 'R';
    w.resize(window);
    w.show();
    (w.*button)->click();
    w.ToggleBoxChange(&w);
    w.Timer1->stop();
    w.Timer1Timer(&w); // sends the settings
    const QByteArray read = readOfFrames(halfPeriod, frames);
    QApplication::processEvents();
    // The first frame after the command is passed over: one more to draw.
    fake.pendingReads = {readOfFrames(halfPeriod, frames + 1)};
    w.Timer1Timer(&w);
    if (w.ChartLineSeries1->Count() == 0 || !w.Chart->isVisible())
        state.SkipWithError("the tick drew no sweep");
    double seconds = 0;
    for (auto _ : state) {
        fake.pendingReads = {read};
        const auto start = std::chrono::steady_clock::now();
        w.Timer1Timer(&w);
        QApplication::processEvents();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["frames/s"] = benchmark::Counter(
        double(frames) * double(state.iterations()), benchmark::Counter::kIsRate);
    // At the full line rate 23,040 bytes/s bring 43.6 frames a second: the
    // share of one core that decoding and drawing them takes, as
    // (time per tick) x (ticks a second at that rate) x 100.
    if (state.iterations() > 0) {
        const double perTick = seconds / double(state.iterations());
        state.SetLabel(QStringLiteral("%1 % of a core at the line rate")
                           .arg(perTick * kFramesPerSecond / frames * 100.0, 0, 'f', 2)
                           .toStdString());
    }
    w.Ready = false;
}

void BM_TickSingleSweep1ms(benchmark::State &state) { runTicks(state, &TMain::RadioButton1ms); }

void BM_TickMultiSweep100us(benchmark::State &state) { runTicks(state, &TMain::RadioButton100us); }

void BM_TickSingleSweep10msDense(benchmark::State &state)
{
    runTicks(state, &TMain::RadioButton10ms, 1.25);
}

// The live read: one frame a read, each painted.
void BM_LiveSweep1ms(benchmark::State &state) { runTicks(state, &TMain::RadioButton1ms, 25.0, 1); }
void BM_LiveSweep100us(benchmark::State &state)
{
    runTicks(state, &TMain::RadioButton100us, 25.0, 1);
}
// The same, the window maximised on a 1920 x 1080 screen.
constexpr QSize kMaximised{1920, 1080};
void BM_LiveSweep1msMaximised(benchmark::State &state)
{
    runTicks(state, &TMain::RadioButton1ms, 25.0, 1, kMaximised);
}
void BM_LiveSweep100usMaximised(benchmark::State &state)
{
    runTicks(state, &TMain::RadioButton100us, 25.0, 1, kMaximised);
}
void BM_TickSingleSweep10msDenseMaximised(benchmark::State &state)
{
    runTicks(state, &TMain::RadioButton10ms, 1.25, kFramesPerRead, kMaximised);
}
BENCHMARK(BM_TickSingleSweep1ms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveSweep1ms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveSweep100us)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickMultiSweep100us)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickSingleSweep10msDense)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveSweep1msMaximised)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveSweep100usMaximised)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickSingleSweep10msDenseMaximised)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
