// The front panel on a real TMain (offscreen): its controls as the window
// defines them, and its handlers driven against a fake port and clock.

#include "tests/common/FakePort.h"

#include "acquire/FrameFormat.h"
#include "plot/ChartView.h"
#include "link/SerialPort.h"
#include "ui/analysis/AnalysisWindow.h"
#include "ui/common/ErrorReport.h"
#include "ui/panel/MainForm.h"
#include "ui/panel/SplashForm.h"
#include "services/WindowPlace.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <array>
#include <cmath>
#include <memory>

namespace {

// Builds the eight-byte settings command the tests expect on the wire: '$', the time-base code,
// the frequency in three bytes, the duty, the level and the edge letter. The level therefore sits
// at index 6, which trackBarTakesTheHandlesLevel relies on when it picks that byte out of what was
// written.
QByteArray command(char code, int freq, int duty, int level, char edge)
{
    QByteArray c;
    c += '$';
    c += code;
    // The frequency goes out as 24 bits, highest byte first: 1000 Hz becomes 00 03 E8 and 200000
    // Hz, the top of the field, becomes 03 0D 40. Two bytes would not hold anything above 65535.
    c += char((freq >> 16) & 0xFF);
    c += char((freq >> 8) & 0xFF);
    c += char(freq & 0xFF);
    c += char(duty);
    c += char(level & 0xFF);
    c += edge;
    return c;
}

// A port directory of the test's own holding one entry of that name, set as
// SCOPELET_PORT_DIR for the object's life. The fake port answers in its place.
class PortDirectory {
public:
    // The variable is set even when the entry could not be made, so a test has to check isValid()
    // before it trusts a search to find the port. The file stays empty and closes at the end of
    // the constructor; only its presence in the directory counts.
    explicit PortDirectory(const QString &entryName)
    {
        QFile entry(m_dir.filePath(entryName));
        m_valid = m_dir.isValid() && entry.open(QIODevice::WriteOnly);
        qputenv("SCOPELET_PORT_DIR", m_dir.path().toUtf8());
    }
    // Runs before m_dir is destroyed, so the variable is gone before QTemporaryDir deletes the
    // directory it names. The variable is removed, not put back: a value set before this object
    // existed is lost.
    ~PortDirectory() { qunsetenv("SCOPELET_PORT_DIR"); }
    bool isValid() const { return m_valid; }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};

// A window wired to a fake port and clock, with the start values that
// FormCreate leaves after a search that found a model-3 instrument.
struct Panel {
    // The order of these members matters: fake is initialised from clock, so clock has to be
    // declared above it.
    FakeClock clock;
    FakePort fake{clock};
    std::unique_ptr<TMain> w;

    // Sets the scope state directly, without running a search, so a test gets a ready window at
    // once. It ends running, at 1 ms/div in the 10 V range, with the trigger off, the timer
    // started and the settings marked for sending, so the first tick of a test writes a command
    // unless the test clears SettingsDirty.
    explicit Panel(int model = 3)
    {
        w = std::make_unique<TMain>();
        w->port = &fake;
        w->waits = &clock;
        // Has to come before the time-base handler below, since the code that handler picks
        // depends on the model: 1 ms/div gives '1' for model 3 but '0' for model 0.
        w->DeviceModel = model;
        w->Ready = true;
        w->SampleIndex = 499;
        w->GenFrequency = 1000;
        w->GenDuty = 50;
        // Levels count tenths of a volt, so 110 is 11.0 V, above the 10 V range: no trigger line
        // is drawn and the mode is '%' instead of 'T'.
        w->TriggerLevel = 110;
        w->TriggerEdge = 'R';
        // The handlers are called directly, in this order: the time base also gives VoltRange its
        // value, and the toggle's handler then needs that range together with the level to choose
        // between 'T' and '%'.
        w->RadioButton1msClick(w.get());
        w->ToggleBoxChange(w.get());
    }
    ~Panel()
    {
        // The window sends its reset on destruction; the fake must outlive it.
        w.reset();
    }
};

} // namespace

// Each test builds its own window, either bare or through Panel, and drives handlers or controls
// while a fake clock and port stand in for time and the line. Errors that reach the presenter
// collect in m_errors. Destroying a window that is Ready sends a reset through its port, so many
// tests set Ready to false at the end to keep that traffic out, while the shutdown tests destroy
// the window in an inner block and look at exactly that traffic.
class TstMainForm : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so the errors
    // of one row are never counted in the next. A test that installs its own presenter has it
    // replaced here for the next one.
    void init()
    {
        m_errors.clear();
        ErrorReport::setPresenter([this](const QString &m) { m_errors.append(m); });
    }
    // The presenter captures this, and some tests install one that captures their locals by
    // reference; clearing it keeps a later error from calling into a test that has ended.
    void cleanup() { ErrorReport::setPresenter({}); }

    void window()
    {
        TMain w;
        // Constructing the window is enough to set the global Main; no FormCreate is needed.
        QCOMPARE(Main, &w);
        QCOMPARE(w.windowTitle(), QStringLiteral("Oscilloscope Ver.1.4"));
        QCOMPARE(w.size(), QSize(800, 500));
        // Minimum and maximum both equal the size, which is what makes the window impossible to
        // resize.
        QCOMPARE(w.minimumSize(), QSize(800, 500));
        QCOMPARE(w.maximumSize(), QSize(800, 500));
        // This place needs a screen at least 1637 pixels wide (837 + 800), hence the 1920 x 1080
        // screen that main() sets up.
        QCOMPARE(w.pos(), QPoint(837, 233));
        QVERIFY(!(w.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
    }

    // One row per control, looked up by its object name. Positions are relative to the control's
    // parent: a radio button at {6, 0} is 6 pixels into its group's inner area, not into the
    // window. A width of -1 marks a label, for which only the position is compared.
    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("shown");
        // The caption matters only for buttons, group boxes and labels; for the other kinds
        // controls() ignores it, so those rows pass an empty one. The last argument is false for a
        // control that is explicitly hidden.
        const auto row = [](const char *name, const char *kind, QRect g, const QString &caption,
                            bool shown = true) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(kind) << g
                                << caption << shown;
        };
        row("Chart", "ChartView", {32, 32, 720, 300}, {});
        // The memo starts at y 488 in a window 500 high, behind the status bar that covers 476 to
        // 500, so the user hardly sees it although it is not hidden and its row says shown.
        // ReadBtn, at y 496, is in the same position.
        row("Memo", "QPlainTextEdit", {32, 488, 432, 159}, {});
        row("RadioGroupVoltage", "QGroupBox", {32, 352, 56, 104}, QStringLiteral("電圧"));
        row("RadioButton5V", "QRadioButton", {6, 0, 40, 42}, QStringLiteral("5V"));
        row("RadioButton10V", "QRadioButton", {6, 42, 40, 42}, QStringLiteral("10V"));
        row("RadioGroupTime", "QGroupBox", {104, 352, 280, 104}, QStringLiteral("時間"));
        // The unit is written with U+03BC, the Greek letter mu, as an escape, because the micro
        // sign U+00B5 looks the same but would not compare equal.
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
        // The duty field and its label exist but start hidden, which is why
        // typedGeneratorValueOutOfRange has to show the field before it can type into it.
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
        // inherits() also accepts a subclass of the named class, so a control may be replaced by a
        // specialised one without changing its row.
        QVERIFY(c->inherits(kind.toLatin1().constData()));
        // Labels size themselves to their caption; the rest have fixed sizes.
        if (geometry.width() < 0)
            QCOMPARE(c->pos(), geometry.topLeft());
        else
            QCOMPARE(c->geometry(), geometry);
        // QAbstractButton covers both push buttons and radio buttons. A control that matches none
        // of the three casts has no caption check.
        if (auto *b = qobject_cast<QAbstractButton *>(c))
            QCOMPARE(b->text(), caption);
        else if (auto *g = qobject_cast<QGroupBox *>(c))
            QCOMPARE(g->title(), caption);
        else if (auto *l = qobject_cast<QLabel *>(c))
            QCOMPARE(l->text(), caption);
        // isHidden() tells whether the control itself was hidden. isVisible() would be false for
        // every one of them here, since the window is never shown.
        QCOMPARE(!c->isHidden(), shown);
    }

    void radioButtonsSitInTheGroupsInnerArea()
    {
        // Each inner area is 4 pixels narrower and 20 lower than its group box: the voltage group
        // of 56 x 104 leaves 52 x 84, the time group of 280 x 104 leaves 276 x 84. The button
        // positions in controls_data() count from this area's corner.
        TMain w;
        // Inner areas: 52 x 84, 276 x 84 and 68 x 84, below the title.
        const struct {
            QRadioButton *button;
            QSize inner;
        } cases[] = {{w.RadioButton5V, {52, 84}},
                     {w.RadioButton100us, {276, 84}},
                     {w.RadioButtonRising, {68, 84}}};
        for (const auto &c : cases) {
            // The button's direct parent is the inner widget, and the group box is one level
            // further up; code that walks from a button to its group has to take both steps.
            QWidget *inner = c.button->parentWidget();
            QCOMPARE(inner->size(), c.inner);
            QVERIFY(qobject_cast<QGroupBox *>(inner->parentWidget()));
            QVERIFY(inner->y() >= 16); // not under the group's title
        }
    }

    // Covers what the constructor alone leaves behind. FormCreate changes part of it later: the
    // timer goes from 200 to 300 ms and starts, and the time axis goes from 499 to 20.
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
        // The slider starts at its top, 110, which lies above the 10 V range and so means no
        // trigger.
        QCOMPARE(w.TrackBar->value(), 110);
        QCOMPARE(w.TrackBar->tickInterval(), 10);
        QCOMPARE(w.TrackBar->tickPosition(), QSlider::TicksLeft);
        QVERIFY(w.Memo->toPlainText().isEmpty());
        QVERIFY(!w.Timer1->isActive());
        QCOMPARE(w.Timer1->interval(), 200);
        QCOMPARE(w.Chart->timeAxisMax(), 499.0);
        QCOMPARE(w.Chart->voltAxisMax(), 10.0);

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

    // A search over an empty directory ends in one time-out notice, after which FormCreate still
    // completes and leaves the panel ready. The waits run on the fake clock, so the 1100 ms pass
    // without delaying the test.
    void formCreateWithoutPorts()
    {
        QTemporaryDir ports;
        qputenv("SCOPELET_PORT_DIR", ports.path().toUtf8());
        FakeClock clock;
        FakePort fake(clock);
        fake.open = false;
        int timeOuts = 0;
        QString timeOutText;
        {
            TMain w;
            w.port = &fake;
            w.waits = &clock;
            w.showTimeOut = [&](const QString &text) {
                ++timeOuts;
                timeOutText = text;
            };
            w.FormCreate(&w);
            QCOMPARE(w.lastSearchOutcome(), SearchOutcome::OutOfTries);
            QCOMPARE(clock.nowMs, 1100); // eleven empty passes of 100 ms
            QVERIFY(!w.findChild<TSplash *>());
            QVERIFY(w.Ready);
            QCOMPARE(w.SampleIndex, 499);
            QCOMPARE(w.GenFrequency, 1000);
            QCOMPARE(int(w.GenDuty), 50);
            QCOMPARE(w.TriggerLevel, 110);
            QCOMPARE(w.TriggerEdge, 'R');
            QCOMPARE(w.VoltRange, 10);
            QCOMPARE(w.TimeScale, 20);
            // No instrument was found, so DeviceModel stays 0, and for that model 1 ms/div uses
            // code '0'; with model 3 the same button gives '1'.
            QCOMPARE(w.TimeBaseCode, '0');
            QCOMPARE(w.AcqMode, '%');
            // The settings are marked although nothing is connected, and the timer runs: the first
            // tick would try to send them.
            QVERIFY(w.SettingsDirty);
            QVERIFY(w.Timer1->isActive());
            QCOMPARE(w.Timer1->interval(), 300);
            // At 1 ms/div the axis spans 20 divisions, hence 20 ms.
            QCOMPARE(w.Chart->timeAxisMax(), 20.0);
            QCOMPARE(w.ChartLineSeries2->Count(), 0); // level 110: no line
            w.Ready = false;                          // nothing to send at the end
        }
        QCOMPARE(timeOuts, 1);
        QCOMPARE(timeOutText,
                 QStringLiteral("Time out\nThe port directory \"%1\" holds no ports.")
                     .arg(ports.path()));
        QVERIFY(fake.writes.isEmpty());
        qunsetenv("SCOPELET_PORT_DIR");
    }

    // The window keeps its own port here instead of a fake, so the open really fails in the
    // operating system. The failure shows up twice, in a short form for the notice and in a long
    // form for the exception, and the test checks both texts.
    void formCreateErrorRemovesSplash()
    {
        // A listed port that cannot be opened: the search tries it until
        // its tries run out, "Time out" says what it did, and its error then
        // leaves FormCreate; the splash goes, Ready stays false, nothing
        // starts.
        QTemporaryDir ports;
        const QString link = ports.path() + QStringLiteral("/gone");
        // Makes a link whose target does not exist. Creating it succeeds and the directory lists
        // it, but opening it fails, which gives a port that is listed and absent on any machine.
        QVERIFY(QFile::link(ports.path() + QStringLiteral("/no-such-device"), link));
        qputenv("SCOPELET_PORT_DIR", ports.path().toUtf8());
        const QString absent =
            QStringLiteral("No such device: it is not connected, or it was unplugged.");
        {
            TMain w;
            FakeClock clock;
            w.waits = &clock;
            QString timeOutText;
            w.showTimeOut = [&](const QString &text) { timeOutText = text; };
            QString error;
            // The first matching handler wins, so SerialError is caught ahead of std::exception;
            // its text goes through ErrorText::fullMessage, which joins the message and the cause
            // with an empty line between them.
            try {
                w.FormCreate(&w);
            } catch (const SerialError &e) {
                error = ErrorText::fullMessage(e);
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
            }
            // The notice names the port by its entry, "gone", while the exception below gives the
            // full path of the link.
            QCOMPARE(timeOutText, QStringLiteral("Time out\ngone: could not open: ") + absent);
            QCOMPARE(error,
                     QStringLiteral("Could not open device ") + link + QStringLiteral("\n\n")
                         + absent);
            QVERIFY(!w.findChild<TSplash *>());
            // Ready and the timer are set up after the search, so an error that leaves FormCreate
            // keeps both off. A window in this state sends no reset when it is destroyed.
            QVERIFY(!w.Ready);
            QVERIFY(!w.Timer1->isActive());
            QVERIFY(!w.searchRunning());
        }
        qunsetenv("SCOPELET_PORT_DIR");
    }

    // The bad setting is fatal to the start: the exception leaves FormCreate before the first wait
    // and before a port is chosen, so no time-out notice appears either.
    void formCreateWithABadPortDirectory()
    {
        // SCOPELET_PORT_DIR names a file: FormCreate says so and searches
        // nothing, not even the machine's ports.
        QTemporaryDir temp;
        const QString file = temp.path() + QStringLiteral("/ports");
        QFile made(file);
        QVERIFY(made.open(QIODevice::WriteOnly));
        made.close();
        qputenv("SCOPELET_PORT_DIR", QFile::encodeName(file));
        {
            TMain w;
            FakeClock clock;
            FakePort fake(clock);
            fake.open = false;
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
            // The fake still carries the path it was constructed with; a search that tried a port
            // would have replaced it through setDevice.
            QCOMPARE(fake.path, QStringLiteral("/fake/port")); // no port was tried
            QCOMPARE(clock.nowMs, 0);
            QVERIFY(!w.Ready);
            QVERIFY(!w.Timer1->isActive());
            QVERIFY(!w.searchRunning());
        }
        qunsetenv("SCOPELET_PORT_DIR");
    }

    // The reset has fixed values: code '0', 1000 Hz, duty 50 and level 110, whatever the panel was
    // set to, but it keeps the panel's edge, here 'F'. How it is framed depends on the model:
    // model 2 gets it once, model 3 gets '%' and then the command twice, and model 0 gets it twice
    // with no '%'.
    void shutdownSendsTheResetOnce_data()
    {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<int>("model");
        QTest::addColumn<QByteArray>("wire");
        const QByteArray reset = command('0', 1000, 50, 110, 'F');
        QTest::newRow("model 2") << true << 2 << reset;
        QTest::newRow("model 3") << true << 3 << (QByteArray("%") + reset + reset);
        QTest::newRow("no model") << true << 0 << (reset + reset);
        QTest::newRow("not ready") << false << 3 << QByteArray();
    }

    // Sets a frequency, level and time base that differ from the reset's, so that a shutdown which
    // sent the current settings would fail the comparison.
    void shutdownSendsTheResetOnce()
    {
        QFETCH(bool, ready);
        QFETCH(int, model);
        QFETCH(QByteArray, wire);
        FakeClock clock;
        FakePort fake(clock);
        {
            TMain w;
            w.port = &fake;
            w.waits = &clock;
            w.DeviceModel = model;
            w.GenDuty = 50;
            w.GenFrequency = 5000;
            w.TriggerLevel = 30;
            w.TriggerEdge = 'F';
            w.TimeBaseCode = '3';
            // Ready decides at destruction whether anything is sent, so it is set last, just
            // before the block ends and the window goes.
            w.Ready = ready;
        }
        QCOMPARE(fake.allWritten(), wire);
        QVERIFY(m_errors.isEmpty());
    }

    // Shutting down reads from the port before it writes, so a closed port fails in the read and
    // nothing is written. The error goes to the presenter and does not leave the destructor, where
    // an exception would end the process.
    void shutdownWithClosedPortReportsTheError()
    {
        FakeClock clock;
        FakePort fake(clock);
        fake.open = false;
        {
            TMain w;
            w.port = &fake;
            w.waits = &clock;
            w.Ready = true;
        }
        QCOMPARE(m_errors,
                 QStringList{QStringLiteral("ComPort error: can not read from a closed port.")});
        QVERIFY(fake.writes.isEmpty());
    }

    // The scale is the time a sweep of 500 samples covers, in the axis unit: 10000 µs for model 3
    // at 100 µs/div is 20 µs a sample, so the 2000 µs axis shows the first 100 samples. Model 0
    // needs 20000, or 40 µs a sample, for the same button. From 1 ms/div on, models 2 and 3 use a
    // code one higher than model 0 for the same scale: 5 ms/div is '2' for model 0 and '3' for
    // model 3.
    void timeBase_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("model");
        QTest::addColumn<char>("code");
        QTest::addColumn<int>("scale");
        QTest::addColumn<double>("axis");
        QTest::addColumn<bool>("micro");
        QTest::addColumn<int>("interval");
        QTest::newRow("100us m3") << 0 << 3 << '0' << 10000 << 2000.0 << true << 500;
        QTest::newRow("100us m0") << 0 << 0 << '0' << 20000 << 2000.0 << true << 500;
        QTest::newRow("200us m2") << 1 << 2 << '0' << 10000 << 4000.0 << true << 500;
        QTest::newRow("500us m0") << 2 << 0 << '0' << 20000 << 10000.0 << true << 300;
        QTest::newRow("1ms m0") << 3 << 0 << '0' << 20 << 20.0 << false << 300;
        QTest::newRow("1ms m3") << 3 << 3 << '1' << 20 << 20.0 << false << 300;
        QTest::newRow("2ms m2") << 4 << 2 << '2' << 40 << 40.0 << false << 300;
        QTest::newRow("5ms m0") << 5 << 0 << '2' << 100 << 100.0 << false << 300;
        QTest::newRow("10ms m3") << 6 << 3 << '4' << 200 << 200.0 << false << 300;
    }

    // Changes the time base in the 5 V range and checks that everything belonging to the voltage
    // side stays as it was, then that the slider still works at the 5 V scaling, and last that a
    // stopped panel marks nothing for sending.
    void timeBase()
    {
        QFETCH(int, button);
        QFETCH(int, model);
        QFETCH(char, code);
        QFETCH(int, scale);
        QFETCH(double, axis);
        QFETCH(bool, micro);
        QFETCH(int, interval);
        Panel p(model);
        TMain &w = *p.w;
        // From the 5 V range with a level of 30: the range stays the one its
        // button shows, with its axis, its line and its level.
        w.TrackBar->setValue(30);
        // Changing the range takes the level from the slider, so no mouse release is needed first.
        // The slider moves to 60 because in the 5 V range its position is twice the level: 3.0 V
        // is level 30 and position 60.
        w.RadioButton5V->click();
        QCOMPARE(w.TrackBar->value(), 60);
        // The clicks before this may have set the flag; clearing it lets the check further down
        // tell that the time-base click set it.
        w.SettingsDirty = false;

        // The order of this array has to match the button column of timeBase_data(): row value 0
        // is 100 µs/div and 6 is 10 ms/div.
        QRadioButton *buttons[] = {w.RadioButton100us, w.RadioButton200us, w.RadioButton500us,
                                   w.RadioButton1ms,   w.RadioButton2ms,   w.RadioButton5ms,
                                   w.RadioButton10ms};
        buttons[button]->click();
        QCOMPARE(w.TimeBaseCode, code);
        QCOMPARE(w.TimeScale, scale);
        QCOMPARE(w.Chart->timeAxisMax(), axis);
        QCOMPARE(w.Chart->voltAxisMax(), 5.0);
        QCOMPARE(w.Chart->voltIntervals(), 5);
        QCOMPARE(w.VoltRange, 5);
        QVERIFY(w.RadioButton5V->isChecked());
        QCOMPARE(w.TrackBar->value(), 60);
        QCOMPARE(w.TriggerLevel, 30);
        QCOMPARE(w.LabelLevel->text(), QStringLiteral("3.0 V"));
        QCOMPARE(w.LabelTime->text(),
                 micro ? QString::fromUtf16(u"\u6642\u9593(\u03BCs)") : QStringLiteral("時間(ms)"));
        QCOMPARE(w.Timer1->interval(), interval);
        QVERIFY(w.SettingsDirty);
        // The trigger line spans the new axis at 3.0 V.
        QCOMPARE(w.ChartLineSeries2->points(),
                 (QList<QPointF>{QPointF(0, 3.0), QPointF(axis, 3.0)}));

        // The next release takes the slider at the 5 V scaling.
        w.TrackBar->setValue(70);
        // setValue() alone only moves the handle; the release makes the panel take the level.
        // Position 70 is halved in the 5 V range to level 35, or 3.5 V.
        QTest::mouseRelease(w.TrackBar, Qt::LeftButton, {}, QPoint(20, 10));
        QCOMPARE(w.TriggerLevel, 35);
        QCOMPARE(w.ChartLineSeries2->points(),
                 (QList<QPointF>{QPointF(0, 3.5), QPointF(axis, 3.5)}));

        // While stopped the display changes but nothing is marked for sending.
        w.ToggleBox->setChecked(true);
        w.SettingsDirty = false;
        // The button is already checked, yet a click on a checked radio button still emits
        // clicked(), so its handler runs again.
        buttons[button]->click();
        QVERIFY(!w.SettingsDirty);
        QCOMPARE(w.VoltRange, 5);
    }

    // The slider at its top in the 5 V range (level 55, above the range):
    // a time base keeps the trigger off, with no line, on a 0 to 5 V axis.
    void timeBaseKeepsTheTriggerOffIn5V()
    {
        Panel p(3);
        TMain &w = *p.w;
        w.RadioButton5V->click();
        // The top of the slider, 110, halves to 55 in the 5 V range. That is 5.5 V, above the 5 V
        // axis, so the trigger is off just as 110 is in the 10 V range, but the label reads
        // differently: "5.5 V (above)" here and "off" there.
        QCOMPARE(w.TriggerLevel, 55);
        const char mode = w.AcqMode;
        w.RadioButton100us->click();
        QCOMPARE(w.Chart->voltAxisMax(), 5.0);
        QCOMPARE(w.ChartLineSeries2->Count(), 0);
        QCOMPARE(w.TrackBar->value(), 110);
        QCOMPARE(w.AcqMode, mode);
        QCOMPARE(w.LabelLevel->text(), QStringLiteral("5.5 V (above)"));
        w.RadioButton10V->click();
        w.RadioButton1ms->click();
        QCOMPARE(w.Chart->voltAxisMax(), 10.0);
        QCOMPARE(w.Chart->voltIntervals(), 10);
        QCOMPARE(w.LabelLevel->text(), QStringLiteral("off"));
    }

    // A change of range keeps the voltage where the new range can show it: 30 becomes position 60
    // in the 5 V range, and 61 there becomes 61 / 2 = 30 in the 10 V range. What does not fit ends
    // with the trigger off: 80 would need position 160 and stops at 110, level 55. Position 105 in
    // the 5 V range is level 52, already above the range, so the handle stays at 105 and remains
    // off in the 10 V range.
    void range_data()
    {
        QTest::addColumn<int>("startRange");
        QTest::addColumn<int>("startPosition");
        QTest::addColumn<int>("newRange");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("level");
        QTest::addColumn<double>("line"); // -1: no line
        QTest::newRow("10V 30 to 5V") << 10 << 30 << 5 << 60 << 30 << 3.0;
        QTest::newRow("10V 80 to 5V") << 10 << 80 << 5 << 110 << 55 << -1.0;
        QTest::newRow("10V 55 to 5V") << 10 << 55 << 5 << 110 << 55 << -1.0;
        QTest::newRow("5V 61 to 10V") << 5 << 61 << 10 << 30 << 30 << 3.0;
        QTest::newRow("5V 105 to 10V") << 5 << 105 << 10 << 105 << 105 << -1.0;
        QTest::newRow("5V 100 to 10V") << 5 << 100 << 10 << 50 << 50 << 5.0;
        QTest::newRow("start to 5V") << 10 << 110 << 5 << 110 << 55 << -1.0;
    }

    void range()
    {
        QFETCH(int, startRange);
        QFETCH(int, startPosition);
        QFETCH(int, newRange);
        QFETCH(int, position);
        QFETCH(int, level);
        QFETCH(double, line);
        Panel p;
        TMain &w = *p.w;
        if (startRange == 5) {
            w.RadioButton5V->click();
        }
        w.TrackBar->setValue(startPosition);
        // Going to the 5 V range and moving the slider belong to the preparation; clearing the
        // flag and noting the mode here limits the checks at the end to the one click under test.
        w.SettingsDirty = false;
        const char mode = w.AcqMode;
        (newRange == 5 ? w.RadioButton5V : w.RadioButton10V)->click();
        QCOMPARE(w.VoltRange, newRange);
        QCOMPARE(w.Chart->voltAxisMax(), double(newRange));
        QCOMPARE(w.Chart->voltIntervals(), newRange);
        QCOMPARE(w.TrackBar->value(), position);
        QCOMPARE(w.TriggerLevel, level);
        // A negative value stands for "no line", as 0 is a valid level whose line lies on the
        // bottom of the chart.
        if (line < 0)
            QCOMPARE(w.ChartLineSeries2->Count(), 0);
        else
            QCOMPARE(w.ChartLineSeries2->points(),
                     (QList<QPointF>{QPointF(0, line), QPointF(20, line)}));
        // A range is a matter of the display: nothing to send, mode unchanged.
        QVERIFY(!w.SettingsDirty);
        QCOMPARE(w.AcqMode, mode);
    }

    // The line is drawn and the trigger armed as long as the level is inside the range: up to 100
    // in 10 V and up to 50 in 5 V. The 5 V level is the position halved and rounded down, so 35
    // gives 17, and 101 still gives 50 with a line while 102 gives 51 without one.
    void trackBarRelease_data()
    {
        QTest::addColumn<int>("range");
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("line");
        QTest::newRow("10V 35") << 10 << 35 << false << 35 << true;
        QTest::newRow("10V 100") << 10 << 100 << false << 100 << true;
        QTest::newRow("10V 101") << 10 << 101 << false << 101 << false;
        QTest::newRow("10V 0") << 10 << 0 << false << 0 << true;
        QTest::newRow("5V 35") << 5 << 35 << false << 17 << true;
        QTest::newRow("5V 101") << 5 << 101 << false << 50 << true;
        QTest::newRow("5V 102") << 5 << 102 << false << 51 << false;
        QTest::newRow("5V 0") << 5 << 0 << false << 0 << true;
        QTest::newRow("10V 35 stopped") << 10 << 35 << true << 35 << true;
    }

    // A release always takes the level, but only one inside the range sets the mode to 'T' and,
    // while running, marks the settings. Above the range both the mode and the flag are left as
    // they were.
    void trackBarRelease()
    {
        QFETCH(int, range);
        QFETCH(int, position);
        QFETCH(bool, stopped);
        QFETCH(int, level);
        QFETCH(bool, line);
        Panel p;
        TMain &w = *p.w;
        if (range == 5)
            w.RadioButton5V->click();
        w.RadioButton5ms->setChecked(true); // the code follows the checked button
        if (stopped)
            w.ToggleBox->setChecked(true);
        w.SettingsDirty = false;
        const char modeBefore = w.AcqMode;

        w.TrackBar->setValue(position);
        // The level comes from the slider's value and not from where the pointer is, so any point
        // inside will do; the right button shows that the handler does not ask which button was
        // released.
        QTest::mouseRelease(w.TrackBar, Qt::RightButton, {}, QPoint(20, 10));
        QCOMPARE(w.TriggerLevel, level);
        QCOMPARE(w.TimeBaseCode, '3');
        QCOMPARE(w.ChartLineSeries2->Count(), line ? 2 : 0);
        if (line) {
            QCOMPARE(w.ChartLineSeries2->points().at(0).y(), level / 10.0);
            QCOMPARE(w.AcqMode, 'T');
            // While stopped the level and the mode are still taken, but nothing is queued for the
            // instrument.
            QCOMPARE(w.SettingsDirty, !stopped);
        } else {
            QCOMPARE(w.AcqMode, modeBefore);
            QVERIFY(!w.SettingsDirty);
        }
    }

    // The limits on both sides for each range: a level equal to the top of the axis (100 or 50)
    // still triggers, and one tenth of a volt more turns the trigger off.
    void startModeFollowsLevelAndRange_data()
    {
        QTest::addColumn<int>("range");
        QTest::addColumn<int>("level");
        QTest::addColumn<char>("mode");
        QTest::newRow("10V 100") << 10 << 100 << 'T';
        QTest::newRow("10V 101") << 10 << 101 << '%';
        QTest::newRow("5V 50") << 5 << 50 << 'T';
        QTest::newRow("5V 51") << 5 << 51 << '%';
    }

    void startModeFollowsLevelAndRange()
    {
        QFETCH(int, range);
        QFETCH(int, level);
        QFETCH(char, mode);
        Panel p(0);
        TMain &w = *p.w;
        // Range and level are written straight into the state, past the buttons and the slider, so
        // that only the toggle's handler decides the mode.
        w.VoltRange = range;
        w.TriggerLevel = level;
        // Stands for a trigger marker left from an earlier sweep; starting again has to remove it.
        w.ChartLineSeries3->Add(1, 1);
        w.ToggleBox->setChecked(true);
        QCOMPARE(w.ToggleBox->text(), QStringLiteral("stopped"));
        // 'X' is the mode of a stopped panel; it replaces 'T' or '%' until the toggle starts
        // acquisition again.
        QCOMPARE(w.AcqMode, 'X');
        // Stopped by hand so that the isActive() check at the end can only pass if the start
        // turned the timer on again.
        w.Timer1->stop();
        w.SettingsDirty = false;
        w.ToggleBox->setChecked(false);
        QCOMPARE(w.ToggleBox->text(), QStringLiteral("running"));
        QCOMPARE(w.AcqMode, mode);
        QCOMPARE(w.ChartLineSeries3->Count(), 0);
        QCOMPARE(w.TimeBaseCode, '0'); // 1 ms/div without a known model
        QVERIFY(w.SettingsDirty);
        QVERIFY(w.Timer1->isActive());
    }

    void edgeAndGenerator()
    {
        Panel p(3);
        TMain &w = *p.w;
        w.SettingsDirty = false;
        w.RadioButtonFalling->click();
        QCOMPARE(w.TriggerEdge, 'F');
        // Choosing an edge while running changes the state but does not by itself queue a command;
        // the new edge travels with the next one that is sent.
        QVERIFY(!w.SettingsDirty);

        // Running: the button only marks the settings.
        w.SpinEditFreq->setValue(200000);
        w.SpinEditDuty->setValue(36);
        // While running, the button leaves the sending to the next tick. That keeps commands out
        // of the middle of a read and lets several changes go out as one command.
        w.WaveBtn->click();
        QCOMPARE(w.GenFrequency, 200000);
        QCOMPARE(int(w.GenDuty), 36);
        QVERIFY(w.SettingsDirty);
        QVERIFY(p.fake.writes.isEmpty());

        // Stopped: it sends at once, flag untouched.
        w.ToggleBox->setChecked(true);
        w.SettingsDirty = false;
        // Only the checked button changes here, and the command below still carries '4', the code
        // of 10 ms/div for model 3.
        w.RadioButton10ms->setChecked(true);
        // These bytes came in under the old settings. They have to be read away before the command
        // goes out, or they would be taken for the answer to it.
        p.fake.pendingReads = {QByteArray("stale")};
        w.WaveBtn->click();
        QVERIFY(!w.SettingsDirty);
        const QByteArray cmd = command('4', 200000, 36, 110, 'F');
        // Model 3 gets '%' first and then the same command twice, where model 2 gets the command
        // once.
        QCOMPARE(p.fake.allWritten(), QByteArray("%") + cmd + cmd);
        QVERIFY(p.fake.pendingReads.isEmpty()); // drained before the command
        w.Ready = false;
    }

    // With the flag set, a tick drains the port, sends the command and resets the sweep in
    // progress; without it, a tick decodes what has arrived.
    void tickSendsThenDecodes()
    {
        Panel p(2);
        TMain &w = *p.w;
        w.ChartLineSeries1->Add(0, 1);
        p.fake.pendingReads = {QByteArray("old bytes")};
        // A sweep in mid-draw: one point on the chart and the index at 100. After the send the
        // chart is empty and the index is back at 499, so samples taken under the old settings are
        // not joined to new ones.
        w.SampleIndex = 100;
        w.Timer1Timer(w.Timer1);
        QCOMPARE(p.fake.allWritten(), command('1', 1000, 50, 110, 'R'));
        QCOMPARE(p.fake.writes.size(), 8); // model 2: one byte a write
        QCOMPARE(w.ChartLineSeries1->Count(), 0);
        QCOMPARE(w.SampleIndex, 499);
        QVERIFY(!w.SettingsDirty);

        // The next tick decodes and sends nothing.
        p.fake.writes.clear();
        w.Timer1Timer(w.Timer1);
        QVERIFY(p.fake.writes.isEmpty());

        // Not ready: nothing read or written, the flag stays set.
        w.Ready = false;
        // Ready is checked ahead of everything else in a tick. The flag and the unread bytes
        // therefore survive and are dealt with once the panel is ready again.
        w.SettingsDirty = true;
        p.fake.pendingReads = {QByteArray("x")};
        w.Timer1Timer(w.Timer1);
        QVERIFY(p.fake.writes.isEmpty());
        QCOMPARE(p.fake.pendingReads.size(), 1);
        QVERIFY(w.SettingsDirty);
    }

    void failingTickReportsOnceAndNeverStacks()
    {
        // The port stays closed for five ticks, each of which tries to send and fails, yet only
        // the first failure opens a box. Without that rule a dead port would bring up a new box at
        // each timer tick.
        Panel p(3);
        TMain &w = *p.w;
        p.fake.open = false;
        int nestedTicks = 0;
        // While the box is up, timer ticks keep coming: they must do nothing.
        ErrorReport::setPresenter([&](const QString &m) {
            m_errors.append(m);
            for (int i = 0; i < 3; ++i) {
                w.Timer1Timer(w.Timer1);
                ++nestedTicks;
            }
        });
        for (int i = 0; i < 5; ++i)
            w.Timer1Timer(w.Timer1);
        // One box times three ticks inside it. A nested tick that reported an error as well would
        // have run the presenter again and raised this number.
        QCOMPARE(nestedTicks, 3);
        QCOMPARE(m_errors.size(), 1);
        QCOMPARE(m_errors.first(),
                 QStringLiteral("ComPort error: can not read from a closed port."));
        QVERIFY(w.SettingsDirty); // the send is tried again at every tick
        QVERIFY(p.fake.writes.isEmpty());

        // Once the port works again the settings go out.
        p.fake.open = true;
        w.Timer1Timer(w.Timer1);
        QVERIFY(!w.SettingsDirty);
        // The three writes of model 3: '%' and the command twice, each in one piece, unlike the
        // single bytes of model 2.
        QCOMPARE(p.fake.writes.size(), 3);
        w.Ready = false;
    }

    void unsetRangeNeverDividesByZero()
    {
        // Start-up cut short before its first time base leaves VoltRange 0.
        TMain w;
        FakeClock clock;
        FakePort fake(clock);
        w.port = &fake;
        w.waits = &clock;
        QCOMPARE(w.VoltRange, 0);
        w.TriggerLevel = 110;
        w.ToggleBox->setChecked(true);
        w.ToggleBox->setChecked(false);
        // With no range set, the start has to settle for '%' and must not compute with the zero.
        QCOMPARE(w.AcqMode, '%');
        QTest::mouseRelease(w.TrackBar, Qt::LeftButton, {}, QPoint(20, 10));
        QCOMPARE(w.TriggerLevel, 110);
        // The range buttons work from this state too, and leave a valid range behind.
        w.RadioButton5V->click();
        QCOMPARE(w.VoltRange, 5);
    }

    // Status reports are passed in directly, as the serial layer would deliver them. HR_CanRead
    // changes nothing the user sees, HR_Wait shows its text, and HR_SerialClose also takes Ready
    // away, which keeps the window from sending its reset at the end of this test.
    void serialStatusAndRead()
    {
        Panel p(3);
        TMain &w = *p.w;
        w.SerialStatus(w.Serial, HR_Connect, QStringLiteral("/tmp/p/scope"));
        QCOMPARE(w.StatusBar1->currentMessage(), QStringLiteral("Port /tmp/p/scope connected"));
        QVERIFY(w.Ready);
        w.SerialStatus(w.Serial, HR_CanRead, QStringLiteral("x"));
        QCOMPARE(w.StatusBar1->currentMessage(), QStringLiteral("Port /tmp/p/scope connected"));
        w.SerialStatus(w.Serial, HR_Wait, QStringLiteral("5"));
        QCOMPARE(w.StatusBar1->currentMessage(), QStringLiteral("Wait : 5"));
        w.SerialStatus(w.Serial, HR_SerialClose, QStringLiteral("/tmp/p/scope"));
        QCOMPARE(w.StatusBar1->currentMessage(), QStringLiteral("Port /tmp/p/scope closed"));
        QVERIFY(!w.Ready);

        // The length is given because the bytes are data and not a C string. The first click
        // prints them as hexadecimal on one line; the second finds nothing to read and must not
        // add an empty line.
        p.fake.pendingReads = {QByteArray("\xFF\x55\x0A", 3)};
        w.ReadBtn->click();
        w.ReadBtn->click();
        QCOMPARE(w.Memo->toPlainText(), QStringLiteral("FF 55 0A\n"));
        // The Read button does not depend on Ready, which is already false here, so it still
        // reaches the port and runs into the error.
        p.fake.open = false;
        // A real click whose handler fails: the error is reported from the
        // handler's own frame, once, and nothing escapes into the event loop
        // (the test's plain QApplication would end the process).
        QTest::mouseClick(w.ReadBtn, Qt::LeftButton);
        QCOMPARE(m_errors,
                 QStringList{QStringLiteral("ComPort error: can not read from a closed port.")});
        QCOMPARE(w.Memo->toPlainText(), QStringLiteral("FF 55 0A\n"));
    }

    // The chart holds only the 100 points that fit its axis, while the published sweep holds all
    // 500 samples; the CSV comes from the sweep and the PNG from the chart.
    void exportWhileHeld()
    {
        Panel p(3);
        TMain &w = *p.w;
        w.RadioButton100us->click();
        QTemporaryDir dir;
        // A held window of a fast time base: 100 points from x = 0 in µs.
        for (int i = 0; i < 100; ++i)
            w.ChartLineSeries1->Add(i * 10000 / 500.0, (i % 20 < 10 ? 200 : 20) * 10 / 255.0);
        // The measurement text is read after this call, once the chart has taken in the points
        // added above.
        w.Chart->resumeDrawing();
        QVERIFY(w.Chart->measurementText().contains(QStringLiteral("f 2.500 kHz")));
        QVERIFY(w.Chart->measurementText().contains(QStringLiteral("duty 50.0 %")));

        // The sweep as captured behind it: all 500 samples, 20 us apart.
        sweeps::Sweep held;
        for (int i = 0; i < sweeps::kSamples; ++i)
            held.samples[std::size_t(i)] = i % 20 < 10 ? 200 : 20;
        held.settings.timeScale = 10000;
        held.settings.unit = sweeps::TimeUnit::Microseconds;
        w.sweeps().publish(held);

        // The actions are taken by their position, so this depends on the menu order that
        // contextMenuOffersTheExports checks.
        QAction *saveCsv = w.Chart->actions().at(0);
        QAction *savePng = w.Chart->actions().at(1);
        // Replaces the file dialog, which would wait for a user, and puts the files into the
        // temporary directory under the suggested name.
        w.chooseSavePath = [&](const QString &name) { return dir.filePath(name); };
        saveCsv->trigger();
        QFile csv(dir.filePath(QStringLiteral("sweep.csv")));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = csv.readAll().split('\n');
        QCOMPARE(lines.first(),
                 QByteArray("# sweep 1: 500 samples, sample period 20 us, untriggered"));
        QCOMPARE(lines.at(1), QByteArray("time_us,volts"));
        QCOMPARE(lines.at(2).split(',').first(), QByteArray("0"));
        QCOMPARE(lines.at(2).split(',').last().toDouble(), 200 * 10 / 255.0);
        QCOMPARE(lines.at(12).split(',').first().toDouble(), 200.0);
        QCOMPARE(lines.at(12).split(',').last().toDouble(), 20 * 10 / 255.0);
        // split() returns an empty piece after the last line end, hence the extra 1 and 503 in
        // all.
        QCOMPARE(lines.size(), 2 + 500 + 1); // about, header, samples, final line end

        savePng->trigger();
        QImage image(dir.filePath(QStringLiteral("sweep.png")));
        // The image is taken in device pixels, so on a scaled screen it is larger than the
        // widget's logical size.
        QCOMPARE(image.size(), w.Chart->size() * w.Chart->devicePixelRatioF());

        // A place that cannot be written: an error that says so, nothing else.
        w.chooseSavePath = [](const QString &) { return QStringLiteral("/nonexistent/dir/x.csv"); };
        saveCsv->trigger();
        QCOMPARE(m_errors.size(), 1);
        QVERIFY(m_errors.first().startsWith(
            QStringLiteral("Could not save /nonexistent/dir/x.csv\n\n")));

        // No file chosen: nothing happens.
        w.chooseSavePath = [](const QString &) { return QString(); };
        saveCsv->trigger();
        QCOMPARE(m_errors.size(), 1);
        w.Ready = false;
    }

    // Each entry is compared as text and shortcut joined by '|'. The lone "|" is the separator,
    // which has neither.
    void contextMenuOffersTheExports()
    {
        TMain w;
        QStringList texts;
        for (const QAction *a : w.Chart->actions())
            texts << a->text() + QLatin1Char('|') + a->shortcut().toString();
        QCOMPARE(texts,
                 (QStringList{QStringLiteral("Save sweep as CSV…|Ctrl+S"),
                              QStringLiteral("Save chart as PNG…|Ctrl+Shift+S"),
                              QStringLiteral("Copy chart image|Ctrl+Shift+C"),
                              QStringLiteral("Analysis…|Ctrl+A"),
                              QStringLiteral("Frequency response…|Ctrl+Shift+F"),
                              QStringLiteral("|"),
                              QStringLiteral("Keep running on trigger|"),
                              QStringLiteral("Trigger at 10 % of the axis|"),
                              QStringLiteral("Trigger at the centre|"),
                              QStringLiteral("Keyboard shortcuts…|F1")}));
        // With this policy Qt builds the context menu from the chart's own action list, so the
        // list order checked above is the order the user sees.
        QCOMPARE(w.Chart->contextMenuPolicy(), Qt::ActionsContextMenu);
        // Every shortcut the list names is bound, on the window or the chart.
        QStringList bound;
        for (const QAction *a : w.actions() + w.Chart->actions())
            bound << a->shortcut().toString();
        // The panel's shortcuts come first, up to the slider's and the
        // analysis window's keys.
        const QString panelKeys = TMain::shortcutsText().section(QStringLiteral("\n\n"), 0, 0);
        // Each line of the help text is a shortcut, a tab and a description; only the part before
        // the tab is compared. The text and the bindings thus cannot drift apart without this
        // failing.
        for (const QString &line : panelKeys.split(QLatin1Char('\n')))
            QVERIFY2(bound.contains(line.section(QLatin1Char('\t'), 0, 0)), qPrintable(line));
    }

    // The keyboard does what the mouse does, through the same controls; a
    // focused generator field keeps the keys it uses.
    void keyboardShortcuts()
    {
        Panel p(3);
        TMain &w = *p.w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.activateWindow();
        // Ctrl+[ goes to the next faster time base and Ctrl+] to the next slower one. From 1
        // ms/div one step down gives 500 µs/div, and two steps up from there end at 2 ms/div.
        QTest::keyClick(&w, Qt::Key_BracketLeft, Qt::ControlModifier);
        QVERIFY(w.RadioButton500us->isChecked());
        QCOMPARE(w.Chart->timeAxisMax(), 10000.0);
        QTest::keyClick(&w, Qt::Key_BracketRight, Qt::ControlModifier);
        QTest::keyClick(&w, Qt::Key_BracketRight, Qt::ControlModifier);
        QVERIFY(w.RadioButton2ms->isChecked());
        QCOMPARE(w.Chart->timeAxisMax(), 40.0);
        QTest::keyClick(&w, Qt::Key_5, Qt::ControlModifier);
        QCOMPARE(w.VoltRange, 5);
        QVERIFY(w.RadioButton5V->isChecked());
        QTest::keyClick(&w, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(w.VoltRange, 10);
        QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(w.TriggerEdge, 'F');
        QTest::keyClick(&w, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(w.TriggerEdge, 'R');
        QTest::keyClick(&w, Qt::Key_T, Qt::ControlModifier);
        QVERIFY(w.ToggleBox->isChecked());
        QCOMPARE(w.ToggleBox->text(), QStringLiteral("stopped"));
        QTest::keyClick(&w, Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(w.ToggleBox->text(), QStringLiteral("running"));

        // Ctrl+A in a focused field selects its text, as a field does.
        w.SpinEditFreq->setFocus();
        QVERIFY(w.SpinEditFreq->hasFocus());
        QTest::keyClick(w.SpinEditFreq, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(!w.analysisWindow());
        // The key press above selected the whole "1000", so typing 5 replaces it. The field shows
        // 5 although its minimum is 31: a value is brought into range when it is committed, not
        // while it is being typed.
        QTest::keyClicks(w.SpinEditFreq, "5");
        QCOMPARE(w.SpinEditFreq->cleanText(), QStringLiteral("5"));
        w.Ready = false;
    }

    // Normal trigger mode, ticked in the chart's menu: each triggered sweep
    // is drawn with its marker and acquisition goes on; unticked, the first
    // trigger holds the sweep.
    void keepRunningOnTrigger_data()
    {
        QTest::addColumn<bool>("keepRunning");
        QTest::newRow("unticked: held") << false;
        QTest::newRow("ticked: keeps running") << true;
    }

    void keepRunningOnTrigger()
    {
        QFETCH(bool, keepRunning);
        Panel p(3);
        TMain &w = *p.w;
        w.KeepRunningAction->setChecked(keepRunning);
        // Sends the pending settings first. With the flag still set, the tick in the loop would
        // drain the frame away in place of decoding it.
        w.Timer1Timer(w.Timer1); // the start's settings
        std::array<std::uint8_t, 500> samples{};
        // A square wave of 100 samples that goes from 20 to 200 at sample 50 of each period, so
        // sample 150, named as the trigger in the frame, is a rising edge.
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = i % 100 < 50 ? 20 : 200;
        const auto triggered = acquire::encodeFrame(samples, 150, {1, 2, 3, 4, 5}, {0, 0});
        const QByteArray frame(reinterpret_cast<const char *>(triggered.data()),
                               qsizetype(triggered.size()));
        // The loop ends early when the trigger holds the sweep, because that stops the timer;
        // otherwise it runs three ticks to show that acquisition goes on.
        for (int tick = 0; tick < 3 && w.Timer1->isActive(); ++tick) {
            p.fake.pendingReads = {frame + frame}; // the first is passed over after a command
            w.Timer1Timer(w.Timer1);
            w.StaleFrames = 0;
        }
        // Ticked, the sweep is drawn aligned: its trigger sample (150) at
        // 10 % of the axis, samples 100 to 499 on show.
        QCOMPARE(w.ChartLineSeries1->Count(), keepRunning ? 400 : 500);
        QCOMPARE(w.ChartLineSeries3->Count(), 1);
        // Held, the marker sits where the sample was taken: 150 * 20 / 500 = 6.0 ms. Running, the
        // sweep is shifted so that the trigger falls at 10 % of the 20 ms axis, 2.0 ms. That is
        // sample position 50, so drawing starts at sample 100 and 400 points remain.
        QCOMPARE(w.ChartLineSeries3->points().first().x(), keepRunning ? 2.0 : 6.0);
        QCOMPARE(w.ToggleBox->isChecked(), !keepRunning);
        QCOMPARE(w.Timer1->isActive(), keepRunning);
        w.Ready = false;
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

        // The search looks for entries in the port directory, so one has to exist; the fake port
        // then answers in its place.
        const PortDirectory ports(QStringLiteral("scope"));
        QVERIFY(ports.isValid());
        FakeClock clock;
        FakePort fake(clock);
        {
            TMain w;
            w.port = &fake;
            w.waits = &clock;
            // The open's drain finds nothing, then the announcement comes.
            fake.pendingReads = {QByteArray(), QByteArray("\xFF\x55\xF5\x5F\x33", 5)};
            const std::array<QRadioButton *, 7> buttons{
                w.RadioButton100us, w.RadioButton200us, w.RadioButton500us, w.RadioButton1ms,
                w.RadioButton2ms,   w.RadioButton5ms,   w.RadioButton10ms};
            buttons[std::size_t(button)]->setChecked(true);
            // Generator and level are moved away from their start values so that the checks at the
            // end can tell a reset from values that were never touched. The time base is the one
            // setting that is expected to survive the search.
            w.SpinEditFreq->setValue(2000);
            w.SpinEditDuty->setValue(20);
            w.TrackBar->setValue(30);
            w.FormCreate(w.BtnDeviceSearch);
            QCOMPARE(w.lastSearchOutcome(), SearchOutcome::Found);
            QCOMPARE(w.DeviceModel, 3);
            QVERIFY(buttons[std::size_t(button)]->isChecked());
            QCOMPARE(w.Chart->timeAxisMax(), axisMax);
            QCOMPARE(w.TimeScale, timeScale);
            QCOMPARE(w.Chart->timeUnitMicro(), micro);
            QCOMPARE(w.LabelTime->text(),
                     micro ? QStringLiteral("時間(μs)") : QStringLiteral("時間(ms)"));
            QCOMPARE(w.Timer1->interval(), interval);
            QCOMPARE(w.TimeBaseCode, code);
            // The generator and the level start again from their start
            // values, and the controls show those.
            QCOMPARE(w.TriggerLevel, 110);
            QCOMPARE(w.TrackBar->value(), 110);
            QCOMPARE(w.GenFrequency, 1000);
            QCOMPARE(w.SpinEditFreq->value(), 1000);
            QCOMPARE(int(w.GenDuty), 50);
            QCOMPARE(w.SpinEditDuty->value(), 50);
            w.Ready = false;
        }
    }

    // The handle always shows the level in force: a drag counts wherever it
    // is released, and keys and the wheel take the level at once.
    void trackBarTakesTheHandlesLevel_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("position"); // where the handle ends
        QTest::newRow("drag released above the window") << "drag-above" << 110;
        QTest::newRow("drag released below the window") << "drag-below" << 0;
        QTest::newRow("arrow up") << "up" << 31;
        QTest::newRow("page down") << "pagedown" << 20;
        QTest::newRow("home") << "home" << 0;
        QTest::newRow("wheel up") << "wheel" << 33;
    }

    void trackBarTakesTheHandlesLevel()
    {
        QFETCH(QString, how);
        QFETCH(int, position);
        Panel p;
        TMain &w = *p.w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.TrackBar->setValue(30);
        // Brings the level in force to 30 as well, so handle and level agree before the action
        // under test.
        QTest::mouseRelease(w.TrackBar, Qt::LeftButton, {}, QPoint(20, 10));
        QCOMPARE(w.TriggerLevel, 30);
        w.SettingsDirty = false;

        // The slider's own style option is not accessible from outside, so it is rebuilt from the
        // public getters to ask the style where the handle is. upsideDown has to be set for a
        // vertical slider with its maximum at the top, or the rectangle would come out mirrored.
        QStyleOptionSlider option;
        option.initFrom(w.TrackBar);
        option.orientation = Qt::Vertical;
        option.minimum = w.TrackBar->minimum();
        option.maximum = w.TrackBar->maximum();
        option.sliderPosition = w.TrackBar->sliderPosition();
        option.sliderValue = w.TrackBar->value();
        option.upsideDown = !w.TrackBar->invertedAppearance();
        const QRect handle = w.TrackBar->style()->subControlRect(
            QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, w.TrackBar);
        if (how.startsWith(QStringLiteral("drag"))) {
            // The slider is 320 pixels high in a window of 500, so -400 and 900 lie outside the
            // window as well as outside the slider.
            const QPoint off(20, how == QStringLiteral("drag-above") ? -400 : 900);
            QTest::mousePress(w.TrackBar, Qt::LeftButton, {}, handle.center());
            // The move is built by hand so that it carries the held left button and a point
            // outside the widget, and it goes straight to the slider as it would during a drag.
            QMouseEvent move(QEvent::MouseMove, QPointF(off), w.TrackBar->mapToGlobal(QPointF(off)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w.TrackBar, &move);
            QTest::mouseRelease(w.TrackBar, Qt::LeftButton, {}, off);
        } else if (how == QStringLiteral("wheel")) {
            QWheelEvent wheel(
                QPointF(handle.center()), w.TrackBar->mapToGlobal(QPointF(handle.center())),
                QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(w.TrackBar, &wheel);
        } else {
            const Qt::Key key = how == QStringLiteral("up") ? Qt::Key_Up
                : how == QStringLiteral("pagedown")         ? Qt::Key_PageDown
                                                            : Qt::Key_Home;
            QTest::keyClick(w.TrackBar, key);
        }
        QCOMPARE(w.TrackBar->value(), position);
        QCOMPARE(w.TriggerLevel, position);
        // Released at the top the level is 110, above the 10 V range, so the trigger is off and
        // nothing is marked for sending; all other rows end at 33 or lower.
        QCOMPARE(w.SettingsDirty, position <= 100);

        // What the tick sends is the level the handle shows.
        p.fake.writes.clear();
        w.SettingsDirty = true;
        w.Timer1Timer(w.Timer1);
        // Skips the leading '%' and takes byte 6 of the first command, the level.
        QCOMPARE(p.fake.allWritten().mid(1, 8).at(6), char(position));
    }

    // A number typed beyond a generator field's range is taken as the
    // nearest bound, shown in the field, and sent; Enter applies as 確定.
    void typedGeneratorValueOutOfRange_data()
    {
        QTest::addColumn<bool>("frequencyField");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enter");
        QTest::addColumn<int>("taken");
        QTest::newRow("frequency 10, 確定") << true << "10" << false << 31;
        QTest::newRow("frequency 10, Enter") << true << "10" << true << 31;
        QTest::newRow("frequency 5, Enter") << true << "5" << true << 31;
        QTest::newRow("frequency 45000, Enter") << true << "45000" << true << 45000;
        // Beyond the top, typed whole: the top goes out, not a tenth of it.
        QTest::newRow("frequency 300000, 確定") << true << "300000" << false << 200000;
        QTest::newRow("frequency 250000, Enter") << true << "250000" << true << 200000;
        QTest::newRow("duty 150, Enter") << false << "150" << true << 100;
        QTest::newRow("duty 101, 確定") << false << "101" << false << 100;
        QTest::newRow("duty -5, Enter") << false << "-5" << true << 0;
        QTest::newRow("frequency -5, 確定") << true << "-5" << false << 31;
        // Text that is no number is refused as it is typed.
        QTest::newRow("duty 4x0, Enter") << false << "4x0" << true << 40;
    }

    void typedGeneratorValueOutOfRange()
    {
        QFETCH(bool, frequencyField);
        QFETCH(QString, typed);
        QFETCH(bool, enter);
        QFETCH(int, taken);
        Panel p(3);
        TMain &w = *p.w;
        // The duty field is hidden by default, and a hidden widget cannot take the focus.
        w.SpinEditDuty->show();
        // Gives the frequency a value other than its default and its limits, so the duty rows can
        // check that it is sent unchanged.
        w.SpinEditFreq->setValue(25000);
        w.ToggleBox->setChecked(true); // stopped: 確定 sends at once
        QSpinBox *field = frequencyField ? w.SpinEditFreq : w.SpinEditDuty;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        field->setFocus();
        // Typing has to replace the old value, not add to it.
        field->selectAll();
        QTest::keyClicks(field, typed);
        // Cleared after the set-up, so that the final comparison covers one send: a second one,
        // from Enter and the lost focus together, would show.
        p.fake.writes.clear();
        if (enter) {
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            // A click on 確定 takes the focus from the field first.
            w.WaveBtn->setFocus(Qt::MouseFocusReason);
            QTest::mouseClick(w.WaveBtn, Qt::LeftButton);
        }
        QCOMPARE(field->value(), taken);
        QCOMPARE(field->text(), QString::number(taken));
        const int frequency = frequencyField ? taken : 25000;
        const int duty = frequencyField ? 50 : taken;
        QCOMPARE(w.GenFrequency, frequency);
        QCOMPARE(int(w.GenDuty), duty);
        const QByteArray sent = command('1', frequency, duty, 110, 'R');
        QCOMPARE(p.fake.allWritten(), QByteArray("%") + sent + sent);
    }

    // Every shortcut works from start-up, and again after a click on the
    // chart took the focus from a field: no hidden field keeps the keys.
    void shortcutsFromStartUp()
    {
        Panel p(3);
        TMain &w = *p.w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Keys are sent to whichever widget really has the focus, and not to the window, because a
        // widget that keeps Ctrl+A for itself is just what would break the shortcut.
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        // The memo is visible in Qt's terms although it lies behind the status bar, so it is ruled
        // out by name besides the check for an empty visible region.
        QVERIFY2(focused->isVisible() && !focused->visibleRegion().isEmpty()
                     && focused != w.Memo,
                 focused->metaObject()->className());
        QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(w.analysisWindow());
        QTRY_VERIFY(w.analysisWindow()->isVisible());
        // The analysis window took the activation when it opened. It is hidden and the panel made
        // active again, since shortcuts only work in the active window.
        w.analysisWindow()->hide();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));

        w.SpinEditFreq->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QVERIFY(!w.analysisWindow()->isVisible()); // the field's own select-all
        // The click lands in the plot's centre, and the chart has to take the focus from the field
        // with it; otherwise the next Ctrl+A would select text again.
        QTest::mouseClick(w.Chart, Qt::LeftButton, {}, w.Chart->plotArea().center().toPoint());
        QCOMPARE(QApplication::focusWidget(), w.Chart);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTRY_VERIFY(w.analysisWindow()->isVisible());
        w.analysisWindow()->hide();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(w.Chart, Qt::Key_T, Qt::ControlModifier);
        QVERIFY(w.ToggleBox->isChecked());
        QTest::keyClick(w.Chart, Qt::Key_BracketLeft, Qt::ControlModifier);
        QVERIFY(w.RadioButton500us->isChecked());
        w.Ready = false;
    }

    // The level line dragged on the chart: the slider follows the pointer,
    // the drop takes the level as a release of the slider there would, and
    // a press away from the line drags nothing.
    void levelLineDrag_data()
    {
        QTest::addColumn<int>("range");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<double>("to"); // volts where the drag ends
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("level");
        QTest::newRow("10 V, to 6.0 V") << 10 << false << 6.0 << 60 << 60;
        QTest::newRow("10 V, past the top") << 10 << false << 12.0 << 100 << 100;
        QTest::newRow("10 V, to 0") << 10 << false << -1.0 << 0 << 0;
        QTest::newRow("5 V, to 4.2 V") << 5 << false << 4.2 << 84 << 42;
        QTest::newRow("10 V stopped, to 2.0 V") << 10 << true << 2.0 << 20 << 20;
    }

    void levelLineDrag()
    {
        QFETCH(int, range);
        QFETCH(bool, stopped);
        QFETCH(double, to);
        QFETCH(int, position);
        QFETCH(int, level);
        Panel p(3);
        TMain &w = *p.w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (range == 5)
            w.RadioButton5V->click();
        // Gives position 30 in the 10 V range and 60 in the 5 V range, which are both level 30, so
        // each row starts with the line at 3.0 V.
        w.TrackBar->setValue(30 * (10 / range));
        QTest::mouseRelease(w.TrackBar, Qt::LeftButton, {}, QPoint(20, 10));
        QCOMPARE(w.TriggerLevel, 30);
        if (stopped)
            w.ToggleBox->setChecked(true);
        w.SettingsDirty = false;
        // Set by hand because the release above already turned the mode to 'T'; the check after
        // the drop would otherwise hold without the drop doing anything.
        w.AcqMode = '%';

        const QRectF plot = w.Chart->plotArea();
        // Turns volts into a pixel row of the plot. Widget rows count downwards, so the height is
        // taken off the bottom: 3.0 V in the 10 V range lies 30 % of the way up.
        const auto yOf = [&](double volts) { return plot.bottom() - volts / range * plot.height(); };
        const int x = int(plot.center().x());
        // Too far from the line: nothing moves.
        QTest::mousePress(w.Chart, Qt::LeftButton, {}, QPoint(x, int(yOf(3.0) - 12)));
        QTest::mouseMove(w.Chart, QPoint(x, int(yOf(to))));
        QTest::mouseRelease(w.Chart, Qt::LeftButton, {}, QPoint(x, int(yOf(to))));
        QCOMPARE(w.TriggerLevel, 30);
        QVERIFY(!w.SettingsDirty);

        QTest::mousePress(w.Chart, Qt::LeftButton, {}, QPoint(x, int(std::round(yOf(3.0)) + 3)));
        QMouseEvent move(QEvent::MouseMove, QPointF(x, yOf(to)),
                         w.Chart->mapToGlobal(QPointF(x, yOf(to))), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(w.Chart, &move);
        // While dragging: the slider and the line follow, the level waits.
        QCOMPARE(w.TrackBar->value(), position);
        QCOMPARE(w.ChartLineSeries2->points().at(0).y(), level / 10.0);
        // The level in force changes only at the release, so a drag does not send a command for
        // each position it passes.
        QCOMPARE(w.TriggerLevel, 30);
        QCOMPARE(w.LabelLevel->text(), QStringLiteral("3.0 V"));
        QTest::mouseRelease(w.Chart, Qt::LeftButton, {}, QPoint(x, int(std::round(yOf(to)))));
        QCOMPARE(w.TrackBar->value(), position);
        QCOMPARE(w.TriggerLevel, level);
        QCOMPARE(w.AcqMode, 'T');
        QCOMPARE(w.SettingsDirty, !stopped);
        QCOMPARE(w.LabelLevel->text(), QString::number(level / 10.0, 'f', 1) + QStringLiteral(" V"));
        QCOMPARE(w.ChartLineSeries2->points(),
                 (QList<QPointF>{QPointF(0, level / 10.0), QPointF(20, level / 10.0)}));
        w.Ready = false;
    }

    // While an error box is open, ticks keep coming from its event loop:
    // they neither read nor send, even with settings pending.
    void tickIdleWhileAnErrorBoxIsOpen()
    {
        Panel p(3);
        TMain &w = *p.w;
        w.Timer1Timer(w.Timer1); // the start's settings
        QVERIFY(!w.SettingsDirty);
        p.fake.open = false;
        bool tickedInBox = false;
        ErrorReport::setPresenter([&](const QString &m) {
            m_errors.append(m);
            // The port is opened again inside the box and given bytes to read and settings to
            // send, so a tick that ran here would succeed and leave traces. An idle tick can then
            // only be due to the open box, not to the closed port.
            p.fake.open = true;
            p.fake.writes.clear();
            w.SettingsDirty = true;
            p.fake.pendingReads = {QByteArray("x")};
            w.Timer1Timer(w.Timer1);
            tickedInBox =
                p.fake.writes.isEmpty() && p.fake.pendingReads.size() == 1 && w.SettingsDirty;
        });
        w.ReadBtn->click();
        QCOMPARE(m_errors.size(), 1);
        QVERIFY(tickedInBox);
        // Once the box is closed the next tick sends.
        w.Timer1Timer(w.Timer1);
        QVERIFY(!w.SettingsDirty);
        QVERIFY(!p.fake.writes.isEmpty());
    }

    // A Device Search pressed while a tick lets events run in the middle of
    // a sweep starts once that tick is over, never inside it.
    void searchPressedDuringADrawStartsAfterTheTick()
    {
        // An empty directory makes any search end with the time-out notice, so the number of
        // notices tells whether and when a search ran.
        QTemporaryDir ports;
        qputenv("SCOPELET_PORT_DIR", ports.path().toUtf8());
        Panel p(3);
        TMain &w = *p.w;
        int timeOuts = 0;
        w.showTimeOut = [&](auto &&...) { ++timeOuts; };
        w.Timer1Timer(w.Timer1); // the start's settings
        std::array<std::uint8_t, 500> samples{};
        samples.fill(100);
        const auto frame = acquire::encodeFrame(samples, 1000, {1, 2, 3, 4, 5}, {0, 0});
        QByteArray bytes(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()));
        // Two equal frames, because the first one after a command is passed over and only the
        // second is drawn.
        p.fake.pendingReads = {bytes + bytes};
        bool searchedInside = false;
        int presses = 0;
        // The fake clock calls this whenever the tick lets events run. Only the first call presses
        // the button; the search must not have started by the time click() returns.
        p.clock.onEvents = [&] {
            if (presses++ == 0) {
                w.BtnDeviceSearch->click();
                searchedInside = w.searchRunning() || timeOuts > 0;
            }
        };
        w.Timer1Timer(w.Timer1);
        p.clock.onEvents = {};
        QVERIFY(presses > 0);
        QVERIFY(!searchedInside);
        QCOMPARE(timeOuts, 0);
        // The sweep that was being drawn when the button was pressed is complete, so the search
        // did not clear or cut it.
        QCOMPARE(w.ChartLineSeries1->Count(), 500);
        // The search was only put off: it starts when the event loop runs, which QTRY_COMPARE lets
        // it do.
        QTRY_COMPARE(timeOuts, 1);
        w.Ready = false;
        qunsetenv("SCOPELET_PORT_DIR");
    }

    // The indicator at the right of the status bar says what the panel is
    // connected to, and the frames a second being drawn.
    void connectionIndicator()
    {
        const PortDirectory ports(QStringLiteral("scope"));
        QVERIFY(ports.isValid());
        FakeClock clock;
        FakePort fake(clock);
        {
            TMain w;
            w.port = &fake;
            w.waits = &clock;
            w.showTimeOut = [](auto &&...) {};
            // Before FormCreate has run there is no search result to tell, so the indicator is
            // empty.
            QCOMPARE(w.ConnectionIndicator->text(), QString());
            // The first read, an empty one, is used up by the drain after the open; the
            // announcement is what the search then reads.
            fake.pendingReads = {QByteArray(), QByteArray("\xFF\x55\xF5\x5F\x33", 5)};
            w.FormCreate(&w);
            QCOMPARE(w.ConnectionIndicator->text(), QStringLiteral("model 3 · 0 frames/s"));
            for (int sweep = 0; sweep < 3; ++sweep) {
                // Goes through the calls that surround a sweep, three times over, in place of
                // three decoded frames.
                w.Chart->suspendDrawing();
                w.ChartLineSeries1->Clear();
                w.ChartLineSeries1->Add(0, 1);
                w.Chart->resumeDrawing();
            }
            // How many a second is the state's arithmetic (tests/link); here
            // the indicator keeps showing the model while sweeps are drawn.
            QTRY_VERIFY(w.ConnectionIndicator->text().startsWith(QStringLiteral("model 3 · ")));
            // A hang-up or a read error closes the port outside a search.
            w.SerialStatus(w.Serial, HR_SerialClose, QStringLiteral("/x/scope"));
            QCOMPARE(w.ConnectionIndicator->text(), QStringLiteral("disconnected"));
            QVERIFY(!w.Ready);

            // With the entry gone the next search has nothing to probe. Its result reads "no
            // instrument", which differs from "disconnected", the text for a port that closed
            // after it had been found.
            QVERIFY(QFile::remove(ports.path() + QStringLiteral("/scope")));
            w.FormCreate(&w);
            QCOMPARE(w.ConnectionIndicator->text(), QStringLiteral("no instrument"));
            w.Ready = false;
        }
    }

    // The panel keeps its place where the whole window fits on the screen,
    // and is centred on one too small for it.
    void windowPlace_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("place");
        const QMargins frame(4, 30, 4, 4);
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
        // Applies only to windows that were moved, and leaves out the 640 x 480 row, where nothing
        // of that width could fit.
        if (at != QPoint(837, 233) && available.width() >= 808)
            QVERIFY(
                available.contains(QRect(at, QSize(800, 500)).marginsAdded(QMargins(4, 30, 4, 4))));
    }

    // The analysis window opens beside the panel, never over it where the
    // screen has room for both, at least as large as it works at.
    void analysisBesideThePanel_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<bool>("side"); // else the screen is too small
        QTest::addColumn<bool>("panelMoves");
        QTest::newRow("1920x1080: left of the panel") << QRect(0, 0, 1920, 1080) << true << false;
        QTest::newRow("3840x1200: right of the panel") << QRect(0, 0, 3840, 1200) << true << false;
        QTest::newRow("1366x768: the panel to the left edge")
            << QRect(0, 0, 1366, 768) << true << true;
        QTest::newRow("1366x768 less a 32 px panel") << QRect(0, 32, 1366, 736) << true << true;
        QTest::newRow("1024x768: too small for both") << QRect(0, 0, 1024, 768) << false << false;
    }

    void analysisBesideThePanel()
    {
        QFETCH(QRect, available);
        QFETCH(bool, side);
        QFETCH(bool, panelMoves);
        const QMargins frame(4, 30, 4, 4);
        const QSize client(800, 500);
        const QPoint panelAt = panelPlace(available, client, frame, QPoint(837, 233));
        const QRect panel = QRect(panelAt, client).marginsAdded(frame);
        const QSize wanted(940, 720);
        const QSize least(489, 434);
        const BesidePlace place = besidePanel(available, panel, frame, wanted, least);
        // panelAt has a value only when the panel has to make room; the caller moves the panel
        // then and otherwise leaves it alone.
        QCOMPARE(place.panelAt.has_value(), panelMoves);
        const QRect panelNow = place.panelAt ? QRect(*place.panelAt, client).marginsAdded(frame)
                                             : panel;
        const QRect window = place.window.marginsAdded(frame);
        QVERIFY2(available.contains(window),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(window.x())
                                .arg(window.y())
                                .arg(window.width())
                                .arg(window.height())));
        QVERIFY(available.contains(panelNow));
        // The least width holds only where the two fit side by side, while the least height is
        // expected on every screen.
        QVERIFY(place.window.width() >= least.width() || !side);
        QVERIFY(place.window.width() <= wanted.width());
        QVERIFY(place.window.height() >= least.height());
        QVERIFY(place.window.height() <= wanted.height());
        QCOMPARE(!window.intersects(panelNow), side);
    }

    // Opened from the panel, the window lies beside it on the test's
    // 1920 x 1080 screen, clear of every control.
    void analysisOpensBesideThePanel()
    {
        Panel p(3);
        TMain &w = *p.w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.openAnalysis();
        QVERIFY(w.analysisWindow());
        // frameGeometry() includes the title bar and borders, so the frames may not overlap
        // either.
        QVERIFY(!w.analysisWindow()->frameGeometry().intersects(w.frameGeometry()));
        QVERIFY(w.screen()->availableGeometry().contains(w.analysisWindow()->frameGeometry()));
        w.Ready = false;
    }

private:
    // Filled by the presenter set in init() and emptied there; the tests that install their own
    // presenter append to it too.
    QStringList m_errors;
};

// The screen has to be described before QApplication is constructed, because that is when the
// platform plugin is loaded and reads its settings. The temporary directory is declared ahead of
// the application so that the file outlives it.
int main(int argc, char **argv)
{
    // Offscreen, on a screen with room for the panel at its fixed place (the
    // plugin's own screen is 800 x 600).
    QTemporaryDir config;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // A platform chosen in the environment is respected, except for a bare "offscreen", which gets
    // the larger screen as well.
    if (platform.isEmpty() || platform == "offscreen") {
        QFile screens(config.filePath(QStringLiteral("screens.json")));
        if (screens.open(QIODevice::WriteOnly)) {
            screens.write(R"({"screens": [{"name": "big", "x": 0, "y": 0, "width": 1920,
                              "height": 1080, "logicalDpi": 96, "dpr": 1}]})");
            // Closing flushes the text to disk; the plugin opens the file by its name and would
            // otherwise find it incomplete.
            screens.close();
            qputenv("QT_QPA_PLATFORM",
                    "offscreen:configfile=" + QFile::encodeName(screens.fileName()));
        }
    }
    QApplication app(argc, argv);
    TstMainForm t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_mainform.moc"
