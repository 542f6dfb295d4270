// What the panel tells the chart beside the sweeps: the sample rate and the
// generator's frequency the sweep on show was captured with, or with none on
// show, those the next one brings. The measurement box reads them; the chart
// alone cannot know them. A sweep is never read under settings it was not
// captured with.

#include "tests/ui/PanelFixture.h"

#include "plot/ChartView.h"
#include "ui/common/ErrorReport.h"
#include "ui/panel/MainForm.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <utility>

namespace {

const QString kAboveHalfTheRate = QStringLiteral("(generator above fs/2)");

// A running panel after a search that found an instrument announcing the
// given model, with the settings of the start sent.
struct Panel : PanelFixture {
    explicit Panel(int model)
        : PanelFixture({.model = model})
    {
    }

    // A tick with nothing to read: it sends what is marked for sending.
    void tick() { w->Timer1Timer(w->Timer1); }
    using PanelFixture::tick;

    // The generator's frequency typed and applied with 確定 a tick after the
    // last command; while running, it goes out with the next tick.
    void applyFrequency(int hz)
    {
        later(w->Timer1->interval());
        w->SpinEditFreq->setValue(hz);
        w->WaveBtn->click();
        tick();
    }

    QString box() const { return w->Chart->measurementText(); }
    QString rateLine() const { return box().split(QLatin1Char('\n')).last(); }
};

QRadioButton *timeBaseButton(TMain &w, const QString &name)
{
    return w.findChild<QRadioButton *>(name);
}

} // namespace

class TestPanelSeams : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_errors.clear();
        ErrorReport::setPresenter([this](const QString &m) { m_errors.append(m); });
    }
    void cleanup()
    {
        ErrorReport::setPresenter({});
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n'))));
    }

    void sampleRateOfTheCheckedTimeBase_data();
    void sampleRateOfTheCheckedTimeBase();
    void generatorFrequencyOfTheLastSend_data();
    void generatorFrequencyOfTheLastSend();
    void generatorFlagFollowsEverySend();
    void noOldSweepUnderANewTimeBase_data();
    void noOldSweepUnderANewTimeBase();
    void heldSweepKeepsItsGenerator();

private:
    QStringList m_errors;
};

// A click on a time base gives the box that time base's sample rate: 500
// samples over the sweep's span, whose unit (μs or ms) the row says.
void TestPanelSeams::sampleRateOfTheCheckedTimeBase_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("rateLine");

    QTest::newRow("100 μs/div, model 3") << 3 << "RadioButton100us" << "fs 50.00 kHz";
    QTest::newRow("200 μs/div, model 3") << 3 << "RadioButton200us" << "fs 50.00 kHz";
    QTest::newRow("500 μs/div, model 3") << 3 << "RadioButton500us" << "fs 50.00 kHz";
    QTest::newRow("1 ms/div, model 3") << 3 << "RadioButton1ms" << "fs 25.00 kHz";
    QTest::newRow("2 ms/div, model 3") << 3 << "RadioButton2ms" << "fs 12.50 kHz";
    QTest::newRow("5 ms/div, model 3") << 3 << "RadioButton5ms" << "fs 5.000 kHz";
    QTest::newRow("10 ms/div, model 3") << 3 << "RadioButton10ms" << "fs 2.500 kHz";
    QTest::newRow("100 μs/div, model 1: half the rate") << 1 << "RadioButton100us"
                                                         << "fs 25.00 kHz";
}

void TestPanelSeams::sampleRateOfTheCheckedTimeBase()
{
    QFETCH(int, model);
    QFETCH(QString, button);
    QFETCH(QString, rateLine);

    Panel p(model);
    // From another time base, so that the click changes the rate.
    QRadioButton *other = timeBaseButton(
        *p.w, button == QLatin1String("RadioButton10ms") ? QStringLiteral("RadioButton100us")
                                                         : QStringLiteral("RadioButton10ms"));
    QVERIFY(other);
    other->click();
    QRadioButton *chosen = timeBaseButton(*p.w, button);
    QVERIFY(chosen);
    chosen->click();
    QCOMPARE(p.rateLine(), rateLine);
}

// The box flags a frequency that cannot be measured when the generator, as
// last sent, runs above half the sample rate; sent while running (with the
// tick) or while stopped (at once by 確定).
void TestPanelSeams::generatorFrequencyOfTheLastSend_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<int>("generatorHz");
    QTest::addColumn<bool>("flagged");

    QTest::newRow("45 kHz at 100 μs/div") << "RadioButton100us" << false << 45000 << true;
    QTest::newRow("45 kHz at 100 μs/div, stopped") << "RadioButton100us" << true << 45000 << true;
    QTest::newRow("26 kHz at 100 μs/div") << "RadioButton100us" << false << 26000 << true;
    QTest::newRow("24 kHz at 100 μs/div") << "RadioButton100us" << false << 24000 << false;
    QTest::newRow("13 kHz at 1 ms/div") << "RadioButton1ms" << false << 13000 << true;
    QTest::newRow("12 kHz at 1 ms/div") << "RadioButton1ms" << false << 12000 << false;
}

void TestPanelSeams::generatorFrequencyOfTheLastSend()
{
    QFETCH(QString, button);
    QFETCH(bool, stopped);
    QFETCH(int, generatorHz);
    QFETCH(bool, flagged);

    Panel p(3);
    QRadioButton *timeBase = timeBaseButton(*p.w, button);
    QVERIFY(timeBase);
    timeBase->click();
    p.tick();
    if (stopped) {
        p.w->ToggleBox->click();
        QVERIFY(p.w->ToggleBox->isChecked());
    }
    const qsizetype writesBefore = p.fake.writes.size();
    p.applyFrequency(generatorHz);
    QVERIFY2(p.fake.writes.size() > writesBefore, "the frequency went out");
    QVERIFY2(p.box().contains(kAboveHalfTheRate) == flagged, qPrintable(p.box()));
}

// The flag goes with the generator: set by a fast one, gone again with a
// slow one, and back when a faster time base halves the room.
void TestPanelSeams::generatorFlagFollowsEverySend()
{
    Panel p(3);
    p.w->RadioButton1ms->click();
    p.tick();
    p.applyFrequency(20000);
    QVERIFY2(p.box().contains(kAboveHalfTheRate), qPrintable(p.box()));
    p.applyFrequency(5000);
    QVERIFY2(!p.box().contains(kAboveHalfTheRate), qPrintable(p.box()));
    p.applyFrequency(20000);
    QVERIFY2(p.box().contains(kAboveHalfTheRate), qPrintable(p.box()));
    p.w->RadioButton100us->click();
    p.tick();
    QVERIFY2(!p.box().contains(kAboveHalfTheRate), qPrintable(p.box()));
}

// A time base chosen while running: until its command has gone out and its
// sweeps come, the chart shows no sweep of the settings in force, whether
// the click comes between two sweeps or while one is being drawn (the
// decoder lets events run). A 5 kHz alias of the 20 kHz generator at 1 ms/div
// once read "f 5.000 kHz ... fs 50.00 kHz", unflagged, under 100 μs/div.
void TestPanelSeams::noOldSweepUnderANewTimeBase_data()
{
    QTest::addColumn<bool>("whileDrawn");
    QTest::newRow("between two sweeps") << false;
    QTest::newRow("while a sweep is drawn") << true;
}

void TestPanelSeams::noOldSweepUnderANewTimeBase()
{
    QFETCH(bool, whileDrawn);

    Panel p(3);
    p.applyFrequency(20000);
    // Five samples a period at 40 μs: 20 kHz folded to 5 kHz at 1 ms/div.
    p.tickFrames({squareFrame(5, 0, 999)});
    QCOMPARE(p.w->ChartLineSeries1->Count(), 500);
    QVERIFY2(p.box().contains(kAboveHalfTheRate), qPrintable(p.box()));

    const std::uint64_t published = p.w->sweeps().count();
    if (whileDrawn) {
        bool clicked = false;
        p.clock.onEvents = [&] {
            if (!std::exchange(clicked, true))
                p.w->RadioButton100us->click();
        };
        p.tick(squareFrame(5, 1, 999));
        p.clock.onEvents = nullptr;
        QVERIFY(clicked);
        QCOMPARE(p.w->sweeps().count(), published + 1);
    } else {
        p.w->RadioButton100us->click();
    }
    QCOMPARE(p.w->Chart->timeAxisMax(), 2000.0);
    QCOMPARE(p.w->ChartLineSeries1->Count(), 0);
    QVERIFY2(p.box().startsWith(QStringLiteral("f —")), qPrintable(p.box()));
    QCOMPARE(p.rateLine(), QStringLiteral("fs 50.00 kHz"));
    // What the box shows at its next drawing, too: its pace holds back no
    // numbers of the sweep gone, nor its rate.
    p.w->Chart->grab();
    QCOMPARE(p.w->Chart->shownMeasurementText(), p.box());

    // The command goes; the sweeps of the new time base are drawn.
    p.later(p.w->Timer1->interval());
    p.tick();
    p.tickFrames({squareFrame(50, 0, 999)});
    QVERIFY(p.w->ChartLineSeries1->Count() > 0);
    QCOMPARE(p.rateLine(), QStringLiteral("fs 50.00 kHz"));
}

// A generator sent while a sweep is held leaves the held sweep's numbers
// as they were: the box judges it by the generator it was captured with.
// The indicator says "stopped" while it is held.
void TestPanelSeams::heldSweepKeepsItsGenerator()
{
    Panel p(3);
    p.w->RadioButton1ms->click();
    p.tick();
    // 25 samples a period at 40 μs: 1 kHz, held at its rising edge.
    p.tickFrames({squareFrame(25, 0, std::uint16_t(risingEdge(25, 0, 30)))});
    QVERIFY(p.w->ToggleBox->isChecked());
    // No rate decays on the indicator: it says at once that nothing comes.
    QCOMPARE(p.w->ConnectionIndicator->text(), QStringLiteral("model 3 · stopped"));
    const QString held = p.box();
    QVERIFY2(held.startsWith(QStringLiteral("f 1.000 kHz")), qPrintable(held));

    const qsizetype writesBefore = p.fake.writes.size();
    p.applyFrequency(20000);
    QVERIFY2(p.fake.writes.size() > writesBefore, "the frequency went out");
    QCOMPARE(p.box(), held);

    p.w->ToggleBox->click();
    QCOMPARE(p.w->ConnectionIndicator->text(), QStringLiteral("model 3 · 0 sweeps/s"));
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The panel talks to the fake port only; an empty port directory of the
    // test's own keeps any port list away from the machine's serial ports.
    QTemporaryDir ports;
    qputenv("SCOPELET_PORT_DIR", QFile::encodeName(ports.path()));
    QApplication app(argc, argv);
    TestPanelSeams test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_panelseams.moc"
