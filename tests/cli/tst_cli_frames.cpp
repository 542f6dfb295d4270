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

    QTest::newRow("nothing") << QStringList{} << false;
    QTest::newRow("a frame") << QStringList{"F"} << true;
    QTest::newRow("a frame but its last byte") << QStringList{"F-1"} << false;
    QTest::newRow("a marker alone") << QStringList{"m"} << false;
    QTest::newRow("junk, then a frame") << QStringList{"j40", "F"} << true;
    QTest::newRow("two frames") << QStringList{"F", "F"} << true;
    QTest::newRow("a frame, then the next one's start") << QStringList{"F", "+100"} << false;
    QTest::newRow("a frame, then the next one's marker") << QStringList{"F", "+4"} << false;
    QTest::newRow("the rest of a frame, then a frame") << QStringList{"j300", "F"} << true;
    QTest::newRow("the rest of a frame, then the next one's start") << QStringList{"j300", "+20"} << false;
    QTest::newRow("less junk than a frame") << QStringList{"j528"} << false;
    QTest::newRow("a frame's length of junk") << QStringList{"j529"} << true;
    QTest::newRow("more than two frames' length") << QStringList{"F", "F", "+3"} << true;
}

void TestCliFrames::endsWithWholeFrame()
{
    QFETCH(QStringList, pieces);
    QFETCH(bool, whole);

    const Bytes bytes = joined(pieces);
    QCOMPARE(cli::endsWithWholeFrame(bytes), whole);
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
