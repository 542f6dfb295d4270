// The frame decoders on the virtual instrument's own line with junk between
// frames and frames cut short (--garbage --cut), at 1 ms/div and a trigger
// level that never triggers: read as the acquisition tick reads it, every
// sweep shown and published is the instrument's square wave (each sample
// within its noise of the low or the high level, never a junk byte), nothing
// is held or stopped, and most frames are shown.
//
// Headless: no window, no X server. The port is the instrument's
// pseudo-terminal in a private port directory; the instrument's seed is
// fixed and printed with a failure.

#include "VirtualInstrument.h"
#include "acquire/FrameDecoder.h"
#include "acquire/FrameFormat.h"
#include "tests/acquire/RecorderHost.h"

#include <QDir>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest/QtTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr std::uint32_t kSeed = 20261215;
constexpr int kFrames = 300;
// The looped-back square wave: its low and high sample, and their noise.
constexpr int kLow = 5;
constexpr int kHigh = 122;
constexpr int kNoise = 2;
// The acquisition tick at 1 ms/div.
constexpr int kTickMs = 300;
// Bounds on waits: the announcement, and the whole stream (300 frames take
// about 13 s on the line).
constexpr int kAnnouncementMs = 10000;
constexpr int kStreamMs = 120000;
// The stream is over once this long has passed without a byte.
constexpr int kQuietMs = 3000;

bool waveSample(double volts)
{
    for (const int level : {kLow, kHigh}) {
        for (int v = level - kNoise; v <= level + kNoise; ++v) {
            if (volts == acquire::sampleVolts(static_cast<std::uint8_t>(v)))
                return true;
        }
    }
    return false;
}

class Port {
public:
    ~Port()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool open(const QString &path)
    {
        m_fd =
            ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            return false;
        termios raw{};
        if (::tcgetattr(m_fd, &raw) != 0)
            return false;
        ::cfmakeraw(&raw);
        return ::tcsetattr(m_fd, TCSANOW, &raw) == 0;
    }
    // Every byte waiting now.
    std::vector<std::uint8_t> readAll()
    {
        std::vector<std::uint8_t> out;
        std::uint8_t buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return out;
            out.insert(out.end(), buffer, buffer + n);
        }
    }
    bool write(const std::vector<std::uint8_t> &bytes)
    {
        return ::write(m_fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    void discardInput() { ::tcflush(m_fd, TCIFLUSH); }

private:
    int m_fd = -1;
};

} // namespace

class CutFramesTest : public QObject {
    Q_OBJECT

private slots:
    void decodedStream();
};

void CutFramesTest::decodedStream()
{
    const QString seed = QStringLiteral("instrument seed %1").arg(kSeed);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QVERIFY(QDir(work.path()).mkpath(QStringLiteral("ports")));
    VirtualInstrument instrument;
    QVERIFY2(instrument.start(
                 QStringLiteral(SCOPELET_INSTRUMENT_PATH), work.filePath(QStringLiteral("ports")),
                 work.path(), QStringLiteral("scope"),
                 {QStringLiteral("--model"), QStringLiteral("3"),
                  QStringLiteral("--announce-delay"), QStringLiteral("0"),
                  QStringLiteral("--garbage"), QStringLiteral("--cut"), QStringLiteral("--frames"),
                  QString::number(kFrames), QStringLiteral("--seed"), QString::number(kSeed)}),
             qPrintable(seed));
    Port port;
    QVERIFY2(port.open(instrument.portPath()), qPrintable(seed));

    // The announcement, then the settings of 1 ms/div at 1 kHz, 50 %, level
    // 110 (never triggers), rising; what came before them is thrown away,
    // as the panel's command does.
    std::vector<std::uint8_t> heard;
    QElapsedTimer clock;
    clock.start();
    const auto announced = [&] {
        return std::search(heard.begin(), heard.end(), acquire::kMarker.begin(),
                           acquire::kMarker.end())
            != heard.end();
    };
    while (!announced() && clock.elapsed() < kAnnouncementMs) {
        const std::vector<std::uint8_t> bytes = port.readAll();
        heard.insert(heard.end(), bytes.begin(), bytes.end());
        QThread::msleep(10);
    }
    QVERIFY2(announced(), qPrintable(seed));
    QVERIFY(port.write({'$', '1', 0x00, 0x03, 0xE8, 50, 110, 'R'}));
    port.discardInput();

    ScopeState state;
    state.Ready = true;
    state.TimeScale = 20;
    state.TriggerLevel = 110;
    state.TriggerEdge = 'R';
    state.VoltRange = 10;
    state.AcqMode = '%';
    state.DeviceModel = 3;
    acquire::forgetStream(state);
    RecorderHost host(state);
    FrameDecoder decoder;

    std::size_t bytesRead = 0;
    std::size_t shownChecked = 0;
    QElapsedTimer quiet;
    quiet.start();
    clock.restart();
    while (clock.elapsed() < kStreamMs && (bytesRead == 0 || quiet.elapsed() < kQuietMs)) {
        QThread::msleep(kTickMs);
        std::vector<std::uint8_t> bytes = port.readAll();
        if (!bytes.empty())
            quiet.restart();
        bytesRead += bytes.size();
        host.queue(std::move(bytes));
        host.calls.clear();
        decoder.singleSweep(state, host);

        for (; shownChecked < host.shown.size(); ++shownChecked) {
            const auto &picture = host.shown[shownChecked];
            QVERIFY2(picture.size() == 500, qPrintable(seed));
            for (const RecorderHost::Point &p : picture)
                QVERIFY2(waveSample(p.y),
                         qPrintable(QStringLiteral("a sweep shown with %1 V, %2")
                                        .arg(p.y, 0, 'f', 2)
                                        .arg(seed)));
        }
        QVERIFY2(!host.toggleChecked && host.timerEnabled && host.markers.empty(),
                 qPrintable(QStringLiteral("the panel stopped itself, %1").arg(seed)));
    }
    QVERIFY2(quiet.elapsed() >= kQuietMs,
             qPrintable(QStringLiteral("the stream did not end, %1").arg(seed)));

    const acquire::DecoderCounters &counters = decoder.counters();
    qInfo("%zu bytes read; decoder counters: %s", bytesRead,
          acquire::countersText(counters).c_str());
    for (const RecorderHost::Published &sweep : host.published) {
        QVERIFY2(std::all_of(sweep.samples.begin(), sweep.samples.end(),
                             [](std::uint8_t v) { return waveSample(acquire::sampleVolts(v)); }),
                 qPrintable(QStringLiteral("a sweep published with foreign bytes, %1").arg(seed)));
    }
    // About one frame in four is cut; all the others are whole on the line.
    QVERIFY2(counters.framesCut + counters.continuationsRefused > 0, qPrintable(seed));
    QVERIFY2(counters.framesShown >= kFrames / 2,
             qPrintable(QStringLiteral("%1 frames shown of %2, %3")
                            .arg(counters.framesShown)
                            .arg(kFrames)
                            .arg(seed)));
    QCOMPARE(host.published.size(), counters.framesShown);
}

QTEST_GUILESS_MAIN(CutFramesTest)
#include "tst_e2e_cutframes.moc"
