// Range changes and the track bar, the level from a track-bar position, the
// trigger line, and a range that is not set yet.

#include "rules/LevelText.h"
#include "rules/VoltageRange.h"

#include <QObject>
#include <QTest>

#include <cmath>
#include <optional>

namespace {

// No line is written as a negative height in the tables.
constexpr double kNoLine = -1.0;

// Flattens the optional so that one double column can expect either a height or no line. The
// marker has to be negative because 0.0 is a real line, the one on the time axis.
double lineOrNone(const std::optional<double> &line) { return line ? *line : kNoLine; }

} // namespace

// Qt Test runs each test slot once per row of the slot with the same name plus `_data`, so the two
// names must stay paired. Two slots share their names with the free functions they test, which
// matters at the calls.
class TestVoltageRange : public QObject {
    Q_OBJECT

private slots:
    void chooseRange_data();
    void chooseRange();
    void releaseTrackBar_data();
    void releaseTrackBar();
    void triggerLine_data();
    void triggerLine();
    void unsetRange_data();
    void unsetRange();
    void levelText_data();
    void levelText();
    void positionForVolts_data();
    void positionForVolts();
};

// What the panel shows beside the slider: volts within the range, the 5 V
// range's levels above its top that still trigger, and off above 10 V.
void TestVoltageRange::levelText_data()
{
    // QFETCH looks columns up by name and exact type, and the `<<` values fill them in this order.
    // Levels are tenths of a volt in both ranges.
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("range");
    QTest::addColumn<QString>("text");

    QTest::newRow("10 V, 3.5 V") << 35 << 10 << QStringLiteral("3.5 V");
    QTest::newRow("10 V, 0") << 0 << 10 << QStringLiteral("0.0 V");
    QTest::newRow("10 V, top") << 100 << 10 << QStringLiteral("10.0 V");
    QTest::newRow("10 V, 101: off") << 101 << 10 << QStringLiteral("off");
    QTest::newRow("10 V, start's 110: off") << 110 << 10 << QStringLiteral("off");
    QTest::newRow("5 V, top") << 50 << 5 << QStringLiteral("5.0 V");
    // The same tenths give different words by range: 51 is 5.1 V, past the top of the 5 V range
    // but well under the cutoff, which lies just above 100.
    QTest::newRow("5 V, 51: above, still triggers") << 51 << 5 << QStringLiteral("5.1 V (above)");
    QTest::newRow("5 V, slider at top") << 55 << 5 << QStringLiteral("5.5 V (above)");
    QTest::newRow("5 V, 110 after a search: off") << 110 << 5 << QStringLiteral("off");
    // With no range set the dash wins, although level 110 would read "off" in either range.
    QTest::newRow("range not set") << 110 << 0 << QStringLiteral("—");
}

void TestVoltageRange::levelText()
{
    QFETCH(int, level);
    QFETCH(int, range);
    QFETCH(QString, text);
    // The `::` is required: inside the class the plain name finds the slot, which takes no
    // arguments.
    QCOMPARE(::levelText(level, range), text);
}

// Where a drag of the level line leaves the slider (the nearest tenth of a
// volt, within the range, at the range's scaling), and where a level typed
// into the field does (the same, up to the slider's top above the range).
void TestVoltageRange::positionForVolts_data()
{
    QTest::addColumn<double>("volts");
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("typed");

    QTest::newRow("10 V, 3.5 V") << 3.5 << 10 << 35 << 35;
    QTest::newRow("10 V, 3.46 V rounds up") << 3.46 << 10 << 35 << 35;
    QTest::newRow("10 V, 3.44 V rounds down") << 3.44 << 10 << 34 << 34;
    // First row where the two results part: a drag stops at the range's top, 100, while a typed
    // level goes on to 107.
    QTest::newRow("10 V, above the axis") << 10.7 << 10 << 100 << 107;
    QTest::newRow("10 V, the slider's top: off") << 11.0 << 10 << 100 << 110;
    QTest::newRow("10 V, beyond the slider") << 25.0 << 10 << 100 << 110;
    QTest::newRow("10 V, below the axis") << -0.4 << 10 << 0 << 0;
    // In the 5 V range two positions make a tenth of a volt, so 1.7 V is 17 tenths and lands on
    // 34.
    QTest::newRow("5 V, 1.7 V") << 1.7 << 5 << 34 << 34;
    QTest::newRow("5 V, top") << 5.0 << 5 << 100 << 100;
    QTest::newRow("5 V, above the axis") << 5.4 << 5 << 100 << 108;
    // 6.0 V would be position 120; typing is limited to the slider's end at 110, dragging to 100.
    QTest::newRow("5 V, beyond the slider") << 6.0 << 5 << 100 << 110;
    // NaN fails every ordered comparison and has no integer value, so limits alone would not catch
    // it; both functions must still give 0.
    QTest::newRow("not a number") << std::nan("") << 10 << 0 << 0;
}

void TestVoltageRange::positionForVolts()
{
    QFETCH(double, volts);
    QFETCH(int, range);
    QFETCH(int, position);
    QFETCH(int, typed);
    QCOMPARE(::positionForVolts(volts, range), position);
    QCOMPARE(positionForTypedVolts(volts, range), typed);
}

void TestVoltageRange::chooseRange_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("newRange");
    QTest::addColumn<int>("expectedPosition");
    QTest::addColumn<int>("expectedLevel");
    QTest::addColumn<double>("expectedLine");

    // Going to 5 V doubles the position, 30 to 60, and halving that on reading keeps the level at
    // 30, so the line stays at 3.0 V.
    QTest::newRow("10 V at 30, then 5 V") << 30 << 5 << 60 << 30 << 3.0;
    // Here the limit changes the level itself: 160 is cut to 110, which reads as 55 instead of 80,
    // and 55 is above the 5 V axis.
    QTest::newRow("10 V at 80, then 5 V: doubled 160 is limited")
        << 80 << 5 << 110 << 55 << kNoLine;
    QTest::newRow("10 V at 55, then 5 V") << 55 << 5 << 110 << 55 << kNoLine;
    // Integer halving drops the odd step: 61 becomes 30.
    QTest::newRow("5 V at 61, then 10 V") << 61 << 10 << 30 << 30 << 3.0;
    // Positions above 100 are not halved, so 105, which meant level 52 at 5 V, becomes level 105.
    // The next row pins the boundary: 100 itself is halved.
    QTest::newRow("5 V at 105, then 10 V: kept above 100") << 105 << 10 << 105 << 105 << kNoLine;
    QTest::newRow("5 V at 100, then 10 V") << 100 << 10 << 50 << 50 << 5.0;
    QTest::newRow("start (110), then 5 V") << 110 << 5 << 110 << 55 << kNoLine;
    QTest::newRow("back from start's 5 V, then 10 V") << 110 << 10 << 110 << 110 << kNoLine;
    QTest::newRow("5 V at 0") << 0 << 5 << 0 << 0 << 0.0;
    QTest::newRow("5 V below the track bar is limited to 0") << -3 << 5 << 0 << 0 << 0.0;
}

void TestVoltageRange::chooseRange()
{
    QFETCH(int, position);
    QFETCH(int, newRange);
    QFETCH(int, expectedPosition);
    QFETCH(int, expectedLevel);
    QFETCH(double, expectedLine);

    // What a range button does: move the track bar, take the level from it,
    // redraw the trigger line.
    const int moved = newRange == 5 ? positionFor5V(position) : positionFor10V(position);
    // The level must come from the moved position with the new range. Taken from the old position
    // 30 at 5 V it would be 15, not 30.
    const int level = levelFromPosition(moved, newRange);

    QCOMPARE(moved, expectedPosition);
    QCOMPARE(level, expectedLevel);
    // QCOMPARE allows doubles a tiny relative error, but an expected 0.0 is matched only by zero.
    QCOMPARE(lineOrNone(triggerLineVolts(level, newRange)), expectedLine);
}

void TestVoltageRange::releaseTrackBar_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("voltRange");
    QTest::addColumn<int>("expectedLevel");

    for (const int range : {10, 5}) {
        const bool is5 = range == 5;
        QTest::addRow("%d V at 35", range) << 35 << range << (is5 ? 17 : 35);
        QTest::addRow("%d V at 100", range) << 100 << range << (is5 ? 50 : 100);
        // At 5 V, positions 100 and 101 both give level 50, so 102 is the first position above the
        // axis.
        QTest::addRow("%d V at 101", range) << 101 << range << (is5 ? 50 : 101);
        QTest::addRow("%d V at 102", range) << 102 << range << (is5 ? 51 : 102);
        QTest::addRow("%d V at 0", range) << 0 << range << 0;
    }
}

void TestVoltageRange::releaseTrackBar()
{
    QFETCH(int, position);
    QFETCH(int, voltRange);
    QFETCH(int, expectedLevel);

    QCOMPARE(levelFromPosition(position, voltRange), expectedLevel);
}

void TestVoltageRange::triggerLine_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("voltRange");
    QTest::addColumn<double>("expectedLine");

    // The top edge belongs to the axis: level 100 still has a line and 101 has none, with 50 and
    // 51 the same pair at 5 V.
    QTest::newRow("10 V, level 100 on the top edge") << 100 << 10 << 10.0;
    QTest::newRow("10 V, level 101 no line") << 101 << 10 << kNoLine;
    QTest::newRow("5 V, level 50 on the top edge") << 50 << 5 << 5.0;
    QTest::newRow("5 V, level 51 no line") << 51 << 5 << kNoLine;
    QTest::newRow("10 V, level 0 on the time axis") << 0 << 10 << 0.0;
    QTest::newRow("5 V, level 0 on the time axis") << 0 << 5 << 0.0;
    QTest::newRow("10 V, level 35 in tenths") << 35 << 10 << 3.5;
}

void TestVoltageRange::triggerLine()
{
    QFETCH(int, level);
    QFETCH(int, voltRange);
    QFETCH(double, expectedLine);

    QCOMPARE(lineOrNone(triggerLineVolts(level, voltRange)), expectedLine);
}

void TestVoltageRange::unsetRange_data()
{
    QTest::addColumn<int>("voltRange");
    QTest::newRow("unset (0)") << 0;
    QTest::newRow("1") << 1;
    // Only the exact value 5 selects the 5 V scaling; its negative must not.
    QTest::newRow("negative") << -5;
    QTest::newRow("20") << 20;
}

void TestVoltageRange::unsetRange()
{
    QFETCH(int, voltRange);

    // Anything but 5 behaves as 10 V, and nothing divides by zero.
    QCOMPARE(rangeDivisor(voltRange), 1);
    // Together with the divisor of 1, this makes the remaining checks the 10 V ones: position 35
    // stays level 35, and the last line is at level 100.
    QCOMPARE(fullScaleLevel(voltRange), 100);
    QCOMPARE(levelFromPosition(35, voltRange), 35);
    QCOMPARE(lineOrNone(triggerLineVolts(100, voltRange)), 10.0);
    QCOMPARE(lineOrNone(triggerLineVolts(101, voltRange)), kNoLine);
}

// Generates a main() without an application object, which is enough while the tests only call
// plain functions; widgets or an event loop would need another macro.
QTEST_APPLESS_MAIN(TestVoltageRange)
#include "tst_voltagerange.moc"
