// The tick's choice of decoder for every time base and model, as the time
// base leaves the axis and its caption, and the states that match no row.

#include "control/DecoderChoice.h"
#include "rules/TimeBaseTable.h"

#include <QObject>
#include <QString>
#include <QTest>

namespace {

constexpr TimeBase kAllTimeBases[kTimeBaseCount] = {
    TimeBase::Us100, TimeBase::Us200, TimeBase::Us500, TimeBase::Ms1,
    TimeBase::Ms2,   TimeBase::Ms5,   TimeBase::Ms10,
};

const char *timeBaseName(TimeBase tb)
{
    // Indexed by the enum's value, so the names must stand in the order of the TimeBase values.
    static const char *const kNames[kTimeBaseCount] = {
        "100us", "200us", "500us", "1ms", "2ms", "5ms", "10ms",
    };
    return kNames[static_cast<int>(tb)];
}

} // namespace

class TestDecoderChoice : public QObject {
    Q_OBJECT

private slots:
    void throughTimeBaseTable_data();
    void throughTimeBaseTable();
    void noRowMatches_data();
    void noRowMatches();
};

void TestDecoderChoice::throughTimeBaseTable_data()
{
    QTest::addColumn<TimeBase>("timeBase");
    QTest::addColumn<int>("deviceModel");
    QTest::addColumn<bool>("multi");
    QTest::addColumn<int>("n");

    // Each time base has two expected results: one for models from 2 up, one for the models below.
    // Where multi is false, n is 0.
    struct Expect {
        TimeBase tb;
        bool multiFrom2;
        int nFrom2;
        bool multiBelow2;
        int nBelow2;
    };
    // At 200 us, for example, models 2 and 3 expect n = 2 while model 0 expects n = 5. At 500 us
    // only model 0 still expects multi.
    const Expect expects[] = {
        {TimeBase::Us100, true, 5, true, 10}, {TimeBase::Us200, true, 2, true, 5},
        {TimeBase::Us500, false, 0, true, 2}, {TimeBase::Ms1, false, 0, false, 0},
        {TimeBase::Ms2, false, 0, false, 0},  {TimeBase::Ms5, false, 0, false, 0},
        {TimeBase::Ms10, false, 0, false, 0},
    };
    for (const Expect &e : expects) {
        // Model 2 is the first that takes the upper columns, 0 stands for the lower ones and 3
        // lies past the border. Seven time bases give 21 rows.
        for (const int model : {0, 2, 3}) {
            const bool from2 = model >= 2;
            QTest::addRow("%s, model %d", timeBaseName(e.tb), model)
                << e.tb << model << (from2 ? e.multiFrom2 : e.multiBelow2)
                << (from2 ? e.nFrom2 : e.nBelow2);
        }
    }
}

void TestDecoderChoice::throughTimeBaseTable()
{
    QFETCH(TimeBase, timeBase);
    QFETCH(int, deviceModel);
    QFETCH(bool, multi);
    QFETCH(int, n);

    // The model counts twice: it picks the table row that supplies the maximum and caption, and
    // chooseDecoder() gets it again.
    const TimeBaseRow row = timeBaseRow(timeBase, deviceModel);
    const DecoderChoice choice = chooseDecoder(row.axisMax, row.caption, deviceModel);

    QCOMPARE(choice.multi, multi);
    QCOMPARE(choice.n, n);
}

void TestDecoderChoice::noRowMatches_data()
{
    QTest::addColumn<double>("axisMax");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("deviceModel");

    // A maximum alone must not select a decoder; the caption has to fit it too.
    for (const int model : {0, 3})
        QTest::addRow("10000 with the ms caption, model %d", model)
            << 10000.0 << kCaptionMilli << model;

    // The same caption with the micro sign U+00B5 in place of the Greek mu.
    const QString microSignCaption = QString(kCaptionMicro).replace(QChar(0x03BC), QChar(0x00B5));
    // The two characters look alike on screen but compare as different strings, so even a row's
    // own maximum must find no match with this caption.
    for (const TimeBase tb : kAllTimeBases) {
        for (const int model : {0, 3}) {
            QTest::addRow("micro sign, %s, model %d", timeBaseName(tb), model)
                << timeBaseRow(tb, model).axisMax << microSignCaption << model;
        }
    }

    // The maximum is compared exactly, without tolerance.
    QTest::newRow("maximum a hair above 2000") << 2000.0000001 << kCaptionMicro << 0;
}

void TestDecoderChoice::noRowMatches()
{
    QFETCH(double, axisMax);
    QFETCH(QString, caption);
    QFETCH(int, deviceModel);

    const DecoderChoice choice = chooseDecoder(axisMax, caption, deviceModel);

    // No match gives the same result as the slower time bases in the table above: multi false and
    // n 0.
    QVERIFY(!choice.multi);
    QCOMPARE(choice.n, 0);
}

QTEST_APPLESS_MAIN(TestDecoderChoice)
#include "tst_decoderchoice.moc"
