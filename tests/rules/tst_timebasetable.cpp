// The time-base table per model, its captions, and the time-base code rule.

#include "rules/TimeBaseTable.h"
#include "state/ScopeState.h"

#include <QObject>
#include <QString>
#include <QTest>

#include <array>
#include <cstdint>

namespace {

const char *timeBaseName(int index)
{
    static const char *const kNames[kTimeBaseCount] = {
        "100us", "200us", "500us", "1ms", "2ms", "5ms", "10ms",
    };
    return kNames[index];
}

} // namespace

class TestTimeBaseTable : public QObject {
    Q_OBJECT

private slots:
    void captions();
    void rows_data();
    void rows();
    void codeRule_data();
    void codeRule();
};

void TestTimeBaseTable::captions()
{
    // Built from code points, so the check does not depend on how this file
    // is encoded: the mu must be U+03BC, never the micro sign U+00B5.
    const char16_t micro[] = {0x6642, 0x9593, u'(', 0x03BC, u's', u')'};
    const char16_t milli[] = {0x6642, 0x9593, u'(', u'm', u's', u')'};
    QCOMPARE(kCaptionMicro, QString::fromUtf16(micro, std::size(micro)));
    QCOMPARE(kCaptionMilli, QString::fromUtf16(milli, std::size(milli)));
}

void TestTimeBaseTable::rows_data()
{
    QTest::addColumn<int>("timeBase");
    QTest::addColumn<int>("deviceModel");
    QTest::addColumn<char>("code");
    QTest::addColumn<int>("timeScale");
    QTest::addColumn<double>("axisMax");
    QTest::addColumn<bool>("micro");
    QTest::addColumn<int>("timerMs");

    struct Row {
        char codeBelow2;
        char codeFrom2;
        int scaleBelow2;
        int scaleFrom2;
        double axisMax;
        bool micro;
        int timerMs;
    };
    const Row table[kTimeBaseCount] = {
        {'0', '0', 20000, 10000, 2000, true, 500},  {'0', '0', 20000, 10000, 4000, true, 500},
        {'0', '0', 20000, 10000, 10000, true, 300}, {'0', '1', 20, 20, 20, false, 300},
        {'1', '2', 40, 40, 40, false, 300},         {'2', '3', 100, 100, 100, false, 300},
        {'3', '4', 200, 200, 200, false, 300},
    };
    // 0: no model identified; 1 and 2 either side of the boundary; 3.
    for (int i = 0; i < kTimeBaseCount; ++i) {
        const Row &r = table[i];
        for (const int model : {0, 1, 2, 3}) {
            const bool from2 = model >= 2;
            QTest::addRow("%s, model %d", timeBaseName(i), model)
                << i << model << (from2 ? r.codeFrom2 : r.codeBelow2)
                << (from2 ? r.scaleFrom2 : r.scaleBelow2) << r.axisMax << r.micro << r.timerMs;
        }
    }
}

void TestTimeBaseTable::rows()
{
    QFETCH(int, timeBase);
    QFETCH(int, deviceModel);
    QFETCH(char, code);
    QFETCH(int, timeScale);
    QFETCH(double, axisMax);
    QFETCH(bool, micro);
    QFETCH(int, timerMs);

    const TimeBaseRow row = timeBaseRow(static_cast<TimeBase>(timeBase), deviceModel);

    QCOMPARE(row.code, code);
    QCOMPARE(row.timeScale, std::int32_t(timeScale));
    QCOMPARE(row.axisMax, axisMax);
    QCOMPARE(row.caption, micro ? kCaptionMicro : kCaptionMilli);
    QCOMPARE(row.unit, micro ? sweeps::TimeUnit::Microseconds : sweeps::TimeUnit::Milliseconds);
    QCOMPARE(row.timerMs, timerMs);

    // A sweep captured with the row's code holds that code's sample spacing
    // (µs): 20, 40, 80, 200, 400 for codes 0 to 4 from model 2 on; 40, 80,
    // 200, 400 for codes 0 to 3 below it.
    const int spacingFrom2[] = {20, 40, 80, 200, 400};
    const int spacingBelow2[] = {40, 80, 200, 400};
    ScopeState state;
    state.DeviceModel = deviceModel;
    state.TimeBaseCode = row.code;
    state.TimeScale = row.timeScale;
    const sweeps::CaptureSettings s = captureSettings(static_cast<TimeBase>(timeBase), state);
    const int index = row.code - '0';
    QCOMPARE(qRound(s.samplePeriodSeconds() * 1e6),
             deviceModel >= 2 ? spacingFrom2[index] : spacingBelow2[index]);
    QCOMPARE(s.axisMax, axisMax);
    QCOMPARE(s.timeBase, timeBase);
    QCOMPARE(s.voltRange, 10); // an unset range counts as 10 V
}

void TestTimeBaseTable::codeRule_data()
{
    using Checked = std::array<bool, kTimeBaseCount>;
    QTest::addColumn<Checked>("checked");
    QTest::addColumn<int>("deviceModel");
    QTest::addColumn<char>("current");
    QTest::addColumn<char>("expected");

    const char below2[kTimeBaseCount] = {'0', '0', '0', '0', '1', '2', '3'};
    const char from2[kTimeBaseCount] = {'0', '0', '0', '1', '2', '3', '4'};
    // A current code that no button gives, so a rule that keeps it shows.
    const char current = '9';
    for (int i = 0; i < kTimeBaseCount; ++i) {
        Checked checked{};
        checked[i] = true;
        QTest::addRow("%s checked, model 0", timeBaseName(i))
            << checked << 0 << current << below2[i];
        QTest::addRow("%s checked, model 3", timeBaseName(i))
            << checked << 3 << current << from2[i];
    }

    QTest::newRow("none checked keeps the code") << Checked{} << 3 << '2' << '2';
    QTest::newRow("none checked keeps an unset code") << Checked{} << 0 << char(0) << char(0);

    // Each checked button sets its code in table order: the last one stands.
    Checked two{};
    two[1] = true;
    two[5] = true;
    QTest::newRow("200us and 5ms checked, model 3") << two << 3 << current << '3';
}

void TestTimeBaseTable::codeRule()
{
    using Checked = std::array<bool, kTimeBaseCount>;
    QFETCH(Checked, checked);
    QFETCH(int, deviceModel);
    QFETCH(char, current);
    QFETCH(char, expected);

    QCOMPARE(timeBaseCodeRule(checked, deviceModel, current), expected);
}

QTEST_APPLESS_MAIN(TestTimeBaseTable)
#include "tst_timebasetable.moc"
