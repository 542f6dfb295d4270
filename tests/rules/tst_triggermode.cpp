// The trigger modes: what each makes of a sweep, what the state line says,
// and where a dragged trigger position lands.

#include "rules/TriggerMode.h"

#include <QObject>
#include <QTest>

#include <cmath>

// Table-driven checks of the trigger-mode rules, called as plain functions: the picture a sweep
// gets, the state text, and where a dragged position ends up. Each _data method fills a table, and
// Qt Test runs the method of the same name once per row, which fetches its columns by name. The
// enums are declared as metatypes so that they can travel in those columns. No row depends on
// another.
Q_DECLARE_METATYPE(TriggerMode)
Q_DECLARE_METATYPE(SweepPicture)

namespace {

// A sweep of the settings in force: none yet, triggered, untriggered.
enum class Last { None, Triggered, Untriggered };

// Turns the table's three-way value into the optional that triggerStateText takes. Untriggered
// gives an optional holding false, which is not the same as the empty one for None.
std::optional<bool> lastOf(Last last)
{
    if (last == Last::None)
        return std::nullopt;
    return last == Last::Triggered;
}

} // namespace

// Has to stand at global scope, because the macro specialises a Qt template; Last is still
// reachable here by its plain name.
Q_DECLARE_METATYPE(Last)

class TestTriggerMode : public QObject {
    Q_OBJECT

private slots:
    void picture_data();
    void picture();
    void stateLine_data();
    void stateLine();
    void position_data();
    void position();
};

// Normal draws only triggered sweeps and keeps the last; Auto draws every
// one; Single draws each as it comes (the decoders hold the triggered one).
void TestTriggerMode::picture_data()
{
    // Column names and types must match the QFETCH lines in picture(); a mismatch shows only when
    // the test runs, not when it compiles.
    QTest::addColumn<TriggerMode>("mode");
    QTest::addColumn<bool>("triggered");
    QTest::addColumn<SweepPicture>("picture");

    QTest::newRow("Single, untriggered") << TriggerMode::Single << false << SweepPicture::AsItComes;
    QTest::newRow("Single, triggered") << TriggerMode::Single << true << SweepPicture::AsItComes;
    QTest::newRow("Normal, untriggered: the last stays")
        << TriggerMode::Normal << false << SweepPicture::KeepLast;
    QTest::newRow("Normal, triggered") << TriggerMode::Normal << true << SweepPicture::Aligned;
    QTest::newRow("Auto, untriggered") << TriggerMode::Auto << false << SweepPicture::AsItComes;
    QTest::newRow("Auto, triggered") << TriggerMode::Auto << true << SweepPicture::Aligned;
}

void TestTriggerMode::picture()
{
    QFETCH(TriggerMode, mode);
    QFETCH(bool, triggered);
    QFETCH(SweepPicture, picture);
    QCOMPARE(pictureFor(mode, triggered), picture);
    // Holding depends on the mode alone, so it needs no column and is checked with both values of
    // triggered.
    QCOMPARE(holdsOnTrigger(mode), mode == TriggerMode::Single);
}

void TestTriggerMode::stateLine_data()
{
    QTest::addColumn<TriggerMode>("mode");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("held");
    QTest::addColumn<Last>("last");
    QTest::addColumn<bool>("levelOff");
    QTest::addColumn<QString>("text");

    const QString waiting = QStringLiteral("Waiting for trigger");
    const auto S = TriggerMode::Single;
    const auto N = TriggerMode::Normal;
    const auto A = TriggerMode::Auto;
    QTest::newRow("Single running") << S << true << false << Last::Untriggered << false << waiting;
    QTest::newRow("Single at the start values: level off")
        << S << true << false << Last::Untriggered << true
        << QStringLiteral("No trigger: level off");
    // Not running has two readings: with held set the text is "Triggered", without it "Stopped".
    QTest::newRow("Single held") << S << false << true << Last::Triggered << false
                                 << QStringLiteral("Triggered");
    QTest::newRow("Single stopped by the user")
        << S << false << false << Last::Untriggered << false << QStringLiteral("Stopped");
    QTest::newRow("Normal, no sweep yet") << N << true << false << Last::None << false << waiting;
    QTest::newRow("Normal, triggered") << N << true << false << Last::Triggered << false
                                       << QStringLiteral("Triggered");
    QTest::newRow("Normal, untriggered: waiting, the last on show")
        << N << true << false << Last::Untriggered << false << waiting;
    QTest::newRow("Normal, level off") << N << true << false << Last::Untriggered << true
                                       << QStringLiteral("No trigger: level off");
    // The last sweep was triggered, yet the text is "Stopped": once not running, it is held that
    // counts, not the last sweep.
    QTest::newRow("Normal stopped") << N << false << false << Last::Triggered << false
                                    << QStringLiteral("Stopped");
    QTest::newRow("Auto, untriggered") << A << true << false << Last::Untriggered << false
                                       << QStringLiteral("Auto");
    // Auto gives the same text with the level off as with it on, unlike Single and Normal.
    QTest::newRow("Auto, level off") << A << true << false << Last::Untriggered << true
                                     << QStringLiteral("Auto");
    QTest::newRow("Auto, triggered") << A << true << false << Last::Triggered << false
                                     << QStringLiteral("Triggered");
    // This row needs None kept apart from Untriggered: in Auto the first waits, while the second
    // reads "Auto".
    QTest::newRow("Auto, no sweep yet") << A << true << false << Last::None << false << waiting;
}

void TestTriggerMode::stateLine()
{
    QFETCH(TriggerMode, mode);
    QFETCH(bool, running);
    QFETCH(bool, held);
    QFETCH(Last, last);
    QFETCH(bool, levelOff);
    QFETCH(QString, text);
    // The braces fill the argument by position, and running, held and levelOff are all bool, so
    // swapping two would still compile.
    QCOMPARE(triggerStateText({mode, running, held, lastOf(last), levelOff}), text);
}

// A drag lands within the axis on a whole percent; the selector names the
// two fixed places and any other in percent.
void TestTriggerMode::position_data()
{
    QTest::addColumn<double>("dragged");
    QTest::addColumn<double>("pretrigger");
    QTest::addColumn<QString>("text");

    QTest::newRow("10 %") << 0.1 << 0.1 << QStringLiteral("10 %");
    QTest::newRow("centre") << 0.5 << 0.5 << QStringLiteral("centre");
    // 50.2 percent rounds to 50, so the position becomes 0.5 and gets the name of the centre.
    QTest::newRow("a hair off the centre") << 0.502 << 0.5 << QStringLiteral("centre");
    QTest::newRow("37.4 %") << 0.374 << 0.37 << QStringLiteral("37 %");
    QTest::newRow("left of the axis") << -0.2 << 0.0 << QStringLiteral("0 %");
    QTest::newRow("right of the axis") << 1.3 << 1.0 << QStringLiteral("100 %");
    // NaN compares false with every bound, so a plain clamp would let it through; the expected
    // result is the left end.
    QTest::newRow("not a number") << std::nan("") << 0.0 << QStringLiteral("0 %");
}

void TestTriggerMode::position()
{
    QFETCH(double, dragged);
    QFETCH(double, pretrigger);
    QFETCH(QString, text);
    const double landed = triggerPositionFrom(dragged);
    // QCOMPARE allows doubles a tiny relative difference, which suits 0.37 but leaves no slack in
    // the rows that expect 0.
    QCOMPARE(landed, pretrigger);
    // The text is made from the landed position, not the raw drag, so 0.374 must read "37 %".
    QCOMPARE(triggerPositionText(landed), text);
}

QTEST_APPLESS_MAIN(TestTriggerMode)
#include "tst_triggermode.moc"
