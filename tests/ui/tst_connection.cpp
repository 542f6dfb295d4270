// What the panel says about its connection, on a real TMain (offscreen)
// with a port that reports to it as the serial layer does and a fake clock
// for the search: one state in the status bar after every kind of search,
// no error box for what the user did not do, and an instrument that goes
// away and comes back.

#include "tests/ui/PanelFixture.h"

#include "acquire/FrameFormat.h"
#include "plot/ChartView.h"
#include "ui/common/ErrorReport.h"
#include "ui/panel/MainForm.h"
#include "ui/panel/SplashForm.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <array>
#include <memory>

namespace {

// A port that reports its opening and closing to the panel as the serial
// layer does (HR_Connect, HR_SerialClose with the path), and closes itself
// with one report when the line hangs up. After each open the device
// answers with the announcement, unless it is silent; the test queues what
// arrives after that.
class LinePort final : public SerialIo {
public:
    TMain *panel = nullptr;
    bool answers = true;
    QByteArray announcement = ::announcement(3);
    QList<QByteArray> reads;
    QList<QByteArray> writes;
    int opens = 0;

    void hangUp()
    {
        if (!m_open)
            return;
        m_open = false;
        report(HR_SerialClose);
    }

    void setDevice(const QString &device) override { m_device = device; }
    QString device() const override { return m_device; }
    void openPort() override
    {
        if (m_open)
            return;
        m_open = true;
        m_openPath = m_device;
        ++opens;
        reads.clear();
        // The board resets after the open and announces itself a moment
        // later: the search's drain finds nothing yet.
        if (answers)
            reads = {QByteArray(), announcement};
        report(HR_Connect);
    }
    void closePort() override
    {
        if (!m_open)
            return;
        m_open = false;
        report(HR_SerialClose);
    }
    bool isOpen() const override { return m_open; }
    QByteArray readReceived() override
    {
        if (!m_open)
            throw SerialError("ComPort error: can not read from a closed port.");
        return reads.isEmpty() ? QByteArray() : reads.takeFirst();
    }
    int writeBytes(const QByteArray &bytes) override
    {
        if (m_open)
            writes.append(bytes);
        return static_cast<int>(bytes.size());
    }
    bool hasReceived() override { return m_open && !reads.isEmpty(); }

private:
    void report(SerialReason reason)
    {
        if (panel)
            panel->SerialStatus(nullptr, reason, m_openPath);
    }

    QString m_device;
    QString m_openPath;
    bool m_open = false;
};

QByteArray frameBytes(std::uint8_t level)
{
    std::array<std::uint8_t, acquire::kSampleCount> samples{};
    samples.fill(level);
    const auto frame = acquire::encodeFrame(samples, 1000, {1, 2, 3, 4, 5}, {0, 0});
    return QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()));
}

int countPixels(const QImage &image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                ++count;
        }
    }
    return count;
}

const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kStaleGrey = qRgb(150, 150, 160);

} // namespace

class TstConnection : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_errors.clear();
        ErrorReport::setPresenter([this](const QString &m) { m_errors.append(m); });
        m_ports = std::make_unique<PortDirectory>();
        m_line = std::make_unique<LinePort>();
        m_window = std::make_unique<TMain>();
        m_line->panel = m_window.get();
        m_window->port = m_line.get();
        m_window->waits = &m_clock;
        m_timeOuts.clear();
        m_window->showTimeOut = [this](const QString &text) { m_timeOuts.append(text); };
    }
    void cleanup()
    {
        // The window sends its reset on destruction: the port outlives it.
        m_window.reset();
        m_line.reset();
        m_ports.reset();
        ErrorReport::setPresenter({});
    }

    void afterTheSearch_data();
    void afterTheSearch();
    void unplugMarksTheSweepStaleAndTheSamePortIsFoundAgain();
    void portBackWithoutAnAnswerIsSearchedOncePerReturn();
    void sweepCutShortByTheUnplugGivesWayToTheLastWholeOne();
    void unplugDuringTheSearchSaysSoOnce();
    void startedWithoutAnInstrumentFindsOneThatAppears();
    void skipEndsTheSearchAtItsNextPass();

private:
    TMain &w() { return *m_window; }
    // Runs the start-up search, the first tick (the settings) and a tick
    // that draws a sweep: the first frame after a command is passed over.
    void startStreaming();

    FakeClock m_clock;
    std::unique_ptr<PortDirectory> m_ports;
    std::unique_ptr<LinePort> m_line;
    std::unique_ptr<TMain> m_window;
    QStringList m_errors;
    QStringList m_timeOuts;
};

void TstConnection::startStreaming()
{
    w().FormCreate(&w());
    QCOMPARE(w().lastSearchOutcome(), SearchOutcome::Found);
    w().Timer1Timer(w().Timer1);
    QVERIFY(!w().SettingsDirty);
    m_line->reads = {frameBytes(100) + frameBytes(100)};
    w().Timer1Timer(w().Timer1);
    QCOMPARE(w().ChartLineSeries1->Count(), 500);
    QVERIFY(w().sweeps().live());
}

// Both ends of the status bar tell the same state after each kind of
// search, and neither the ticks nor the close put up a box the user did not
// ask for.
void TstConnection::afterTheSearch_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("answers");
    QTest::addColumn<QString>("left");  // a pattern; %1 the port directory
    QTest::addColumn<QString>("right"); // the indicator
    QTest::addColumn<int>("timeOuts");
    QTest::addColumn<bool>("sends"); // the ticks and the close send settings

    QTest::newRow("empty port folder") << QStringList() << false << "No instrument found"
                                       << "no instrument" << 1 << false;
    // The search leaves the last port it probed open: it is no instrument.
    QTest::newRow("silent port") << QStringList{"mystery"} << false
                                 << "Port %1/mystery open: no instrument answered"
                                 << "no instrument" << 1 << true;
    QTest::newRow("instrument") << QStringList{"scope"} << true << "Port %1/scope connected"
                                << "model 3 · 0 sweeps/s" << 0 << true;
}

void TstConnection::afterTheSearch()
{
    QFETCH(QStringList, entries);
    QFETCH(bool, answers);
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(int, timeOuts);
    QFETCH(bool, sends);
    for (const QString &entry : entries)
        QVERIFY(m_ports->plugIn(entry));
    m_line->answers = answers;
    w().FormCreate(&w());
    QCOMPARE(w().StatusBar1->currentMessage(), left.replace(QStringLiteral("%1"), m_ports->path()));
    QCOMPARE(w().ConnectionIndicator->text(), right);
    QVERIFY(!w().StatusBar1->currentMessage().contains(QStringLiteral("connected")) || answers);
    QCOMPARE(m_timeOuts.size(), timeOuts);

    for (int tick = 0; tick < 5; ++tick)
        w().Timer1Timer(w().Timer1);
    m_window.reset();
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(!m_line->writes.isEmpty(), sends);
}

void TstConnection::unplugMarksTheSweepStaleAndTheSamePortIsFoundAgain()
{
    QVERIFY(m_ports->plugIn(QStringLiteral("scope")));
    startStreaming();
    const QString path = m_ports->pathOf(QStringLiteral("scope"));
    QSignalSpy liveChanges(&w().sweeps(), &sweeps::SweepFeed::liveChanged);
    QVERIFY(countPixels(w().Chart->grab().toImage(), kBlue) > 0);
    // The user's settings: the generator at 1200 Hz, the trigger at 2.5 V.
    w().SpinEditFreq->setValue(1200);
    w().WaveBtn->click();
    w().TrackBar->setValue(25);
    w().TrackBarMouseUp(w().TrackBar);
    QCOMPARE(w().GenFrequency, 1200);
    QCOMPARE(w().TriggerLevel, 25);

    // Unplugged in mid-stream: its link goes, the line hangs up.
    QVERIFY(m_ports->unplug(QStringLiteral("scope")));
    m_line->hangUp();
    QVERIFY(!w().Ready);
    QCOMPARE(w().ConnectionIndicator->text(), QStringLiteral("disconnected"));
    QCOMPARE(w().StatusBar1->currentMessage(),
             QStringLiteral("Port %1 closed: the instrument went away; waiting for it to come back")
                 .arg(path));
    QVERIFY2(QRegularExpression(QStringLiteral("^disconnected — last sweep \\d\\d:\\d\\d:\\d\\d$"))
                 .match(w().Chart->staleNote())
                 .hasMatch(),
             qPrintable(w().Chart->staleNote()));
    // The last sweep stays, drawn grey, the box's text beneath the note.
    const QImage stale = w().Chart->grab().toImage();
    QCOMPARE(countPixels(stale, kBlue), 0);
    QVERIFY(countPixels(stale, kStaleGrey) > 0);
    QVERIFY(w().Chart->shownMeasurementText().startsWith(w().Chart->staleNote() + '\n'));
    QCOMPARE(w().ChartLineSeries1->Count(), 500);
    QVERIFY(w().ToggleBox->isChecked());
    QCOMPARE(w().ToggleBox->text(), QStringLiteral("stopped"));
    QVERIFY(!w().sweeps().live());
    QCOMPARE(liveChanges.size(), 1);
    QCOMPARE(liveChanges.first().first().toBool(), false);

    // Nothing is sent or read while it is away, and nothing says so in a
    // box: not the ticks, not 確定.
    const qsizetype written = m_line->writes.size();
    for (int tick = 0; tick < 3; ++tick)
        w().Timer1Timer(w().Timer1);
    w().WaveBtn->click();
    QCOMPARE(m_line->writes.size(), written);
    QCOMPARE(w().StatusBar1->currentMessage(),
             QStringLiteral("Not sent: no instrument is connected"));
    QCOMPARE(m_errors, QStringList());

    // Its path is looked for once a second, not in a busy loop, and nothing
    // is opened while it is missing.
    auto *watch = w().findChild<QTimer *>(QStringLiteral("PortWatch"));
    QVERIFY(watch);
    QVERIFY(w().watchingForInstrument());
    QCOMPARE(watch->interval(), TMain::kPortWatchMs);
    QSignalSpy looks(watch, &QTimer::timeout);
    QVERIFY(looks.wait(10000));
    QVERIFY(looks.wait(10000));
    QCOMPARE(m_line->opens, 1);

    // Plugged in again: the same port is searched by itself and found.
    QVERIFY(m_ports->plugIn(QStringLiteral("scope")));
    QTRY_VERIFY_WITH_TIMEOUT(
        w().ConnectionIndicator->text() == QStringLiteral("model 3 · 0 sweeps/s"), 10000);
    QCOMPARE(m_line->opens, 2);
    QVERIFY(!w().watchingForInstrument());
    QCOMPARE(w().StatusBar1->currentMessage(),
             QStringLiteral("Port %1 connected: the instrument is back, with the panel's settings")
                 .arg(path));
    QCOMPARE(w().Chart->staleNote(), QString());
    QVERIFY(!w().ToggleBox->isChecked());
    QCOMPARE(w().ToggleBox->text(), QStringLiteral("running"));
    QVERIFY(w().Ready);
    // The user's settings stay in force, and go at once to the instrument,
    // which started again from its own.
    QTRY_VERIFY(m_line->writes.size() > written);
    QVERIFY(!w().SettingsDirty);
    QCOMPARE(w().GenFrequency, 1200);
    QCOMPARE(w().TriggerLevel, 25);
    QCOMPARE(w().SpinEditFreq->value(), 1200);
    QCOMPARE(w().TrackBar->value(), 25);
    QCOMPARE(w().AcqMode, 'T');
    m_line->reads = {frameBytes(50) + frameBytes(50)};
    w().Timer1Timer(w().Timer1);
    QVERIFY(w().sweeps().live());
    QVERIFY(countPixels(w().Chart->grab().toImage(), kBlue) > 0);
    QCOMPARE(m_errors, QStringList());
}

// Started with no instrument, the panel watches the ports as after an
// unplug: a port that appears is probed by itself, a silent one is said and
// not probed again until it comes back, an instrument is found and runs with
// what the panel shows; meanwhile the toggle says there is none.
void TstConnection::startedWithoutAnInstrumentFindsOneThatAppears()
{
    m_line->answers = false;
    w().FormCreate(&w());
    QCOMPARE(w().lastSearchOutcome(), SearchOutcome::OutOfTries);
    QCOMPARE(w().ToggleBox->text(), QStringLiteral("no instrument"));
    QVERIFY(w().watchingForInstrument());
    w().SpinEditFreq->setValue(1200);
    w().WaveBtn->click();

    QVERIFY(m_ports->plugIn(QStringLiteral("mystery")));
    QTRY_COMPARE_WITH_TIMEOUT(m_line->opens, 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!w().searchRunning(), 10000);
    QCOMPARE(w().StatusBar1->currentMessage(),
             QStringLiteral("Port %1: no instrument answered").arg(m_ports->pathOf("mystery")));
    QCOMPARE(w().ToggleBox->text(), QStringLiteral("no instrument"));
    QCOMPARE(w().ConnectionIndicator->text(), QStringLiteral("no instrument"));

    m_line->answers = true;
    QVERIFY(m_ports->plugIn(QStringLiteral("scope")));
    QTRY_VERIFY_WITH_TIMEOUT(
        w().ConnectionIndicator->text() == QStringLiteral("model 3 · 0 sweeps/s"), 10000);
    QCOMPARE(m_line->opens, 2); // the silent one was not probed again
    QVERIFY(!w().watchingForInstrument());
    QCOMPARE(w().StatusBar1->currentMessage(),
             QStringLiteral("Port %1 connected: an instrument appeared").arg(m_ports->pathOf("scope")));
    QCOMPARE(w().ToggleBox->text(), QStringLiteral("running"));
    QVERIFY(w().Ready);
    QCOMPARE(w().GenFrequency, 1200);
    // The panel's settings go out at once, as after any search.
    QTRY_VERIFY(!m_line->writes.isEmpty() && !w().SettingsDirty);
    QCOMPARE(m_errors, QStringList());
}

void TstConnection::portBackWithoutAnAnswerIsSearchedOncePerReturn()
{
    QVERIFY(m_ports->plugIn(QStringLiteral("scope")));
    startStreaming();
    QVERIFY(m_ports->unplug(QStringLiteral("scope")));
    m_line->hangUp();
    auto *watch = w().findChild<QTimer *>(QStringLiteral("PortWatch"));
    QVERIFY(watch);
    QSignalSpy looks(watch, &QTimer::timeout);

    // Back, but something else answers there (or nothing): one search, then
    // it waits for the port to go and come back.
    m_line->answers = false;
    QVERIFY(m_ports->plugIn(QStringLiteral("scope")));
    QTRY_COMPARE_WITH_TIMEOUT(m_line->opens, 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!w().searchRunning(), 10000);
    QVERIFY(!m_line->isOpen());
    QCOMPARE(w().ConnectionIndicator->text(), QStringLiteral("disconnected"));
    QVERIFY(w().StatusBar1->currentMessage().endsWith(
        QStringLiteral(" is back but no instrument answered; waiting for it to come back")));
    QVERIFY(!w().Chart->staleNote().isEmpty());
    looks.clear();
    QVERIFY(looks.wait(10000));
    QVERIFY(looks.wait(10000));
    QCOMPARE(m_line->opens, 2);

    // Unplugged and plugged in again, now answering: found.
    QVERIFY(m_ports->unplug(QStringLiteral("scope")));
    looks.clear();
    QVERIFY(looks.wait(10000));
    m_line->answers = true;
    QVERIFY(m_ports->plugIn(QStringLiteral("scope")));
    QTRY_VERIFY_WITH_TIMEOUT(w().ConnectionIndicator->text().startsWith(QStringLiteral("model 3")),
                             10000);
    QCOMPARE(m_line->opens, 3);
    QCOMPARE(m_errors, QStringList());
}

// Frames stream without pause, so a read nearly always ends inside a frame:
// the screen shows the last whole sweep while the waveform holds the next
// one's first samples. The unplug leaves the whole one, stale.
void TstConnection::sweepCutShortByTheUnplugGivesWayToTheLastWholeOne()
{
    QVERIFY(m_ports->plugIn(QStringLiteral("scope")));
    w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
    startStreaming();
    const QList<QPointF> whole = w().ChartLineSeries1->points();
    m_line->reads = {frameBytes(200).left(300)};
    w().Timer1Timer(w().Timer1);
    QVERIFY(w().Chart->drawingSuspended());
    QVERIFY(w().ChartLineSeries1->Count() < 500);

    m_line->hangUp();
    QVERIFY(!w().Chart->drawingSuspended());
    QCOMPARE(w().ChartLineSeries1->points(), whole);
    QVERIFY(!w().Chart->staleNote().isEmpty());
    QCOMPARE(m_errors, QStringList());
}

// The line hangs up while the start-up search listens to it, and its link
// goes: the search runs out of tries and says so once; no tick and not the
// close add a box of the serial layer.
void TstConnection::unplugDuringTheSearchSaysSoOnce()
{
    QVERIFY(m_ports->plugIn(QStringLiteral("scope")));
    m_line->answers = false;
    bool unplugged = false;
    m_clock.onEvents = [&] {
        if (!unplugged && m_line->isOpen()) {
            unplugged = true;
            QVERIFY(m_ports->unplug(QStringLiteral("scope")));
            m_line->hangUp();
        }
    };
    w().FormCreate(&w());
    m_clock.onEvents = {};
    QVERIFY(unplugged);
    QCOMPARE(w().lastSearchOutcome(), SearchOutcome::OutOfTries);
    QCOMPARE(m_timeOuts.size(), 1);
    QCOMPARE(w().ConnectionIndicator->text(), QStringLiteral("no instrument"));
    QCOMPARE(w().StatusBar1->currentMessage(), QStringLiteral("No instrument found"));
    // No instrument: the ports are watched for one that appears.
    QVERIFY(w().watchingForInstrument());
    QCOMPARE(w().ToggleBox->text(), QStringLiteral("no instrument"));
    for (int tick = 0; tick < 5; ++tick)
        w().Timer1Timer(w().Timer1);
    m_window.reset();
    QCOMPARE(m_errors, QStringList());
}

// The splash's skip, pressed while the search listens to the first of two
// silent ports, ends the search at its next pass: that pass goes on to the
// second port, the next probes the first again and stops there. The splash
// hides at the press and goes with the search; no "Time out" box, and the
// panel starts with the port the search left open, which is no instrument.
void TstConnection::skipEndsTheSearchAtItsNextPass()
{
    QVERIFY(m_ports->plugIn(QStringLiteral("a")));
    QVERIFY(m_ports->plugIn(QStringLiteral("b")));
    m_line->answers = false;
    int presses = 0;
    bool shownAtPress = false;
    bool hiddenAfterPress = false;
    m_clock.onEvents = [&] {
        TSplash *splash = w().findChild<TSplash *>();
        if (presses > 0 || !splash)
            return;
        shownAtPress = splash->isVisible();
        splash->SkipBtn->click();
        ++presses;
        hiddenAfterPress = !splash->isVisible();
    };
    w().FormCreate(&w());
    m_clock.onEvents = {};
    QCOMPARE(presses, 1);
    QVERIFY(shownAtPress);
    QVERIFY(hiddenAfterPress);
    QVERIFY(!w().findChild<TSplash *>());
    QCOMPARE(w().lastSearchOutcome(), SearchOutcome::Skipped);
    QCOMPARE(m_line->opens, 3); // a and b, then a again
    QCOMPARE(m_timeOuts, QStringList());
    QCOMPARE(w().ConnectionIndicator->text(), QStringLiteral("no instrument"));
    QCOMPARE(w().StatusBar1->currentMessage(), QStringLiteral("Port ")
                                                   + m_ports->pathOf(QStringLiteral("a"))
                                                   + QStringLiteral(" open: no instrument answered"));
    QVERIFY(w().Ready);
    QVERIFY(!w().searchRunning());
    m_window.reset();
    QCOMPARE(m_errors, QStringList());
}

int main(int argc, char **argv)
{
    // Widgets need a platform even without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TstConnection test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_connection.moc"
