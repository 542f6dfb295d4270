// When bytes read as fast as they come may go to the decoder: only when they
// end with a whole frame, so that no frame is cut across more reads than the
// decoder can join.

#include "acquire/FrameFormat.h"
#include "cli/WholeFrames.h"

#include <QTest>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes frame(std::uint8_t sample)
{
    std::array<std::uint8_t, acquire::kSampleCount> samples{};
    samples.fill(sample);
    const auto f = acquire::encodeFrame(samples, acquire::kTriggerNone);
    return Bytes(f.begin(), f.end());
}

// Pieces joined: "F" a whole frame, "F-n" a frame without its last n bytes,
// "+n" the first n bytes of a frame, "jn" n junk bytes (never a marker),
// "m" a bare marker.
Bytes joined(const QStringList &pieces)
{
    Bytes out;
    for (const QString &piece : pieces) {
        Bytes add;
        if (piece == QLatin1String("m")) {
            add.assign(acquire::kMarker.begin(), acquire::kMarker.end());
        } else if (piece.startsWith(QLatin1Char('j'))) {
            add.assign(std::size_t(piece.mid(1).toInt()), 0x11);
        } else if (piece.startsWith(QLatin1Char('+'))) {
            add = frame(60);
            add.resize(std::size_t(piece.mid(1).toInt()));
        } else {
            add = frame(60);
            if (piece.startsWith(QLatin1String("F-")))
                add.resize(add.size() - std::size_t(piece.mid(2).toInt()));
        }
        out.insert(out.end(), add.begin(), add.end());
    }
    return out;
}

} // namespace

class TestCliFrames : public QObject {
    Q_OBJECT

private slots:
    void endsWithWholeFrame_data();
    void endsWithWholeFrame();
    void markerAmongSamples();
};

void TestCliFrames::endsWithWholeFrame_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<bool>("whole");
    // The bytes still to come before the frame begun last is whole: when the
    // panel's next read is worth making.
    QTest::addColumn<int>("missing");

    QTest::newRow("nothing") << QStringList{} << false << 529;
    QTest::newRow("a frame") << QStringList{"F"} << true << 0;
    QTest::newRow("a frame but its last byte") << QStringList{"F-1"} << false << 1;
    QTest::newRow("a marker alone") << QStringList{"m"} << false << 525;
    QTest::newRow("junk, then a frame") << QStringList{"j40", "F"} << true << 0;
    QTest::newRow("two frames") << QStringList{"F", "F"} << true << 0;
    QTest::newRow("a frame, then the next one's start") << QStringList{"F", "+100"} << false << 429;
    QTest::newRow("a frame, then the next one's marker") << QStringList{"F", "+4"} << false << 525;
    QTest::newRow("the rest of a frame, then a frame") << QStringList{"j300", "F"} << true << 0;
    QTest::newRow("the rest of a frame, then the next one's start") << QStringList{"j300", "+20"} << false << 509;
    QTest::newRow("less junk than a frame") << QStringList{"j528"} << false << 1;
    QTest::newRow("a frame's length of junk") << QStringList{"j529"} << true << 0;
    QTest::newRow("more than two frames' length") << QStringList{"F", "F", "+3"} << true << 0;
}

void TestCliFrames::endsWithWholeFrame()
{
    QFETCH(QStringList, pieces);
    QFETCH(bool, whole);
    QFETCH(int, missing);

    const Bytes bytes = joined(pieces);
    QCOMPARE(cli::endsWithWholeFrame(bytes), whole);
    QCOMPARE(acquire::bytesToWholeFrame(bytes), missing);
}

void TestCliFrames::markerAmongSamples()
{
    // A marker among a frame's samples makes the frame look unfinished until
    // the next frame has come whole; the wait never lasts longer than that.
    Bytes bytes = frame(60);
    std::copy(acquire::kMarker.begin(), acquire::kMarker.end(),
              bytes.begin() + acquire::kSampleOffset + 400);
    QVERIFY(!cli::endsWithWholeFrame(bytes));
    const Bytes next = frame(60);
    bytes.insert(bytes.end(), next.begin(), next.end() - 1);
    QVERIFY(!cli::endsWithWholeFrame(bytes));
    bytes.push_back(next.back());
    QVERIFY(cli::endsWithWholeFrame(bytes));
}

QTEST_GUILESS_MAIN(TestCliFrames)
#include "tst_cli_frames.moc"
