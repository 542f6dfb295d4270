// The frequency-response window on a real panel against a fake port and
// clock: each point goes out as the panel's own settings command for that
// state, the panel's controls are locked while the run drives the
// instrument and given back after it, a stop or an unplug puts the panel's
// own settings back (on the wire while the line is up), the points are kept
// and the CSV written reads back.

#include "tests/ui/PanelFixture.h"
#include "tests/ui/WideScreen.h"

#include "control/SettingsCommand.h"
#include "plot/ChartView.h"
#include "link/SerialPort.h"
#include "response/ResponseCsv.h"
#include "response/ResponsePlan.h"
#include "plot/ResponsePlot.h"
#include "ui/common/ErrorReport.h"
#include "ui/response/ResponseWindow.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QScreen>
#include <QFile>

#include <cmath>

#include <sys/stat.h>

namespace {

constexpr int kWaitMs = 20000;

// A frame of the generator's square wave as the point in force samples it,
// its swing scaled by gain about mid-level (a circuit's fundamental at that
// gain, near enough for the plan's spacing), untriggered.
QByteArray pointFrame(const sweeps::CaptureSettings &s, double gain)
{
    std::array<std::uint8_t, 500> samples{};
    const double mid = (response::kGeneratorLowCode + response::kGeneratorHighCode) / 2.0;
    const double half = (response::kGeneratorHighCode - response::kGeneratorLowCode) / 2.0;
    for (int i = 0; i < 500; ++i) {
        const double cycles = i * s.samplePeriodSeconds() * s.genFrequency;
        const double level = cycles - std::floor(cycles) < 0.5 ? 1.0 : -1.0;
        samples[std::size_t(i)] = std::uint8_t(std::lround(mid + gain * half * level));
    }
    const auto frame = acquire::encodeFrame(samples, 600);
    return QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()));
}

QByteArray commandBytes(const ScopeState &s)
{
    const SettingsCommand c = buildSettingsCommand(s);
    return QByteArray(reinterpret_cast<const char *>(c.data()), qsizetype(c.size()));
}

// What a model 3 finds on the line for one send of that state.
QList<QByteArray> sendOf(const ScopeState &s)
{
    return {QByteArray("%"), commandBytes(s), commandBytes(s)};
}

QList<QByteArray> writesFrom(const FakePort &port, qsizetype first)
{
    QList<QByteArray> out;
    for (qsizetype i = first; i < port.writes.size(); ++i)
        out << port.writes[i].bytes;
    return out;
}

// The panel's settings command for a point of the plan.
ScopeState pointState(const TMain &w, const response::PlannedPoint &p)
{
    ScopeState s;
    s.DeviceModel = w.DeviceModel;
    s.TimeBaseCode = p.timeBaseCode;
    s.GenFrequency = p.frequencyHz;
    s.GenDuty = std::uint8_t(p.dutyPercent);
    s.TriggerLevel = p.triggerLevel;
    s.TriggerEdge = p.triggerEdge;
    return s;
}

struct Run {
    PanelFixture f;
    ResponseWindow *window = nullptr;

    Run(int fromHz, int toHz, int perDecade)
    {
        f.w->openResponse();
        window = f.w->responseWindow();
        window->fromField->setValue(fromHz);
        window->toField->setValue(toHz);
        window->perDecadeField->setValue(perDecade);
        window->sweepsField->setValue(1);
    }
    // Hands the point in force one frame of its own (after the frame the
    // decoder passes over) and waits until it is recorded.
    bool feedPoint(double gain)
    {
        const std::size_t before = window->points().size();
        f.tickFrames({pointFrame(f.w->sweeps().settingsInForce(), gain)});
        return QTest::qWaitFor([&] { return window->points().size() > before; }, kWaitMs);
    }
    bool waitUntilEnded()
    {
        return QTest::qWaitFor([&] { return !f.w->responseRun().running(); }, kWaitMs);
    }
};

} // namespace

class ResponseWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Every point's settings go out as the panel's own command for that
    // state, in the model's framing; the controls are locked meanwhile and
    // given back with their tooltips; the panel's settings follow the last
    // point on the wire.
    void eachPointIsThePanelsOwnCommand()
    {
        Run r(1000, 4000, 5);
        TMain &w = *r.f.w;
        const QString ownTip = w.WaveBtn->toolTip();
        const ScopeState panel = w;
        const qsizetype first = r.f.fake.writes.size();
        QSignalSpy ended(&w, &TMain::responseFinished);
        r.window->runButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.responseRun().running(), kWaitMs);
        const response::Plan plan = w.responseRun().plan();
        QVERIFY(plan.points.size() >= 3);

        for (QWidget *locked : std::initializer_list<QWidget *>{
                 w.WaveBtn, w.ToggleBox, w.TrackBar, w.SpinEditFreq, w.RadioButton2ms,
                 w.RadioButton5V, w.RadioButtonFalling, w.BtnDeviceSearch, w.LevelField}) {
            QVERIFY2(!locked->isEnabled(), qPrintable(locked->objectName()));
            QCOMPARE(locked->toolTip(), TMain::responseLockText());
        }
        // The panel's controls still show its own choice.
        QVERIFY(w.RadioButton1ms->isChecked());
        QVERIFY(!r.window->runButton->isEnabled());

        for (std::size_t i = 0; i < plan.points.size(); ++i) {
            QCOMPARE(w.sweeps().settingsInForce().genFrequency, plan.points[i].frequencyHz);
            QCOMPARE(w.Chart->timeAxisMax(),
                     w.sweeps().settingsInForce().axisMax); // the point's time axis on show
            // Reads of a little more than a frame's time at the point's spacing.
            QCOMPARE(w.Timer1->interval(), response::runTickMs(plan.points[i].samplePeriodSeconds));
            QVERIFY2(r.feedPoint(1.0), qPrintable(QString::number(i)));
        }
        QVERIFY(r.waitUntilEnded());
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.first().first().value<response::RunEnd>(), response::RunEnd::Completed);

        QList<QByteArray> expected;
        for (const response::PlannedPoint &p : plan.points)
            expected += sendOf(pointState(w, p));
        expected += sendOf(panel);
        QCOMPARE(writesFrom(r.f.fake, first), expected);
        // Through an ideal wave every point reads 0 dB against the ideal
        // square wave, and says it is uncalibrated.
        for (const response::ResponsePoint &p : r.window->points()) {
            QVERIFY(p.gainDb);
            QVERIFY2(std::abs(*p.gainDb) < 0.2, qPrintable(QString::number(*p.gainDb)));
            QVERIFY(p.has(response::kUncalibrated));
        }
        QVERIFY(w.WaveBtn->isEnabled());
        QCOMPARE(w.WaveBtn->toolTip(), ownTip);
        QCOMPARE(w.GenFrequency, panel.GenFrequency);
        QCOMPARE(w.TimeBaseCode, panel.TimeBaseCode);
        QCOMPARE(w.Timer1->interval(), 300);
        QCOMPARE(w.sweeps().settingsInForce().timeBase, 3);
        QVERIFY(r.window->runButton->isEnabled());
        QVERIFY2(r.window->timingLine->text().contains(QStringLiteral("least time")),
                 qPrintable(r.window->timingLine->text()));
    }

    // A stop mid-run puts the panel's own settings back and sends them
    // whether the panel was running or stopped; a stopped panel stays
    // stopped (its tick off), a running one ticks at its own pace again
    // (the run's reads are quicker).
    void stopRestoresThePanelsSettings_data()
    {
        QTest::addColumn<bool>("panelStopped");
        QTest::newRow("panel running") << false;
        QTest::newRow("panel stopped") << true;
    }
    void stopRestoresThePanelsSettings()
    {
        QFETCH(bool, panelStopped);
        Run r(100, 10000, 10);
        TMain &w = *r.f.w;
        // The panel's own settings, unlike any point's.
        w.RadioButton2ms->click();
        w.RadioButtonFalling->click();
        w.SpinEditFreq->setValue(777);
        w.SpinEditDuty->setValue(30);
        w.WaveBtn->click();
        w.Timer1Timer(w.Timer1);
        if (panelStopped) {
            w.ToggleBox->click();
            w.Timer1->stop();
        }
        const ScopeState panel = w;
        const int ownTick = w.Timer1->interval();
        const qsizetype first = r.f.fake.writes.size();
        r.window->runButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.responseRun().running(), kWaitMs);
        QVERIFY(w.Timer1->isActive()); // acquisition never holds during a run
        QVERIFY(w.Timer1->interval() < ownTick);
        QVERIFY(r.feedPoint(0.5));
        QVERIFY(r.feedPoint(0.5));
        r.window->stopButton->click();
        QVERIFY(r.waitUntilEnded());
        QCOMPARE(r.window->points().size(), std::size_t(2));
        QCOMPARE(w.responseRun().end(), response::RunEnd::Stopped);

        const QList<QByteArray> wire = writesFrom(r.f.fake, first);
        QVERIFY(wire.size() >= 3 * 3);
        QCOMPARE(wire.mid(wire.size() - 3), sendOf(panel));
        QCOMPARE(w.GenFrequency, 777);
        QCOMPARE(w.GenDuty, 30);
        QCOMPARE(w.TriggerEdge, 'F');
        QCOMPARE(w.AcqMode, panel.AcqMode);
        QCOMPARE(w.Timer1->isActive(), !panelStopped);
        QCOMPARE(w.Timer1->interval(), ownTick);
        QVERIFY(w.ToggleBox->isEnabled());
        QVERIFY(r.window->statusLine->text().startsWith(QStringLiteral("Stopped")));
        // Part of the plan: how far it came, no −3 dB frequency from it, and
        // no time set beside the whole plan's.
        const QString timing = r.window->timingLine->text();
        QVERIFY2(timing.startsWith(QStringLiteral("Stopped after 2 of %1 points")
                                       .arg(w.responseRun().plan().points.size())),
                 qPrintable(timing));
        QVERIFY2(!timing.contains(QStringLiteral("×")) && !timing.contains(QStringLiteral(" x)")),
                 qPrintable(timing));
        QVERIFY(!r.window->curveLine->text().contains(QStringLiteral("−3 dB at")));
    }

    // An unplug mid-run ends it: the points measured are kept, nothing more
    // is written, the window says what happened (no error box: the panel
    // says it as after any unplug), the controls come back. The line goes
    // between two reads, or in the read that begins the next point's
    // command (the port reports its close there, then refuses the read).
    void unplugKeepsThePoints_data()
    {
        QTest::addColumn<bool>("inTheCommand");
        QTest::newRow("between reads") << false;
        QTest::newRow("in the next point's command") << true;
    }
    void unplugKeepsThePoints()
    {
        QFETCH(bool, inTheCommand);
        Run r(100, 10000, 10);
        TMain &w = *r.f.w;
        QStringList boxes;
        ErrorReport::setPresenter([&](const QString &m) { boxes.append(m); });
        const auto unplug = [&] {
            r.f.fake.open = false;
            w.SerialStatus(w.Serial, HR_SerialClose, QStringLiteral("/fake/port"));
        };
        r.window->runButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.responseRun().running(), kWaitMs);
        QVERIFY(r.feedPoint(0.8));
        qsizetype written = 0;
        if (inTheCommand) {
            r.f.fake.beforeRead = [&] {
                if (r.f.fake.open && w.responseRun().points().size() == 2) {
                    written = r.f.fake.writes.size();
                    unplug();
                }
            };
            QVERIFY(r.feedPoint(0.8));
        } else {
            QVERIFY(r.feedPoint(0.8));
            written = r.f.fake.writes.size();
            unplug();
        }
        QVERIFY(r.waitUntilEnded());
        r.f.fake.beforeRead = {};
        ErrorReport::setPresenter({});
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QStringLiteral(" | "))));
        QCOMPARE(w.responseRun().end(), response::RunEnd::LineLost);
        QCOMPARE(r.window->points().size(), std::size_t(2));
        QCOMPARE(r.f.fake.writes.size(), written);
        QVERIFY(r.window->statusLine->text().contains(QStringLiteral("went away")));
        // The panel watches for the instrument and takes it back: no word
        // of a Device Search to press, no error box.
        QVERIFY(!r.window->statusLine->text().contains(QStringLiteral("Device Search")));
        QVERIFY(r.window->timingLine->text().startsWith(QStringLiteral("Stopped after 2 of")));
        QVERIFY(w.WaveBtn->isEnabled());
        QVERIFY(!w.Ready);
        // A run cannot start on a line that is down.
        r.window->runButton->click();
        QVERIFY(!w.responseRun().running());
        QCOMPARE(r.window->points().size(), std::size_t(2));
    }

    // A calibration measured on a through connection is the 0 dB of the
    // next run; the CSV written reads back as the points, and serves as a
    // calibration when loaded.
    void calibrationAndCsv()
    {
        Run r(200, 2000, 4);
        TMain &w = *r.f.w;
        r.window->calibrateButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.responseRun().running(), kWaitMs);
        while (w.responseRun().running())
            QVERIFY(r.feedPoint(0.9));
        QVERIFY(r.window->calibration().has_value());
        QVERIFY(r.window->plot->hasReference());

        r.window->runButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.responseRun().running(), kWaitMs);
        while (w.responseRun().running())
            QVERIFY(r.feedPoint(0.45));
        for (const response::ResponsePoint &p : r.window->points()) {
            QVERIFY(!p.has(response::kUncalibrated));
            QVERIFY2(std::abs(*p.gainDb - 20 * std::log10(0.5)) < 0.3,
                     qPrintable(QString::number(*p.gainDb)));
        }

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("r.csv"));
        r.window->chooseSavePath = [&](const QString &) { return path; };
        r.window->saveCsv();
        // The file says when, against what and what the curve gave, in notes
        // before its header, and reads back as the points.
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(saved.readAll());
        QVERIFY2(text.startsWith(QStringLiteral("# measured 2")), qPrintable(text.left(200)));
        QVERIFY2(text.contains(QStringLiteral("\n# Calibration: measured now")), qPrintable(text.left(300)));
        const response::CsvRead read = response::readResponseCsv(path);
        QVERIFY2(read.ok(), read.error.c_str());
        QCOMPARE(read.points.size(), r.window->points().size());
        for (std::size_t i = 0; i < read.points.size(); ++i) {
            QCOMPARE(read.points[i].setFrequencyHz, r.window->points()[i].setFrequencyHz);
            QCOMPARE(read.points[i].flags, r.window->points()[i].flags);
            QVERIFY(std::abs(*read.points[i].gainDb - *r.window->points()[i].gainDb) <= 0.0005);
        }
        // A calibrated response is no calibration: it is refused, and the
        // calibration in force stays.
        r.window->chooseOpenPath = [&] { return path; };
        r.window->loadCalibration();
        QVERIFY(r.window->statusLine->text().contains(QStringLiteral("cannot serve")));
        QVERIFY(r.window->calibration().has_value());

        const QString png = dir.filePath(QStringLiteral("r.png"));
        r.window->chooseSavePath = [&](const QString &) { return png; };
        r.window->savePng();
        QVERIFY(QImage(png).width() > 100);
        // The summary beneath the plot.
        QVERIFY(QImage(png).height() > r.window->plot->grab().height() + 20);

        // Cleared, the calibration no longer applies, and its line goes.
        r.window->clearCalibration();
        QVERIFY(!r.window->calibration());
        QVERIFY(!r.window->plot->hasReference());
        QVERIFY(r.window->calibrationLine->text().startsWith(QStringLiteral("No calibration")));
        r.window->runButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.responseRun().running(), kWaitMs);
        QVERIFY(r.feedPoint(0.45));
        QVERIFY(r.window->points().front().has(response::kUncalibrated));
        r.window->stopButton->click();
        QVERIFY(r.waitUntilEnded());
    }

    // The window opens beside the panel, inside the screen, clear of the
    // panel's controls, and stays inside the screen whatever it says: a
    // calibration that is a pipe is refused at once (never opened: it would
    // block the window), and one with a field of 200,000 digits gives a
    // short error that quotes a few dozen characters of it.
    void placedOnTheScreenAndRefusesWhatCannotServe()
    {
        PanelFixture f;
        f.w->show();
        f.w->openResponse();
        ResponseWindow *window = f.w->responseWindow();
        const QRect screen = f.w->screen()->availableGeometry();
        const auto onScreen = [&] {
            return screen.contains(window->frameGeometry()) || screen.contains(window->geometry());
        };
        QVERIFY2(onScreen(), qPrintable(QStringLiteral("%1 x %2 at %3, %4")
                                             .arg(window->width())
                                             .arg(window->height())
                                             .arg(window->x())
                                             .arg(window->y())));
        QVERIFY(!window->geometry().intersects(f.w->frameGeometry()));

        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("calibration.csv"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        window->chooseOpenPath = [&] { return fifo; };
        window->loadCalibration();
        QVERIFY2(window->statusLine->text().contains(QStringLiteral("not a regular file")),
                 qPrintable(window->statusLine->text()));
        QVERIFY(!window->calibration());

        const QString huge = dir.filePath(QStringLiteral("huge.csv"));
        QFile file(huge);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(response::kCsvHeader.data(), qsizetype(response::kCsvHeader.size())) + "\n1000,1000,"
                   + QByteArray(200000, '7') + ",0.1,uncalibrated\n");
        file.close();
        window->chooseOpenPath = [&] { return huge; };
        window->loadCalibration();
        QVERIFY2(window->statusLine->text().size() < 200, qPrintable(window->statusLine->text().left(300)));
        QVERIFY(!window->calibration());
        QApplication::processEvents();
        QVERIFY(window->width() <= screen.width());
        QVERIFY(onScreen());
    }

    // The plot's log axis: frequency and column agree both ways, decades
    // are equally wide, and the cursor reads the gain between points. The
    // label of a span's last frequency, centred on the plot's right edge,
    // shows whole ("20 kHz" was cut to "20 kH").
    void plotReadsTheLogAxis()
    {
        ResponsePlot plot;
        plot.resize(720, 400);
        for (const QString &last : {QStringLiteral("20 kHz"), QStringLiteral("200 kHz")})
            QVERIFY(plot.plotArea().right() + plot.fontMetrics().horizontalAdvance(last) / 2.0
                    <= plot.width());
        plot.setSpan(10, 100000);
        const double decade = plot.xOf(100) - plot.xOf(10);
        QVERIFY(std::abs((plot.xOf(100000) - plot.xOf(10000)) - decade) < 1e-6);
        QVERIFY(std::abs(plot.frequencyAt(plot.xOf(1234.0)) - 1234.0) < 1e-6);
        std::vector<response::ResponsePoint> points(3);
        points[0] = {100, 100.0, 0.0, 0.1, 0};
        points[1] = {1000, 1000.0, -20.0, 0.1, 0};
        points[2] = {10000, std::nullopt, -60.0, std::nullopt, response::kUpperBound};
        plot.setPoints(points);
        QVERIFY(std::abs(*plot.gainAt(std::sqrt(1000.0) * 10) - (-10.0)) < 1e-9);
        // Not past an upper bound, nor outside the points.
        QVERIFY(!plot.gainAt(3000));
        QVERIFY(!plot.gainAt(50));
        QVERIFY(plot.readoutAt(plot.xOf(1000)).contains(QStringLiteral("-20.00 dB")));

        // A marker reads the measured point nearest the click.
        plot.setMarkerAt(plot.xOf(1100));
        QCOMPARE(plot.markerText(), QStringLiteral("marker 1 kHz: -20.00 ± 0.10 dB, measured at 1 kHz"));
        plot.setMarkerAt(plot.xOf(9000));
        QCOMPARE(plot.markerText(), QStringLiteral("marker 10 kHz: below -60.00 dB (upper-bound)"));
        // The wheel's zoom keeps the frequency under the pointer where it
        // was; a drag moves the axis with the pointer; a double click shows
        // the whole span again.
        const double x = plot.xOf(1000);
        plot.zoomAt(x, 4);
        QVERIFY(std::abs(plot.frequencyAt(x) / 1000 - 1) < 1e-9);
        QVERIFY(std::abs(std::log10(plot.shownToHz() / plot.shownFromHz()) - 1) < 1e-9);
        const double before = plot.frequencyAt(x);
        plot.panBy(50);
        QVERIFY(std::abs(plot.frequencyAt(x + 50) / before - 1) < 1e-9);
        plot.showWholeSpan();
        QCOMPARE(plot.shownFromHz(), 10.0);
        QCOMPARE(plot.shownToHz(), 100000.0);
        // No closer than 1 % wide, no farther than a decade past the span.
        plot.zoomAt(x, 1e9);
        QVERIFY(plot.shownToHz() / plot.shownFromHz() >= 1.0099);
        plot.zoomAt(x, 1e-9);
        QVERIFY(plot.shownFromHz() >= 1 - 1e-9 && plot.shownToHz() <= 1e6 + 1e-3);
    }
};

int main(int argc, char **argv) { return runOnAWideScreen<ResponseWindowTest>(argc, argv); }

#include "tst_responsewindow.moc"
