// Where scopelet-cli's rows go: a reader that does not read never holds up
// the loop (blocks queue, then are dropped whole and counted), a pipe that
// takes a block in pieces still gets all of it, an existing --output file
// keeps its rows until the run begins, and a file that fills up mid-block
// keeps only whole blocks.

#include "cli/Output.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

using cli::Output;

namespace {

// A block of rows like a sweep's: numbered lines, each ending in '\n'.
QByteArray block(int number, int lines)
{
    QByteArray out;
    for (int i = 0; i < lines; ++i)
        out += QByteArray::number(number) + ',' + QByteArray::number(i) + ",999.95977945\n";
    return out;
}

// A small pipe standing for standard output; the read end is the test's.
class Pipe {
public:
    Pipe()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            ::fcntl(ends[0], F_SETPIPE_SZ, 4096);
            ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
            m_read = ends[0];
            m_write = ends[1];
        }
    }
    ~Pipe()
    {
        ::close(m_read);
        ::close(m_write);
    }
    int writeEnd() const { return m_write; }
    // Everything the pipe holds now.
    QByteArray readAll() const
    {
        QByteArray out;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(m_read, buffer, sizeof buffer);
            if (n <= 0)
                return out;
            out.append(buffer, n);
        }
    }

private:
    int m_read = -1;
    int m_write = -1;
};

// The blocks (as block() makes them) that text holds, by their numbers in
// order; text must be those blocks whole and nothing else.
QList<int> wholeBlocks(const QByteArray &text, int lines)
{
    QList<int> numbers;
    for (const QByteArray &line : text.split('\n')) {
        const int number = line.left(line.indexOf(',')).toInt();
        if (!line.isEmpty() && (numbers.isEmpty() || numbers.last() != number))
            numbers.append(number);
    }
    QByteArray rebuilt;
    for (const int n : numbers)
        rebuilt += block(n, lines);
    return rebuilt == text ? numbers : QList<int>{-1};
}

QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

class TestCliOutput : public QObject {
    Q_OBJECT

private slots:
    void aReaderThatWaitsNeverHoldsTheLoop();
    void aPipeTakesEveryPieceOfABlock();
    void anExistingFileKeepsItsRowsUntilTheRunBegins_data();
    void anExistingFileKeepsItsRowsUntilTheRunBegins();
    void aFullFileKeepsOnlyWholeBlocks();
};

void TestCliOutput::aReaderThatWaitsNeverHoldsTheLoop()
{
    Pipe pipe;
    // Room for four blocks of about 2 KB beside the pipe's 4 KB.
    Output output(4 * block(0, 80).size(), pipe.writeEnd());
    // More than the pipe and the queue hold, even where the pipe cannot be
    // made small (64 KB).
    constexpr int kBlocks = 80;
    for (int n = 1; n <= kBlocks; ++n)
        QVERIFY(output.write(block(n, 80))); // returns at once: no reader yet
    QVERIFY(output.dropped() > 0);
    QVERIFY(output.dropped() < kBlocks);

    // The reader catches up: the blocks kept come out whole and in order.
    QByteArray got;
    for (int i = 0; i < 1000 && output.unwritten() > 0; ++i) {
        got += pipe.readAll();
        QVERIFY(output.pump());
    }
    QVERIFY(output.finish());
    got += pipe.readAll();
    const QList<int> kept = wholeBlocks(got, 80);
    QCOMPARE(kept.size(), kBlocks - output.dropped());
    QCOMPARE(kept.first(), 1);
    QVERIFY(std::is_sorted(kept.begin(), kept.end()));
}

// A block bigger than the pipe goes out in pieces; none is lost at a seam.
void TestCliOutput::aPipeTakesEveryPieceOfABlock()
{
    Pipe pipe;
    Output output(Output::kQueueLimitBytes, pipe.writeEnd());
    const QByteArray big = block(7, 600); // about 14 KB
    QVERIFY(output.write(big));
    QVERIFY(output.write(block(8, 3)));
    QByteArray got;
    for (int i = 0; i < 1000 && output.unwritten() > 0; ++i) {
        got += pipe.readAll();
        QVERIFY(output.pump());
    }
    got += pipe.readAll();
    QCOMPARE(output.unwritten(), 0);
    QCOMPARE(output.dropped(), 0);
    QCOMPARE(got, big + block(8, 3));
}

void TestCliOutput::anExistingFileKeepsItsRowsUntilTheRunBegins_data()
{
    QTest::addColumn<bool>("existed");
    QTest::addColumn<bool>("begun");
    QTest::addColumn<QByteArray>("after");
    const QByteArray old = "old rows\n";
    QTest::newRow("existing, no instrument") << true << false << old;
    QTest::newRow("existing, run begun") << true << true << block(1, 2);
    QTest::newRow("new, no instrument") << false << false << QByteArray("(missing)");
    QTest::newRow("new, run begun") << false << true << block(1, 2);
}

void TestCliOutput::anExistingFileKeepsItsRowsUntilTheRunBegins()
{
    QFETCH(bool, existed);
    QFETCH(bool, begun);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rows.csv"));
    if (existed)
        writeFile(path, "old rows\n");
    {
        Output output;
        QCOMPARE(output.open(path), QString());
        if (begun) {
            QVERIFY(output.begin());
            QVERIFY(output.write(block(1, 2)));
            QVERIFY(output.finish());
        }
    }
    QCOMPARE(fileText(path), after);
}

// A file that cannot grow past a limit takes part of a block, then refuses
// the rest, as a full disk does: only the whole blocks before it stay.
void TestCliOutput::aFullFileKeepsOnlyWholeBlocks()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.csv"));
    const QByteArray first = block(1, 40);
    rlimit saved {};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = rlim_t(first.size() + 100);
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &limited) == 0);

    bool wrote = true;
    QString error;
    {
        Output output;
        QCOMPARE(output.open(path), QString());
        QVERIFY(output.begin());
        wrote = output.write(first) && output.write(block(2, 40));
        error = output.error();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!wrote);
    QVERIFY2(error.startsWith(QStringLiteral("cannot write to ") + path), qPrintable(error));
    QCOMPARE(fileText(path), first);
}

QTEST_GUILESS_MAIN(TestCliOutput)
#include "tst_cli_output.moc"
