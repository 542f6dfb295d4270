// The trigger modes hold the picture still (Normal keeps the last triggered
// sweep, Auto draws every one), the trigger's controls (mode, position,
// typed and dragged level) agree with the slider and the chart menu, and a
// held sweep keeps its own time scale: on a real TMain against a fake port
// and clock.

#include "tests/ui/PanelFixture.h"

#include "plot/ChartView.h"
#include "ui/common/ErrorReport.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QRadioButton>
#include <QTest>

namespace {

// Whether the trace rises through mid level at x: the point there is high
// and the one before it low.
bool risesAt(const QList<QPointF> &points, double x)
{
    for (qsizetype i = 1; i < points.size(); ++i) {
        if (qFuzzyCompare(points[i].x(), x))
            return points[i - 1].y() < 2.5 && points[i].y() > 2.5;
    }
    return false;
}

} // namespace

class TstNormalTrigger : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        ErrorReport::setPresenter([](const QString &m) { QFAIL(qPrintable(m)); });
    }
    void cleanup() { ErrorReport::setPresenter({}); }

    // Sweeps triggered at different samples all put their edge at the same
    // place: the chosen fraction of the time axis, where the one marker is.
    void triggeredSweepsStandStill_data()
    {
        QTest::addColumn<bool>("centre");
        QTest::newRow("trigger at 10 %") << false;
        QTest::newRow("trigger at the centre") << true;
    }

    void triggeredSweepsStandStill()
    {
        QFETCH(bool, centre);
        PanelFixture p;
        TMain &w = *p.w;
        w.KeepRunningAction->setChecked(true);
        if (centre)
            w.setTriggerPosition(0.5);
        const double place = (centre ? 0.5 : 0.1) * w.Chart->timeAxisMax();
        for (const int phase : {3, 17, 31, 44}) {
            const int trigger = risingEdge(50, phase, 60);
            p.tickFrames({squareFrame(50, phase, std::uint16_t(trigger))});
            QCOMPARE(w.ChartLineSeries3->Count(), 1);
            QCOMPARE(w.ChartLineSeries3->points().first().x(), place);
            QVERIFY(risesAt(w.ChartLineSeries1->points(), place));
            QVERIFY(w.Timer1->isActive());
        }
        QCOMPARE(w.Chart->note(), QStringLiteral("Triggered"));
        QCOMPARE(w.sweeps().alignment(), std::optional<double>(centre ? 0.5 : 0.1));
    }

    // Untriggered sweeps after a triggered one: Normal keeps the triggered
    // one on show and waits, Auto draws each as it comes and says so. A
    // trigger again is aligned again in both.
    void untriggeredSweeps_data()
    {
        QTest::addColumn<bool>("autoMode");
        QTest::newRow("Normal") << false;
        QTest::newRow("Auto") << true;
    }

    void untriggeredSweeps()
    {
        QFETCH(bool, autoMode);
        PanelFixture p;
        TMain &w = *p.w;
        const int mode = static_cast<int>(autoMode ? TriggerMode::Auto : TriggerMode::Normal);
        w.TriggerModeBox->setCurrentIndex(w.TriggerModeBox->findData(mode));
        emit w.TriggerModeBox->activated(w.TriggerModeBox->currentIndex());
        QVERIFY(w.KeepRunningAction->isChecked());
        QCOMPARE(w.LabelTriggerState->text(), QStringLiteral("No trigger: level off"));
        p.tickFrames({squareFrame(50, 7, std::uint16_t(risingEdge(50, 7, 60)))});
        const QList<QPointF> aligned = w.ChartLineSeries1->points();
        QCOMPARE(w.LabelTriggerState->text(), QStringLiteral("Triggered"));
        // Many sweeps without a trigger, longer than any timeout would be.
        for (int i = 0; i < 40; ++i)
            p.tickFrames({squareFrame(50, 20, 600)});
        if (autoMode) {
            QCOMPARE(w.ChartLineSeries1->Count(), 500);
            QCOMPARE(w.ChartLineSeries3->Count(), 0);
            QVERIFY(w.Chart->note().startsWith(QStringLiteral("Auto")));
            QCOMPARE(w.LabelTriggerState->text(), QStringLiteral("Auto"));
            // Normal then: the untriggered sweep on show goes.
            w.setTriggerMode(TriggerMode::Normal);
            QCOMPARE(w.ChartLineSeries1->Count(), 0);
            QCOMPARE(w.LabelTriggerState->text(), QStringLiteral("No trigger: level off"));
            w.setTriggerMode(TriggerMode::Auto);
        } else {
            QCOMPARE(w.ChartLineSeries1->points(), aligned);
            QCOMPARE(w.ChartLineSeries3->Count(), 1);
            QCOMPARE(w.LabelTriggerState->text(), QStringLiteral("No trigger: level off"));
        }
        QVERIFY(w.Timer1->isActive());
        p.tickFrames({squareFrame(50, 9, std::uint16_t(risingEdge(50, 9, 60)))});
        QCOMPARE(w.ChartLineSeries3->Count(), 1);
        QCOMPARE(w.Chart->note(), QStringLiteral("Triggered"));
        QCOMPARE(w.LabelTriggerState->text(), QStringLiteral("Triggered"));
        // The marker dragged along the time axis takes the trigger position
        // there, on a whole percent: the sweep on show moves at once, and
        // the selector names the place.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRectF plot = w.Chart->plotArea();
        const QPointF marker = w.ChartLineSeries3->points().first();
        const auto pixel = [&](double fraction) {
            return QPoint(qRound(plot.left() + fraction * plot.width()),
                          qRound(plot.bottom() - marker.y() / 10 * plot.height()));
        };
        QTest::mousePress(w.Chart, Qt::LeftButton, {}, pixel(0.1));
        QMouseEvent move(QEvent::MouseMove, pixel(0.372), w.Chart->mapToGlobal(pixel(0.372)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.Chart, &move);
        QTest::mouseRelease(w.Chart, Qt::LeftButton, {}, pixel(0.372));
        QCOMPARE(w.triggerPosition(), 0.37);
        QCOMPARE(w.ChartLineSeries3->points().first().x(), 0.37 * w.Chart->timeAxisMax());
        QVERIFY(risesAt(w.ChartLineSeries1->points(), 0.37 * w.Chart->timeAxisMax()));
        QCOMPARE(w.TriggerPositionBox->currentText(), QStringLiteral("37 %"));
        QCOMPARE(w.sweeps().alignment(), std::optional<double>(0.37));
    }

    // The chart menu's "Keep running on trigger" and the selector say the
    // same mode, the position selector in use in Normal and Auto only;
    // Single holds the first triggered sweep and says so.
    void menuAndSelectorInStep()
    {
        PanelFixture p;
        TMain &w = *p.w;
        QCOMPARE(w.TriggerModeBox->currentText(), QStringLiteral("Single"));
        // The trigger position is Normal's and Auto's.
        QVERIFY(!w.TriggerPositionBox->isEnabled());
        w.KeepRunningAction->setChecked(true);
        QCOMPARE(w.TriggerModeBox->currentText(), QStringLiteral("Normal"));
        QVERIFY(w.TriggerPositionBox->isEnabled());
        w.setTriggerMode(TriggerMode::Auto);
        QVERIFY(w.KeepRunningAction->isChecked());
        w.KeepRunningAction->setChecked(false);
        QCOMPARE(w.triggerMode(), TriggerMode::Single);
        QCOMPARE(w.TriggerModeBox->currentText(), QStringLiteral("Single"));

        w.TrackBar->setValue(25);
        w.TrackBarMouseUp(w.TrackBar);
        QCOMPARE(w.LabelTriggerState->text(), QStringLiteral("Waiting for trigger"));
        p.tick(QByteArray()); // the level goes out
        p.tickFrames({squareFrame(50, 7, std::uint16_t(risingEdge(50, 7, 60)))});
        QVERIFY(w.ToggleBox->isChecked());
        QCOMPARE(w.LabelTriggerState->text(), QStringLiteral("Triggered"));
        w.ToggleBox->click();
        QCOMPARE(w.LabelTriggerState->text(), QStringLiteral("Waiting for trigger"));
        w.ToggleBox->click();
        QCOMPARE(w.LabelTriggerState->text(), QStringLiteral("Stopped"));
    }

    // A drag of the slider shows the level it would take as it goes, not
    // yet in force; the release takes it. A typed level takes the slider's
    // position, level and line, in both ranges, up to the slider's top.
    void levelReadAndTyped_data()
    {
        QTest::addColumn<bool>("range5V");
        QTest::addColumn<double>("typed");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("shown");

        QTest::newRow("10 V, 3.5 V") << false << 3.5 << 35 << 35 << QStringLiteral("3.5 V");
        QTest::newRow("10 V, 3.47 V to the step") << false << 3.47 << 35 << 35
                                                  << QStringLiteral("3.5 V");
        QTest::newRow("10 V, 11 V: off") << false << 11.0 << 110 << 110 << QStringLiteral("off");
        QTest::newRow("5 V, 1.7 V") << true << 1.7 << 34 << 17 << QStringLiteral("1.7 V");
        QTest::newRow("5 V, 8 V: the slider's top") << true << 8.0 << 110 << 55
                                                    << QStringLiteral("5.5 V (above)");
    }

    void levelReadAndTyped()
    {
        QFETCH(bool, range5V);
        QFETCH(double, typed);
        QFETCH(int, position);
        QFETCH(int, level);
        QFETCH(QString, shown);
        PanelFixture p;
        TMain &w = *p.w;
        if (range5V)
            w.RadioButton5V->click();
        const int before = w.TriggerLevel;

        w.TrackBar->setValue(0);
        w.TrackBar->setSliderDown(true);
        w.TrackBar->setSliderPosition(position);
        QCOMPARE(w.LabelLevel->text(), QStringLiteral("→ ") + shown);
        QCOMPARE(w.LevelField->value(), level / 10.0);
        QCOMPARE(w.TriggerLevel, before);
        w.TrackBar->setSliderDown(false);
        w.TrackBar->setValue(110);
        w.TrackBarMouseUp(w.TrackBar);

        w.SettingsDirty = false;
        w.LevelField->setValue(typed);
        QCOMPARE(w.TrackBar->value(), position);
        QCOMPARE(w.TriggerLevel, level);
        QCOMPARE(w.LabelLevel->text(), shown);
        QCOMPARE(w.LevelField->value(), level / 10.0);
        // Within the range the settings go out, as after a release.
        QCOMPARE(w.SettingsDirty, level <= (range5V ? 50 : 100));
    }

    // Unticking the mode while triggered sweeps run: the sweep then held
    // has its own marker and no other.
    void oneMarkerAfterUnticking()
    {
        PanelFixture p;
        TMain &w = *p.w;
        w.KeepRunningAction->setChecked(true);
        for (const int phase : {5, 12})
            p.tickFrames({squareFrame(50, phase, std::uint16_t(risingEdge(50, phase, 60)))});
        QCOMPARE(w.ChartLineSeries3->Count(), 1);
        w.KeepRunningAction->setChecked(false);
        QCOMPARE(w.sweeps().alignment(), std::nullopt);
        const int trigger = risingEdge(50, 21, 60);
        p.tickFrames({squareFrame(50, 21, std::uint16_t(trigger))});
        QVERIFY(w.ToggleBox->isChecked());
        QCOMPARE(w.ChartLineSeries1->Count(), 500);
        QCOMPARE(w.ChartLineSeries3->Count(), 1);
        QCOMPARE(w.ChartLineSeries3->points().first().x(), trigger * w.TimeScale / 500.0);
        QVERIFY(w.Chart->note().isEmpty());
    }

    // A sweep held at 1 ms/div stays on its own time scale when a faster
    // time base is chosen, and the box reads its own numbers.
    void heldSweepKeepsItsTimeScale()
    {
        PanelFixture p;
        TMain &w = *p.w;
        // 20 samples a period at 40 μs: 1.25 kHz.
        const int trigger = risingEdge(20, 3, 30);
        p.tickFrames({squareFrame(20, 3, std::uint16_t(trigger))});
        QVERIFY(w.ToggleBox->isChecked());
        const double lastMs = w.ChartLineSeries1->points().last().x();
        const double markerMs = w.ChartLineSeries3->points().first().x();
        QVERIFY(w.Chart->measurementText().contains(QStringLiteral("f 1.250 kHz")));

        w.RadioButton100us->click();
        QCOMPARE(w.Chart->timeAxisMax(), 2000.0);
        QCOMPARE(w.ChartLineSeries1->points().last().x(), lastMs * 1000);
        QCOMPARE(w.ChartLineSeries3->points().first().x(), markerMs * 1000);
        const QString box = w.Chart->measurementText();
        QVERIFY2(box.contains(QStringLiteral("f 1.250 kHz")), qPrintable(box));
        QVERIFY2(box.contains(QStringLiteral("fs 25.00 kHz")), qPrintable(box));
        QVERIFY(w.Chart->note().contains(QStringLiteral("captured at 1 ms/div")));

        // Back on its own time base: nothing to say.
        w.RadioButton1ms->click();
        QCOMPARE(w.ChartLineSeries1->points().last().x(), lastMs);
        QVERIFY(w.Chart->note().isEmpty());

        // Running again: the next sweeps bring the time base's sampling.
        w.RadioButton100us->click();
        w.ToggleBox->click();
        QVERIFY(w.Chart->note().isEmpty());
        p.tick(QByteArray()); // the settings go out
        p.tickFrames({squareFrame(20, 3, 600)});
        QVERIFY(w.Chart->measurementText().contains(QStringLiteral("fs 50.00 kHz")));
    }
};

QTEST_MAIN(TstNormalTrigger)
#include "tst_normaltrigger.moc"
