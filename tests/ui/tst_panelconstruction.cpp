// The front panel as it is built, started and closed, on a real TMain
// (offscreen): the window and its controls as the window defines them before
// any start, FormCreate's search with an instrument, with none and with a
// port directory that cannot serve, the reset sent at shutdown, and where
// the window is placed on the screen.

#include "tests/ui/PanelFixture.h"
#include "tests/ui/WideScreen.h"

#include "link/SerialPort.h"
#include "plot/ChartView.h"
#include "services/WindowPlace.h"
#include "ui/common/ErrorReport.h"
#include "ui/panel/SplashForm.h"

#include <QAbstractButton>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <array>

class TstPanelConstruction : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_errors.clear();
        ErrorReport::setPresenter([this](const QString &m) { m_errors.append(m); });
    }
    void cleanup() { ErrorReport::setPresenter({}); }

    // ---- The window before its start ----
    // These look at the window as its constructor leaves it, so they build
    // it directly: FormCreate would show the duty controls, fill the memo
    // and set the scope state.

    void window()
    {
        TMain w;
        QCOMPARE(Main, &w);
        QCOMPARE(w.windowTitle(), QStringLiteral("Oscilloscope Ver.1.4"));
        QCOMPARE(w.size(), QSize(800, 500));
        // It grows (and maximises), never below the size its controls are
        // defined at.
        QCOMPARE(w.minimumSize(), QSize(800, 500));
        QCOMPARE(w.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QCOMPARE(w.pos(), QPoint(837, 233));
        QVERIFY(w.windowFlags() & Qt::WindowMaximizeButtonHint);
        QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
    }

    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("shown");
        const auto row = [](const char *name, const char *kind, QRect g, const QString &caption,
                            bool shown = true) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(kind) << g
                                << caption << shown;
        };
        row("Chart", "ChartView", {32, 32, 720, 300}, {});
        row("Memo", "QPlainTextEdit", {32, 488, 432, 159}, {});
        row("RadioGroupVoltage", "QGroupBox", {32, 352, 56, 104}, QStringLiteral("電圧"));
        row("RadioButton5V", "QRadioButton", {6, 0, 40, 42}, QStringLiteral("5V"));
        row("RadioButton10V", "QRadioButton", {6, 42, 40, 42}, QStringLiteral("10V"));
        row("RadioGroupTime", "QGroupBox", {104, 352, 280, 104}, QStringLiteral("時間"));
        row("RadioButton100us", "QRadioButton", {6, 0, 88, 28},
            QString::fromUtf16(u"100\u03BCs/div"));
        row("RadioButton200us", "QRadioButton", {94, 0, 88, 28},
            QString::fromUtf16(u"200\u03BCs/div"));
        row("RadioButton500us", "QRadioButton", {182, 0, 88, 28},
            QString::fromUtf16(u"500\u03BCs/div"));
        row("RadioButton1ms", "QRadioButton", {6, 28, 88, 28}, QStringLiteral("1ms/div"));
        row("RadioButton2ms", "QRadioButton", {94, 28, 88, 28}, QStringLiteral("2ms/div"));
        row("RadioButton5ms", "QRadioButton", {182, 28, 88, 28}, QStringLiteral("5ms/div"));
        row("RadioButton10ms", "QRadioButton", {6, 56, 88, 28}, QStringLiteral("10ms/div"));
        row("StatusBar1", "QStatusBar", {0, 476, 800, 24}, {});
        row("BtnDeviceSearch", "QPushButton", {400, 426, 109, 30}, QStringLiteral("Device Search"));
        row("LabelVoltage", "QLabel", {24, 16, -1, -1}, QStringLiteral("電圧(V)"));
        row("LabelTime", "QLabel", {720, 328, -1, -1}, QStringLiteral("時間(ms)"));
        row("LabelWave", "QLabel", {400, 352, -1, -1}, QStringLiteral("Wave Generator"));
        row("SpinEditFreq", "QSpinBox", {400, 397, 72, 23}, {});
        row("LabelWave1", "QLabel", {475, 405, -1, -1}, QStringLiteral("Hz"));
        row("TrackBar", "QSlider", {752, 0, 40, 320}, {});
        row("ToggleBox", "QPushButton", {568, 352, 129, 104}, QStringLiteral("running"));
        row("LabelTrigger", "QLabel", {718, 0, -1, -1}, QStringLiteral("トリガー"));
        row("RadioGroupTrigger", "QGroupBox", {712, 352, 72, 104}, QStringLiteral("トリガー"));
        row("RadioButtonRising", "QRadioButton", {6, 0, 56, 42}, QStringLiteral("rising"));
        row("RadioButtonFalling", "QRadioButton", {6, 42, 56, 42}, QStringLiteral("falling"));
        row("SpinEditDuty", "QSpinBox", {504, 397, 48, 23}, {}, false);
        row("LabelFreq", "QLabel", {400, 380, -1, -1}, QStringLiteral("frequency"));
        row("LabelDuty", "QLabel", {504, 380, -1, -1}, QStringLiteral("duty"), false);
        row("WaveBtn", "QPushButton", {504, 352, 48, 25}, QStringLiteral("確定"));
        row("ReadBtn", "QPushButton", {496, 496, 75, 25}, QStringLiteral("Read"));
    }

    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        QFETCH(bool, shown);

        TMain w;
        auto *c = w.findChild<QWidget *>(name);
        QVERIFY2(c, qPrintable(name));
        QVERIFY(c->inherits(kind.toLatin1().constData()));
        // Labels size themselves to their caption; the rest have fixed sizes.
        if (geometry.width() < 0)
            QCOMPARE(c->pos(), geometry.topLeft());
        else
            QCOMPARE(c->geometry(), geometry);
        if (auto *b = qobject_cast<QAbstractButton *>(c))
            QCOMPARE(b->text(), caption);
        else if (auto *g = qobject_cast<QGroupBox *>(c))
            QCOMPARE(g->title(), caption);
        else if (auto *l = qobject_cast<QLabel *>(c))
            QCOMPARE(l->text(), caption);
        QCOMPARE(!c->isHidden(), shown);
    }

    // A larger window gives its room to the chart; every control keeps its
    // distances to the window's nearest edges, and back at 800 x 500 each
    // lies where the window defines it.
    void grownWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("maximised on 1920x1080") << QSize();
    }

    void grownWindow()
    {
        QFETCH(QSize, size);
        TMain w;
        w.show();
        QHash<QWidget *, QRect> defined;
        for (QWidget *c : w.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            defined.insert(c, c->geometry());
        // Maximised, the window takes the screen less what a frame would.
        if (size.isEmpty()) {
            w.showMaximized();
            QTRY_VERIFY(w.width() > 1800 && w.height() > 1000);
            size = w.size();
        } else {
            w.resize(size);
            QTRY_COMPARE(w.size(), size);
        }
        const QSize g = size - QSize(800, 500);
        QTRY_COMPARE(w.Chart->geometry(), QRect(32, 32, 720 + g.width(), 300 + g.height()));
        QCOMPARE(w.TrackBar->geometry(), QRect(752 + g.width(), 0, 40, 320 + g.height()));
        QCOMPARE(w.StatusBar1->geometry(), QRect(0, 476 + g.height(), size.width(), 24));
        // Below the chart, at the right, beside the slider, under the chart's corner.
        for (QWidget *c : std::initializer_list<QWidget *>{w.RadioGroupVoltage, w.RadioGroupTime,
                 w.BtnDeviceSearch, w.WaveBtn, w.SpinEditFreq, w.LabelFreq})
            QCOMPARE(c->geometry(), defined[c].translated(0, g.height()));
        for (QWidget *c : std::initializer_list<QWidget *>{w.ToggleBox, w.RadioGroupTrigger, w.LabelTime})
            QCOMPARE(c->geometry(), defined[c].translated(g.width(), g.height()));
        for (QWidget *c : std::initializer_list<QWidget *>{w.LabelTrigger, w.LabelLevel})
            QCOMPARE(c->geometry(), defined[c].translated(g.width(), 0));
        QCOMPARE(w.LabelVoltage->geometry(), defined[w.LabelVoltage]);
        // The chart's plot area takes the room: its grid spans the new size.
        QCOMPARE(w.Chart->plotArea().size(),
                 QSizeF(720 + g.width() - 44, 300 + g.height() - 26));

        w.showNormal();
        w.resize(800, 500);
        QTRY_COMPARE(w.size(), QSize(800, 500));
        for (auto it = defined.cbegin(); it != defined.cend(); ++it)
            QTRY_COMPARE(it.key()->geometry(), it.value());
    }

    void radioButtonsSitInTheGroupsInnerArea()
    {
        TMain w;
        // Inner areas: 52 x 84, 276 x 84 and 68 x 84, below the title.
        const struct {
            QRadioButton *button;
            QSize inner;
        } cases[] = {{w.RadioButton5V, {52, 84}},
                     {w.RadioButton100us, {276, 84}},
                     {w.RadioButtonRising, {68, 84}}};
        for (const auto &c : cases) {
            QWidget *inner = c.button->parentWidget();
            QCOMPARE(inner->size(), c.inner);
            QVERIFY(qobject_cast<QGroupBox *>(inner->parentWidget()));
            QVERIFY(inner->y() >= 16); // not under the group's title
        }
    }

    void defaultsAtCreation()
    {
        TMain w;
        QVERIFY(w.RadioButton10V->isChecked());
        QVERIFY(w.RadioButton1ms->isChecked());
        QVERIFY(w.RadioButtonRising->isChecked());
        QVERIFY(w.ToggleBox->isCheckable());
        QVERIFY(!w.ToggleBox->isChecked());
        QCOMPARE(w.ToggleBox->font().pixelSize(), 19);
        QCOMPARE(w.SpinEditFreq->minimum(), 31);
        QCOMPARE(w.SpinEditFreq->maximum(), 200000);
        QCOMPARE(w.SpinEditFreq->value(), 1000);
        QCOMPARE(w.SpinEditDuty->minimum(), 0);
        QCOMPARE(w.SpinEditDuty->maximum(), 100);
        QCOMPARE(w.SpinEditDuty->value(), 50);
        QCOMPARE(w.TrackBar->orientation(), Qt::Vertical);
        QCOMPARE(w.TrackBar->minimum(), 0);
        QCOMPARE(w.TrackBar->maximum(), 110);
        QCOMPARE(w.TrackBar->value(), 110);
        QCOMPARE(w.TrackBar->tickInterval(), 10);
        QCOMPARE(w.TrackBar->tickPosition(), QSlider::TicksLeft);
        QVERIFY(w.Memo->toPlainText().isEmpty());
        QVERIFY(!w.Timer1->isActive());
        QCOMPARE(w.Timer1->interval(), 200);
        QCOMPARE(w.Chart->timeAxisMax(), 499.0);
        QCOMPARE(w.Chart->voltAxisMax(), 10.0);
        // The connection indicator says nothing until a search has run.
        QCOMPARE(w.ConnectionIndicator->text(), QString());

        // The scope state is all zero until FormCreate runs.
        const ScopeState zero{};
        const ScopeState &s = w;
        QCOMPARE(s.Ready, zero.Ready);
        QCOMPARE(s.SampleIndex, 0);
        QCOMPARE(s.TimeScale, 0);
        QCOMPARE(s.TimeBaseCode, '\0');
        QCOMPARE(s.VoltRange, 0);
        QCOMPARE(s.TriggerLevel, 0);
        QCOMPARE(s.AcqMode, '\0');
        QCOMPARE(s.DeviceModel, 0);
    }

    // ---- FormCreate ----

    void formCreateWithoutPorts()
    {
        PanelFixture p({.line = PanelStart::Line::NoPort, .settingsSent = false});
        TMain &w = *p.w;
        QCOMPARE(w.lastSearchOutcome(), SearchOutcome::OutOfTries);
        QCOMPARE(p.clock.nowMs, 1100); // eleven empty passes of 100 ms
        QVERIFY(!w.findChild<TSplash *>());
        QVERIFY(w.Ready);
        QCOMPARE(w.SampleIndex, 499);
        QCOMPARE(w.GenFrequency, 1000);
        QCOMPARE(int(w.GenDuty), 50);
        QCOMPARE(w.TriggerLevel, 110);
        QCOMPARE(w.TriggerEdge, 'R');
        QCOMPARE(w.VoltRange, 10);
        QCOMPARE(w.TimeScale, 20);
        QCOMPARE(w.TimeBaseCode, '0');
        QCOMPARE(w.AcqMode, '%');
        QVERIFY(w.SettingsDirty);
        QVERIFY(w.Timer1->isActive());
        QCOMPARE(w.Timer1->interval(), 300);
        QCOMPARE(w.Chart->timeAxisMax(), 20.0);
        QCOMPARE(w.ChartLineSeries2->Count(), 0); // level 110: no line
        w.Ready = false;                          // nothing to send at the end
        p.w.reset();
        QCOMPARE(p.timeOuts,
                 QStringList{QStringLiteral("Time out\nThe port directory \"%1\" holds no ports.")
                                 .arg(p.ports.path())});
        QVERIFY(p.fake.writes.isEmpty());
    }

    // These two run FormCreate itself into the errors that end it, which
    // the fixture's start cannot take: they build the window directly.

    void formCreateErrorRemovesSplash()
    {
        // A listed port that cannot be opened, on the real serial port
        // class: the search tries it until its tries run out, "Time out"
        // says what it did, and its error then leaves FormCreate; the splash
        // goes, Ready stays false, nothing starts.
        PortDirectory ports;
        const QString link = ports.pathOf(QStringLiteral("gone"));
        QVERIFY(QFile::link(ports.pathOf(QStringLiteral("no-such-device")), link));
        const QString absent =
            QStringLiteral("No such device: it is not connected, or it was unplugged.");
        FakeClock clock;
        TMain w;
        w.waits = &clock;
        QString timeOutText;
        w.showTimeOut = [&](const QString &text) { timeOutText = text; };
        QString error;
        try {
            w.FormCreate(&w);
        } catch (const SerialError &e) {
            error = ErrorText::fullMessage(e);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        QCOMPARE(timeOutText, QStringLiteral("Time out\ngone: could not open: ") + absent);
        QCOMPARE(error,
                 QStringLiteral("Could not open device ") + link + QStringLiteral("\n\n") + absent);
        QVERIFY(!w.findChild<TSplash *>());
        QVERIFY(!w.Ready);
        QVERIFY(!w.Timer1->isActive());
        QVERIFY(!w.searchRunning());
    }

    void formCreateWithABadPortDirectory()
    {
        // SCOPELET_PORT_DIR names a file: FormCreate says so and searches
        // nothing, not even the machine's ports. The directory holding the
        // file puts the variable back when it goes.
        PortDirectory temp;
        const QString file = temp.pathOf(QStringLiteral("ports"));
        QFile made(file);
        QVERIFY(made.open(QIODevice::WriteOnly));
        made.close();
        qputenv("SCOPELET_PORT_DIR", QFile::encodeName(file));
        FakeClock clock;
        FakePort fake(clock);
        fake.open = false;
        TMain w;
        w.port = &fake;
        w.waits = &clock;
        bool timedOut = false;
        w.showTimeOut = [&](const QString &) { timedOut = true; };
        QString error;
        try {
            w.FormCreate(&w);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        QCOMPARE(error,
                 QStringLiteral("The port directory \"%1\" named by SCOPELET_PORT_DIR is "
                                "not a directory.")
                     .arg(file));
        QVERIFY(!timedOut);
        QCOMPARE(fake.path, QStringLiteral("/fake/port")); // no port was tried
        QCOMPARE(clock.nowMs, 0);
        QVERIFY(!w.Ready);
        QVERIFY(!w.Timer1->isActive());
        QVERIFY(!w.searchRunning());
    }

    // A search started from the button ends on the checked time base: the
    // axis, its unit, TimeScale, the timer and the code the start sends
    // agree, so that a period reads right.
    void searchAppliesTheCheckedTimeBase_data()
    {
        QTest::addColumn<int>("button"); // row of the time-base table
        QTest::addColumn<double>("axisMax");
        QTest::addColumn<int>("timeScale");
        QTest::addColumn<bool>("micro");
        QTest::addColumn<int>("interval");
        QTest::addColumn<char>("code");
        QTest::newRow("100us/div") << 0 << 2000.0 << 10000 << true << 500 << '0';
        QTest::newRow("500us/div") << 2 << 10000.0 << 10000 << true << 300 << '0';
        QTest::newRow("1ms/div, as at start-up") << 3 << 20.0 << 20 << false << 300 << '1';
        QTest::newRow("5ms/div") << 5 << 100.0 << 100 << false << 300 << '3';
    }

    void searchAppliesTheCheckedTimeBase()
    {
        QFETCH(int, button);
        QFETCH(double, axisMax);
        QFETCH(int, timeScale);
        QFETCH(bool, micro);
        QFETCH(int, interval);
        QFETCH(char, code);

        PanelFixture p;
        TMain &w = *p.w;
        // After the start the user checks a time base (its axis not yet
        // applied) and takes a generator setting and a level of their own.
        const std::array<QRadioButton *, 7> buttons{
            w.RadioButton100us, w.RadioButton200us, w.RadioButton500us, w.RadioButton1ms,
            w.RadioButton2ms,   w.RadioButton5ms,   w.RadioButton10ms};
        buttons[std::size_t(button)]->setChecked(true);
        w.SpinEditFreq->setValue(2000);
        w.SpinEditDuty->setValue(20);
        w.WaveBtn->click();
        w.TrackBar->setValue(30);
        QTest::mouseRelease(w.TrackBar, Qt::LeftButton, {}, QPoint(20, 10));
        QCOMPARE(w.TriggerLevel, 30);
        QCOMPARE(w.GenFrequency, 2000);

        p.search(3, w.BtnDeviceSearch);
        QCOMPARE(w.lastSearchOutcome(), SearchOutcome::Found);
        QCOMPARE(w.DeviceModel, 3);
        QVERIFY(buttons[std::size_t(button)]->isChecked());
        QCOMPARE(w.Chart->timeAxisMax(), axisMax);
        QCOMPARE(w.TimeScale, timeScale);
        QCOMPARE(w.Chart->timeUnit() == sweeps::TimeUnit::Microseconds, micro);
        QCOMPARE(w.LabelTime->text(), micro ? QStringLiteral("時間(μs)") : QStringLiteral("時間(ms)"));
        QCOMPARE(w.Timer1->interval(), interval);
        QCOMPARE(w.TimeBaseCode, code);
        // The generator and the level start again from their start values,
        // and the controls show those.
        QCOMPARE(w.TriggerLevel, 110);
        QCOMPARE(w.TrackBar->value(), 110);
        QCOMPARE(w.GenFrequency, 1000);
        QCOMPARE(w.SpinEditFreq->value(), 1000);
        QCOMPARE(int(w.GenDuty), 50);
        QCOMPARE(w.SpinEditDuty->value(), 50);
        w.Ready = false;
    }

    // ---- Shutdown ----

    // The reset at the close: time base code '0', 1 kHz and level 110, with
    // the duty and the edge in force, in the model's framing.
    void shutdownSendsTheResetOnce_data()
    {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<int>("model");
        QTest::addColumn<QByteArray>("wire");
        const QByteArray reset = settingsBytes('0', 1000, 50, 110, 'F');
        QTest::newRow("model 2") << true << 2 << reset;
        QTest::newRow("model 3") << true << 3 << (QByteArray("%") + reset + reset);
        QTest::newRow("no model") << true << 0 << (reset + reset);
        QTest::newRow("not ready") << false << 3 << QByteArray();
    }

    void shutdownSendsTheResetOnce()
    {
        QFETCH(bool, ready);
        QFETCH(int, model);
        QFETCH(QByteArray, wire);
        PanelFixture p({.model = model});
        TMain &w = *p.w;
        w.GenFrequency = 5000;
        w.TriggerLevel = 30;
        w.TriggerEdge = 'F';
        w.TimeBaseCode = '3';
        w.Ready = ready;
        p.fake.writes.clear();
        p.w.reset();
        QCOMPARE(p.fake.allWritten(), wire);
        QVERIFY(m_errors.isEmpty());
    }

    void shutdownWithClosedPortReportsTheError()
    {
        PanelFixture p;
        p.fake.writes.clear();
        p.fake.open = false;
        p.w.reset();
        QCOMPARE(m_errors,
                 QStringList{QStringLiteral("ComPort error: can not read from a closed port.")});
        QVERIFY(p.fake.writes.isEmpty());
    }

    // ---- Window place ----

    // The panel keeps its place where the whole window fits on the screen,
    // and is centred on one too small for it.
    void windowPlace_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("place");
        QTest::newRow("1920x1080") << QRect(0, 0, 1920, 1080) << QPoint(837, 233);
        QTest::newRow("1680x1050 less a panel") << QRect(0, 0, 1680, 1010) << QPoint(837, 233);
        QTest::newRow("1366x768") << QRect(0, 0, 1366, 768) << QPoint(283, 147);
        QTest::newRow("1366x768 less a 32 px panel") << QRect(0, 32, 1366, 736) << QPoint(283, 163);
        QTest::newRow("second screen at the right")
            << QRect(1920, 0, 1280, 1024) << QPoint(1920 + 240, 275);
        QTest::newRow("smaller than the window") << QRect(0, 0, 640, 480) << QPoint(4, 30);
    }

    void windowPlace()
    {
        QFETCH(QRect, available);
        QFETCH(QPoint, place);
        const QPoint at =
            panelPlace(available, QSize(800, 500), QMargins(4, 30, 4, 4), QPoint(837, 233));
        QCOMPARE(at, place);
        if (at != QPoint(837, 233) && available.width() >= 808)
            QVERIFY(
                available.contains(QRect(at, QSize(800, 500)).marginsAdded(QMargins(4, 30, 4, 4))));
    }

private:
    QStringList m_errors;
};

int main(int argc, char **argv) { return runOnAWideScreen<TstPanelConstruction>(argc, argv); }

#include "tst_panelconstruction.moc"
