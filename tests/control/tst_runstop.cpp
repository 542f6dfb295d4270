// The acquisition mode a start sets from the trigger level and the range.

#include "control/RunStop.h"

#include <QObject>
#include <QTest>

class TestRunStop : public QObject {
    Q_OBJECT

private slots:
    void acqModeOnStart_data();
    void acqModeOnStart();
};

// Rows come in pairs around the highest level that still gives 'T'. In these rows that level is
// ten times the range: 5 V gives 50, so 50 yields 'T' and 51 yields '%'. A range of 0 is held to
// the 10 V limit of 100.
void TestRunStop::acqModeOnStart_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("voltRange");
    QTest::addColumn<char>("expected");

    QTest::newRow("10 V, level 100 at the top") << 100 << 10 << 'T';
    QTest::newRow("10 V, level 101 above") << 101 << 10 << '%';
    QTest::newRow("5 V, level 50 at the top") << 50 << 5 << 'T';
    QTest::newRow("5 V, level 51 above") << 51 << 5 << '%';
    QTest::newRow("start values: 10 V, level 110") << 110 << 10 << '%';
    QTest::newRow("unset range counts as 10 V, level 100") << 100 << 0 << 'T';
    QTest::newRow("unset range counts as 10 V, level 101") << 101 << 0 << '%';
}

void TestRunStop::acqModeOnStart()
{
    QFETCH(int, level);
    QFETCH(int, voltRange);
    QFETCH(char, expected);

    // The leading :: is needed because this slot has the same name and would hide the free
    // function.
    QCOMPARE(::acqModeOnStart(level, voltRange), expected);
}

QTEST_APPLESS_MAIN(TestRunStop)
#include "tst_runstop.moc"
