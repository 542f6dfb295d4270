// The front panel's handlers on a real TMain (offscreen) that ran its start
// against a fake port and clock: the time base and the range with the axis,
// the trigger line and the level they leave; the slider, the keys, the wheel
// and the level line dragged on the chart; run/stop, the edge and the
// generator's fields; what each tick sends and reads, and how it stays idle
// while an error box is open; the serial layer's reports, a search pressed
// during a draw and the connection indicator.

#include "tests/ui/PanelFixture.h"
#include "tests/ui/WideScreen.h"

#include "link/SerialPort.h"
#include "plot/ChartView.h"
#include "plot/RecordStrip.h"
#include "ui/common/ErrorReport.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <array>
#include <cmath>

class TstPanelHandlers : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_errors.clear();
        ErrorReport::setPresenter([this](const QString &m) { m_errors.append(m); });
    }
    void cleanup() { ErrorReport::setPresenter({}); }

    // ---- Time base and range ----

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

    void timeBase()
    {
        QFETCH(int, button);
        QFETCH(int, model);
        QFETCH(char, code);
        QFETCH(int, scale);
        QFETCH(double, axis);
        QFETCH(bool, micro);
        QFETCH(int, interval);
        PanelFixture p({.model = model});
        TMain &w = *p.w;
        // From the 5 V range with a level of 30: the range stays the one its
        // button shows, with its axis, its line and its level.
        w.TrackBar->setValue(30);
        w.RadioButton5V->click();
        QCOMPARE(w.TrackBar->value(), 60);
        w.SettingsDirty = false;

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
        QTest::mouseRelease(w.TrackBar, Qt::LeftButton, {}, QPoint(20, 10));
        QCOMPARE(w.TriggerLevel, 35);
        QCOMPARE(w.ChartLineSeries2->points(),
                 (QList<QPointF>{QPointF(0, 3.5), QPointF(axis, 3.5)}));

        // While stopped the display changes but nothing is marked for sending.
        w.ToggleBox->setChecked(true);
        w.SettingsDirty = false;
        buttons[button]->click();
        QVERIFY(!w.SettingsDirty);
        QCOMPARE(w.VoltRange, 5);
    }

    // The slider at its top in the 5 V range (level 55, above the range):
    // a time base keeps the trigger off, with no line, on a 0 to 5 V axis.
    void timeBaseKeepsTheTriggerOffIn5V()
    {
        PanelFixture p;
        TMain &w = *p.w;
        w.RadioButton5V->click();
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
        PanelFixture p;
        TMain &w = *p.w;
        if (startRange == 5) {
            w.RadioButton5V->click();
        }
        w.TrackBar->setValue(startPosition);
        w.SettingsDirty = false;
        const char mode = w.AcqMode;
        (newRange == 5 ? w.RadioButton5V : w.RadioButton10V)->click();
        QCOMPARE(w.VoltRange, newRange);
        QCOMPARE(w.Chart->voltAxisMax(), double(newRange));
        QCOMPARE(w.Chart->voltIntervals(), newRange);
        QCOMPARE(w.TrackBar->value(), position);
        QCOMPARE(w.TriggerLevel, level);
        if (line < 0)
            QCOMPARE(w.ChartLineSeries2->Count(), 0);
        else
            QCOMPARE(w.ChartLineSeries2->points(),
                     (QList<QPointF>{QPointF(0, line), QPointF(20, line)}));
        // A range is a matter of the display: nothing to send, mode unchanged.
        QVERIFY(!w.SettingsDirty);
        QCOMPARE(w.AcqMode, mode);
    }

    void unsetRangeNeverDividesByZero()
    {
        // Start-up cut short before its first time base leaves VoltRange 0:
        // a window that FormCreate never ran on, built directly.
        FakeClock clock;
        FakePort fake(clock);
        TMain w;
        w.port = &fake;
        w.waits = &clock;
        QCOMPARE(w.VoltRange, 0);
        w.TriggerLevel = 110;
        w.ToggleBox->setChecked(true);
        w.ToggleBox->setChecked(false);
        QCOMPARE(w.AcqMode, '%');
        QTest::mouseRelease(w.TrackBar, Qt::LeftButton, {}, QPoint(20, 10));
        QCOMPARE(w.TriggerLevel, 110);
        w.RadioButton5V->click();
        QCOMPARE(w.VoltRange, 5);
    }

    // ---- Trigger level ----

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

    void trackBarRelease()
    {
        QFETCH(int, range);
        QFETCH(int, position);
        QFETCH(bool, stopped);
        QFETCH(int, level);
        QFETCH(bool, line);
        PanelFixture p;
        TMain &w = *p.w;
        if (range == 5)
            w.RadioButton5V->click();
        w.RadioButton5ms->setChecked(true); // the code follows the checked button
        if (stopped)
            w.ToggleBox->setChecked(true);
        w.SettingsDirty = false;
        const char modeBefore = w.AcqMode;

        w.TrackBar->setValue(position);
        QTest::mouseRelease(w.TrackBar, Qt::RightButton, {}, QPoint(20, 10));
        QCOMPARE(w.TriggerLevel, level);
        QCOMPARE(w.TimeBaseCode, '3');
        QCOMPARE(w.ChartLineSeries2->Count(), line ? 2 : 0);
        if (line) {
            QCOMPARE(w.ChartLineSeries2->points().at(0).y(), level / 10.0);
            QCOMPARE(w.AcqMode, 'T');
            QCOMPARE(w.SettingsDirty, !stopped);
        } else {
            QCOMPARE(w.AcqMode, modeBefore);
            QVERIFY(!w.SettingsDirty);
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
        PanelFixture p;
        TMain &w = *p.w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.TrackBar->setValue(30);
        QTest::mouseRelease(w.TrackBar, Qt::LeftButton, {}, QPoint(20, 10));
        QCOMPARE(w.TriggerLevel, 30);
        w.SettingsDirty = false;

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
            const QPoint off(20, how == QStringLiteral("drag-above") ? -400 : 900);
            QTest::mousePress(w.TrackBar, Qt::LeftButton, {}, handle.center());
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
        QCOMPARE(w.SettingsDirty, position <= 100);

        // What the tick sends is the level the handle shows.
        p.fake.writes.clear();
        w.SettingsDirty = true;
        w.Timer1Timer(w.Timer1);
        QCOMPARE(p.fake.allWritten().mid(1, 8).at(6), char(position));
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
        PanelFixture p;
        TMain &w = *p.w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (range == 5)
            w.RadioButton5V->click();
        w.TrackBar->setValue(30 * (10 / range));
        QTest::mouseRelease(w.TrackBar, Qt::LeftButton, {}, QPoint(20, 10));
        QCOMPARE(w.TriggerLevel, 30);
        if (stopped)
            w.ToggleBox->setChecked(true);
        w.SettingsDirty = false;
        w.AcqMode = '%';

        const QRectF plot = w.Chart->plotArea();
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
        // While dragging: the slider, the line and the level beside the
        // slider follow, marked as not yet in force; the level waits.
        QCOMPARE(w.TrackBar->value(), position);
        QCOMPARE(w.ChartLineSeries2->points().at(0).y(), level / 10.0);
        QCOMPARE(w.TriggerLevel, 30);
        QCOMPARE(w.LabelLevel->text(),
                 QStringLiteral("→ ") + QString::number(level / 10.0, 'f', 1) + QStringLiteral(" V"));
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

    // ---- Run/stop, edge, generator ----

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
        PanelFixture p({.model = 0});
        TMain &w = *p.w;
        w.VoltRange = range;
        w.TriggerLevel = level;
        w.ChartLineSeries3->Add(1, 1);
        w.ToggleBox->setChecked(true);
        QCOMPARE(w.ToggleBox->text(), QStringLiteral("stopped"));
        QCOMPARE(w.AcqMode, 'X');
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
        PanelFixture p({.settingsSent = false});
        TMain &w = *p.w;
        w.SettingsDirty = false;
        w.RadioButtonFalling->click();
        QCOMPARE(w.TriggerEdge, 'F');
        QVERIFY(!w.SettingsDirty);

        // Running: the button only marks the settings.
        w.SpinEditFreq->setValue(200000);
        w.SpinEditDuty->setValue(36);
        w.WaveBtn->click();
        QCOMPARE(w.GenFrequency, 200000);
        QCOMPARE(int(w.GenDuty), 36);
        QVERIFY(w.SettingsDirty);
        QVERIFY(p.fake.writes.isEmpty());

        // Stopped: it sends at once, flag untouched.
        w.ToggleBox->setChecked(true);
        w.SettingsDirty = false;
        w.RadioButton10ms->setChecked(true);
        p.fake.pendingReads = {QByteArray("stale")};
        w.WaveBtn->click();
        QVERIFY(!w.SettingsDirty);
        const QByteArray cmd = settingsBytes('4', 200000, 36, 110, 'F');
        QCOMPARE(p.fake.allWritten(), QByteArray("%") + cmd + cmd);
        QVERIFY(p.fake.pendingReads.isEmpty()); // drained before the command
        w.Ready = false;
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
        PanelFixture p;
        TMain &w = *p.w;
        w.SpinEditFreq->setValue(25000);
        w.ToggleBox->setChecked(true); // stopped: 確定 sends at once
        QSpinBox *field = frequencyField ? w.SpinEditFreq : w.SpinEditDuty;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, typed);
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
        const QByteArray sent = settingsBytes('1', frequency, duty, 110, 'R');
        QCOMPARE(p.fake.allWritten(), QByteArray("%") + sent + sent);
    }

    // ---- Tick ----

    // A sweep's number is its frame's place on the line: the frame passed
    // over after the command and a frame cut short are gaps in the numbers.
    void sweepNumbersCountTheFramesOnTheLine()
    {
        PanelFixture p;
        QList<std::uint64_t> numbers;
        QObject::connect(&p.w->sweeps(), &sweeps::SweepFeed::captured, p.w.get(),
                         [&](const sweeps::Sweep &s) { numbers.append(s.number); });
        p.tickFrames({squareFrame(50, 0, 999), squareFrame(50, 5, 999)});
        QByteArray cut = squareFrame(50, 10, 999);
        cut[acquire::kPadOffset + 3] = 0x00;
        p.tick(cut + squareFrame(50, 15, 999));
        QCOMPARE(numbers, (QList<std::uint64_t>{2, 3, 5}));
        QCOMPARE(p.w->sweeps().count(), 5u);
    }

    void tickSendsThenDecodes()
    {
        PanelFixture p({.model = 2, .settingsSent = false});
        TMain &w = *p.w;
        w.ChartLineSeries1->Add(0, 1);
        p.fake.pendingReads = {QByteArray("old bytes")};
        w.SampleIndex = 100;
        w.Timer1Timer(w.Timer1);
        QCOMPARE(p.fake.allWritten(), settingsBytes('1', 1000, 50, 110, 'R'));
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
        w.SettingsDirty = true;
        p.fake.pendingReads = {QByteArray("x")};
        w.Timer1Timer(w.Timer1);
        QVERIFY(p.fake.writes.isEmpty());
        QCOMPARE(p.fake.pendingReads.size(), 1);
        QVERIFY(w.SettingsDirty);
    }

    void failingTickReportsOnceAndNeverStacks()
    {
        PanelFixture p({.settingsSent = false});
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
        QCOMPARE(p.fake.writes.size(), 3);
        w.Ready = false;
    }

    // While an error box is open, ticks keep coming from its event loop:
    // they neither read nor send, even with settings pending.
    void tickIdleWhileAnErrorBoxIsOpen()
    {
        PanelFixture p;
        TMain &w = *p.w;
        QVERIFY(!w.SettingsDirty); // the start's settings went out
        p.fake.open = false;
        bool tickedInBox = false;
        ErrorReport::setPresenter([&](const QString &m) {
            m_errors.append(m);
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

    // ---- Connection ----

    // The serial layer's reports in the status bar, and the Read button. On
    // a panel whose search left a silent port open: a close there is no
    // instrument going away, and is said as it is.
    void serialStatusAndRead()
    {
        PanelFixture p({.line = PanelStart::Line::SilentPort});
        TMain &w = *p.w;
        QCOMPARE(p.timeOuts.size(), 1);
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

        p.fake.pendingReads = {QByteArray("\xFF\x55\x0A", 3)};
        w.ReadBtn->click();
        w.ReadBtn->click();
        QCOMPARE(w.Memo->toPlainText(), QStringLiteral("FF 55 0A\n"));
        p.fake.open = false;
        // A real click whose handler fails: the error is reported from the
        // handler's own frame, once, and nothing escapes into the event loop
        // (the test's plain QApplication would end the process).
        QTest::mouseClick(w.ReadBtn, Qt::LeftButton);
        QCOMPARE(m_errors,
                 QStringList{QStringLiteral("ComPort error: can not read from a closed port.")});
        QCOMPARE(w.Memo->toPlainText(), QStringLiteral("FF 55 0A\n"));
    }

    // A Device Search pressed while a tick lets events run in the middle of
    // a sweep starts once that tick is over, never inside it.
    void searchPressedDuringADrawStartsAfterTheTick()
    {
        PanelFixture p;
        TMain &w = *p.w;
        const auto timeOuts = [&] { return p.timeOuts.size(); };
        std::array<std::uint8_t, 500> samples{};
        samples.fill(100);
        const auto frame = acquire::encodeFrame(samples, 1000, {1, 2, 3, 4, 5}, {0, 0});
        QByteArray bytes(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()));
        p.fake.pendingReads = {bytes + bytes};
        bool searchedInside = false;
        int presses = 0;
        p.clock.onEvents = [&] {
            if (presses++ == 0) {
                w.BtnDeviceSearch->click();
                searchedInside = w.searchRunning() || timeOuts() > 0;
            }
        };
        w.Timer1Timer(w.Timer1);
        p.clock.onEvents = {};
        QVERIFY(presses > 0);
        QVERIFY(!searchedInside);
        QCOMPARE(timeOuts(), 0);
        QCOMPARE(w.ChartLineSeries1->Count(), 500);
        // The instrument stays silent to that search: it runs out of tries.
        QTRY_COMPARE(timeOuts(), 1);
        w.Ready = false;
    }

    // The indicator at the right of the status bar says what the panel is
    // connected to, and the frames a second being drawn.
    void connectionIndicator()
    {
        // Before the search it says nothing (defaultsAtCreation); after it,
        // the model found.
        PanelFixture p({.settingsSent = false});
        TMain &w = *p.w;
        QCOMPARE(w.ConnectionIndicator->text(), QStringLiteral("model 3 · 0 sweeps/s"));
        for (int sweep = 0; sweep < 3; ++sweep) {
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

        QVERIFY(p.ports.unplug(QStringLiteral("scope")));
        w.FormCreate(&w);
        QCOMPARE(w.ConnectionIndicator->text(), QStringLiteral("no instrument"));
        w.Ready = false;
    }

    // At 100 μs/div the chart shows 2 of each 10 ms sweep: the strip under
    // it shows where (the last window untriggered, the trigger's window
    // held), a click there chooses the part every sweep then shows (a held
    // one with its marker where its trigger lies), a double click gives the
    // choice back, and the box measures the part or the whole record, as
    // the strip says. Sample i of the ramp reads i / 2, so a point tells
    // which sample it is.
    void wholeRecordAt100us()
    {
        PanelFixture p;
        TMain &w = *p.w;
        std::array<std::uint8_t, 500> ramp{};
        for (int i = 0; i < 500; ++i)
            ramp[std::size_t(i)] = std::uint8_t(i / 2);
        const auto frame = [&](std::uint16_t trigger) {
            const auto f = acquire::encodeFrame(ramp, trigger);
            return QByteArray(reinterpret_cast<const char *>(f.data()), qsizetype(f.size()));
        };
        const auto firstSample = [&] {
            return qRound(w.ChartLineSeries1->points().first().y() * 255 / 10) * 2;
        };
        w.show();
        QVERIFY(w.WholeRecord->isHidden());
        w.RadioButton100us->click();
        p.tick(QByteArray()); // the settings go out
        p.tickFrames({frame(600)});
        QVERIFY(w.WholeRecord->isVisible());
        QCOMPARE(w.ChartLineSeries1->Count(), 100);
        QCOMPARE(firstSample(), 400);
        QCOMPARE(w.WholeRecord->shownFirst(), 400);
        QCOMPARE(w.WholeRecord->shownCount(), 100);
        QCOMPARE(w.WholeRecord->text(), QStringLiteral("8000–10000 of 10000 μs · box: part shown"));

        // A click centres the part there; the next sweeps keep it.
        const QRectF area = w.WholeRecord->recordArea();
        QTest::mouseClick(w.WholeRecord, Qt::LeftButton, {},
                          QPointF(area.left() + area.width() * 200 / 500, area.center().y()).toPoint());
        const int chosen = w.WholeRecord->shownFirst();
        QVERIFY2(std::abs(chosen - 150) <= 1, qPrintable(QString::number(chosen)));
        QCOMPARE(firstSample(), chosen - chosen % 2);
        p.tickFrames({frame(600)});
        QCOMPARE(w.WholeRecord->shownFirst(), chosen);
        QCOMPARE(firstSample(), chosen - chosen % 2);

        // A triggered sweep is held on the chosen part, its marker where the
        // trigger lies on it.
        emit w.WholeRecord->partMoved(60);
        p.tickFrames({frame(123)});
        QVERIFY(w.ToggleBox->isChecked());
        QCOMPARE(firstSample(), 60);
        QCOMPARE(w.ChartLineSeries3->Count(), 1);
        QCOMPARE(w.ChartLineSeries3->points().first().x(), (123 - 60) * 20.0);
        // A double click: the decoder's part, the trigger's window.
        QTest::mouseDClick(w.WholeRecord, Qt::LeftButton, {}, area.center().toPoint());
        QCOMPARE(firstSample(), 100);
        QCOMPARE(w.ChartLineSeries3->points().first().x(), 23 * 20.0);
        QCOMPARE(w.WholeRecord->shownFirst(), 100);
        // A notch of the wheel: a fifth of the part on.
        QWheelEvent wheel(area.center(), w.WholeRecord->mapToGlobal(area.center()), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.WholeRecord, &wheel);
        QCOMPARE(firstSample(), 120);
        QCOMPARE(w.ChartLineSeries3->points().first().x(), 3 * 20.0);
        QTest::mouseDClick(w.WholeRecord, Qt::LeftButton, {}, area.center().toPoint());
        QCOMPARE(firstSample(), 100);

        // The box measures what the strip says: the part (samples 100 to
        // 199, the ramp up to 3.88 V) or the whole record (up to 9.76 V).
        QVERIFY(w.Chart->measurementText().contains(QStringLiteral("max 3.88 V")));
        w.MeasureWholeRecordAction->setChecked(true);
        QVERIFY2(w.Chart->measurementText().contains(QStringLiteral("max 9.76 V")),
                 qPrintable(w.Chart->measurementText()));
        QCOMPARE(w.Chart->measurementScope(), QStringLiteral("measured: whole record, 10000 μs"));
        QVERIFY(w.WholeRecord->text().endsWith(QStringLiteral("box: whole record")));

        // A time base that shows the whole sweep: no strip, the box measures
        // the trace.
        w.RadioButton1ms->click();
        QVERIFY(w.WholeRecord->isHidden());
        QVERIFY(w.Chart->measurementScope().isEmpty());
        w.Ready = false;
    }

private:
    QStringList m_errors;
};

int main(int argc, char **argv) { return runOnAWideScreen<TstPanelHandlers>(argc, argv); }

#include "tst_panelhandlers.moc"
