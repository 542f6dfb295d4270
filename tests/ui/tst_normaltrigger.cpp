// Normal trigger mode holds the picture still, and a held sweep keeps its
// own time scale: on a real TMain against a fake port and clock.

#include "tests/ui/PanelFixture.h"

#include "plot/ChartView.h"
#include "ui/common/ErrorReport.h"

#include <QAction>
#include <QPushButton>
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

    // Untriggered sweeps leave the last triggered one on show until a
    // second of them has passed; then they are drawn as they come ("Auto").
    void untriggeredSweepsFallBackToAuto()
    {
        PanelFixture p;
        TMain &w = *p.w;
        w.KeepRunningAction->setChecked(true);
        p.tickFrames({squareFrame(50, 7, std::uint16_t(risingEdge(50, 7, 60)))});
        const QList<QPointF> aligned = w.ChartLineSeries1->points();
        // At 1 ms/div a sweep takes 20 ms to capture and 23 ms to send.
        for (int i = 0; i < 20; ++i)
            p.tickFrames({squareFrame(50, 20, 600)});
        QCOMPARE(w.ChartLineSeries1->points(), aligned);
        QCOMPARE(w.ChartLineSeries3->Count(), 1);
        for (int i = 0; i < 5; ++i)
            p.tickFrames({squareFrame(50, 20, 600)});
        QVERIFY(w.Chart->note().startsWith(QStringLiteral("Auto")));
        QCOMPARE(w.ChartLineSeries1->Count(), 500);
        QCOMPARE(w.ChartLineSeries3->Count(), 0);
        // A trigger again: aligned again.
        p.tickFrames({squareFrame(50, 9, std::uint16_t(risingEdge(50, 9, 60)))});
        QCOMPARE(w.ChartLineSeries3->Count(), 1);
        QCOMPARE(w.Chart->note(), QStringLiteral("Triggered"));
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
