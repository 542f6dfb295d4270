// The port list: entry format, LastPos, comma text, and the port directory
// as its source, with what it says when it cannot serve.

#include "link/PortList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Removes entries of a directory by their raw names when it goes.
struct RawNames {
    // Native bytes, not QString: decoding an invalid name and encoding it again would give a
    // different name.
    QByteArray dir;
    QList<QByteArray> names;
    // Runs on an early return from a failed check too. The result of unlink is ignored, so a name
    // that is already gone does no harm.
    ~RawNames()
    {
        for (const QByteArray &name : names)
            ::unlink(dir + '/' + name);
    }
};

} // namespace

// Covers the path from a port to the text a list shows: listPorts() yields PortInfo values,
// portEntry() turns a name and description into an entry, and GetSerialPortList() delivers the
// entries as one comma text. The text helpers are tested from tables; the directory tests build a
// temporary directory and name it in SCOPELET_PORT_DIR. That variable and the working directory
// belong to the whole process, so tests may change them freely only because cleanup() resets both
// after each test function and data row.
class TestPortList : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void portEntry_data();
    void portEntry();
    void lastPos_data();
    void lastPos();
    void commaText_data();
    void commaText();
    void splitReadsForeignText_data();
    void splitReadsForeignText();
    void portDirectory_data();
    void portDirectory();
    void namesKeptWhole();
    void directoryProblem_data();
    void directoryProblem();
    void noPortsText();

private:
    // Working directory before the first test; the "relative" row of portDirectory() moves away
    // from it.
    QString m_startDir;
    // Empty both when the variable was unset and when it was set to nothing, since qgetenv() gives
    // an empty array for either.
    QByteArray m_startPortDir;
};

void TestPortList::initTestCase()
{
    m_startDir = QDir::currentPath();
    m_startPortDir = qgetenv("SCOPELET_PORT_DIR");
}

// If the run began with the variable unset, this leaves it set but empty, a state in which
// listPorts() must return nothing, as the "set but empty" row checks.
void TestPortList::cleanup()
{
    // Back to the directory the run was given, never to the machine's ports.
    qputenv("SCOPELET_PORT_DIR", m_startPortDir);
    QDir::setCurrent(m_startDir);
}

// An entry is the name padded to five characters, one blank, then the description cut before its
// last "(COM". The cut also takes the character before the parenthesis, normally a blank: in
// "Serial Adapter (COM3)" the parenthesis is character 16, and the first 14 are kept.
void TestPortList::portEntry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("entry");
    QTest::newRow("short name, (COM cut") << "COM3"
                                          << "Serial Adapter (COM3)"
                                          << "COM3  Serial Adapter";
    QTest::newRow("five-character name") << "COM10"
                                         << "Serial Adapter (COM10)"
                                         << "COM10 Serial Adapter";
    // Seven characters exceed the padding width, so just the separating blank follows and nothing
    // is truncated.
    QTest::newRow("long name stays whole") << "ttyUSB0"
                                           << "FT232R USB UART"
                                           << "ttyUSB0 FT232R USB UART";
    QTest::newRow("(COM twice: cut at the last") << "COM4"
                                                 << "Bridge (COM1) to (COM4)"
                                                 << "COM4  Bridge (COM1) to";
    QTest::newRow("no (COM stays whole") << "COM7"
                                         << "USB-SERIAL CH340"
                                         << "COM7  USB-SERIAL CH340";
    // The separator is written even with no description: four letters, one blank of padding and
    // one separator make six characters.
    QTest::newRow("empty description") << "COM1"
                                       << ""
                                       << "COM1  ";
    // With the parenthesis at position 1, two less is negative; the result must be an empty
    // description, not an error or the whole text.
    QTest::newRow("(COM first: nothing left") << "COM2"
                                              << "(COM2)"
                                              << "COM2  ";
    QTest::newRow("(COM second: nothing left") << "COM2"
                                               << "x(COM2)"
                                               << "COM2  ";
    // The character before the parenthesis goes whatever it is, so the r of "Adapter" is lost:
    // position 8 keeps six characters.
    QTest::newRow("no blank before (COM") << "COM5"
                                          << "Adapter(COM5)"
                                          << "COM5  Adapte";
    QTest::newRow("(com is not (COM") << "COM6"
                                      << "Modem (com6)"
                                      << "COM6  Modem (com6)";
}

void TestPortList::portEntry()
{
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QString, entry);
    // The :: is needed because the slot of the same name hides the free function inside this
    // class.
    QCOMPARE(::portEntry(name, description), entry);
    // The way back: the padding must not end up in the recovered name, so "COM3  Serial Adapter"
    // gives "COM3".
    QCOMPARE(portNameOfEntry(entry), name);
}

// Positions count from 1, which leaves 0 free to mean not found. In "Adapter (COM3)" seven letters
// and a blank precede the match, giving 9.
void TestPortList::lastPos_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pos");
    QTest::newRow("absent") << "(COM"
                            << "USB UART" << 0;
    QTest::newRow("once") << "(COM"
                          << "Adapter (COM3)" << 9;
    QTest::newRow("twice") << "(COM"
                           << "A (COM1) (COM2)" << 10;
    QTest::newRow("at the start") << "(COM"
                                  << "(COM1)" << 1;
    QTest::newRow("the whole text") << "abc"
                                    << "abc" << 1;
    // Matches may overlap: "aa" fits "aaa" at 1 and at 2, and the later one counts.
    QTest::newRow("overlapping") << "aa"
                                 << "aaa" << 2;
    QTest::newRow("case counts") << "(COM"
                                 << "(com1)" << 0;
    QTest::newRow("longer than the text") << "(COM"
                                          << "(CO" << 0;
    // An empty part counts as not found, rather than as a match at the end of the text.
    QTest::newRow("empty part") << ""
                                << "abc" << 0;
    QTest::newRow("empty text") << "(COM"
                                << "" << 0;
}

void TestPortList::lastPos()
{
    QFETCH(QString, part);
    QFETCH(QString, text);
    QFETCH(int, pos);
    QCOMPARE(LastPos(part, text), pos);
}

// A text is quoted when it is empty or holds a blank, a comma, a quote or a control character, and
// quotes inside it are doubled. An empty list gives an empty string, which must split back into no
// texts at all.
void TestPortList::commaText_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("joined");
    QTest::newRow("no port") << QStringList() << "";
    QTest::newRow("one entry") << QStringList{"COM3  Serial Adapter"} << "\"COM3  Serial Adapter\"";
    QTest::newRow("empty description")
        << QStringList{"COM1  ", "ttyUSB0 "} << "\"COM1  \",\"ttyUSB0 \"";
    QTest::newRow("comma and quote")
        << QStringList{"COM5  Cable, \"fast\""} << "\"COM5  Cable, \"\"fast\"\"\"";
    QTest::newRow("control character") << QStringList{"a\tb", "c\nd"} << "\"a\tb\",\"c\nd\"";
    QTest::newRow("plain texts unquoted") << QStringList{"ab", "c"} << "ab,c";
    // Without its quotes an empty text could not be told from no text when it is the sole item, so
    // it is written as a quoted pair.
    QTest::newRow("empty text kept") << QStringList{"a", "", "b"} << "a,\"\",b";
    // Four quotes: the outer pair, and the single inner quote doubled.
    QTest::newRow("only a quote") << QStringList{"\""} << "\"\"\"\"";
}

void TestPortList::commaText()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, joined);
    QCOMPARE(::commaText(texts), joined);
    // Checks the round trip, so a change to the quoting rules has to be made in both functions.
    QCOMPARE(splitCommaText(joined), texts);
}

// Input that commaText() would not write, hence no round trip here. An unclosed quote runs to the
// end and keeps its commas, text after a closing quote joins the same item, and a trailing comma
// adds an empty last item.
void TestPortList::splitReadsForeignText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("unterminated quote") << "a,\"b, c" << QStringList{"a", "b, c"};
    QTest::newRow("text after a closing quote") << "\"a\"b,c" << QStringList{"ab", "c"};
    QTest::newRow("trailing comma") << "a," << QStringList{"a", ""};
    QTest::newRow("lone quote") << "\"" << QStringList{""};
}

void TestPortList::splitReadsForeignText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, texts);
    QCOMPARE(splitCommaText(text), texts);
}

// The same directory spelled three ways; names and device paths must come out identical for all of
// them.
void TestPortList::portDirectory_data()
{
    QTest::addColumn<QString>("spelling");
    QTest::newRow("absolute") << "absolute";
    QTest::newRow("trailing slash") << "slash";
    QTest::newRow("relative") << "relative";
}

void TestPortList::portDirectory()
{
    QFETCH(QString, spelling);
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    // Canonical, because the temporary directory may itself lie behind a link and the device paths
    // below are compared as exact text.
    const QString dir = QDir(temp.path()).canonicalPath();
    // Links whose targets do not exist: the list never opens an entry.
    const QStringList made{"ttyV1", "B", "a", QString::fromUtf8("\xC3\xA4"), ".hidden", "Zeta"};
    for (const QString &name : made)
        QVERIFY(QFile::link(QStringLiteral("/nonexistent/") + name, dir + QLatin1Char('/') + name));
    QVERIFY(QDir(dir).mkdir(QStringLiteral("sub")));
    // Sorted by byte value, not by locale: the dot is 0x2E, capitals come before small letters,
    // and the two-byte letter starting with 0xC3 comes last. Hidden names and the subdirectory are
    // listed too.
    const QStringList byteOrder{
        ".hidden", "B", "Zeta", "a", "sub", "ttyV1", QString::fromUtf8("\xC3\xA4")};

    QString variable = dir;
    if (spelling == QLatin1String("slash")) {
        variable += QLatin1Char('/');
    } else if (spelling == QLatin1String("relative")) {
        // A relative value is resolved against the working directory, so the test moves to the
        // parent and passes just the last path component.
        QVERIFY(QDir::setCurrent(QFileInfo(dir).path()));
        variable = QFileInfo(dir).fileName();
    }
    qputenv("SCOPELET_PORT_DIR", QFile::encodeName(variable));

    QStringList names;
    for (const PortInfo &port : listPorts()) {
        names << port.name;
        QCOMPARE(port.description, QString());
        // Absolute and with a single slash, even where the variable was relative or ended in a
        // slash.
        QCOMPARE(port.devicePath, dir + QLatin1Char('/') + port.name);
    }
    QCOMPARE(names, byteOrder);
    // Padding counts characters, not bytes: the last name is two bytes but one letter, so four
    // blanks of padding and the separator follow it.
    QCOMPARE(GetSerialPortList(),
             QString::fromUtf8("\".hidden \",\"B     \",\"Zeta  \",\"a     \",\"sub   \","
                               "\"ttyV1 \",\"\xC3\xA4     \""));
}

void TestPortList::namesKeptWhole()
{
    // Every entry is listed under its name and opened by a path that reaches
    // what it names: a blank stays in the path, and a name that is not valid
    // UTF-8 (no text path can spell it) is opened where it leads.
    QTemporaryDir temp;
    // Holds the link target outside the port directory; inside, it would be listed as a fourth
    // port.
    QTemporaryDir elsewhere;
    QVERIFY(temp.isValid() && elsewhere.isValid());
    const QString dir = QDir(temp.path()).canonicalPath();
    const QByteArray native = QFile::encodeName(dir);
    const QString device = QDir(elsewhere.path()).canonicalPath() + QStringLiteral("/device");
    QFile file(device);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QByteArray target = QFile::encodeName(device);
    // Raw symlink() calls, since QFile::link() takes its names as QString and could not create the
    // invalid ones below.
    QCOMPARE(::symlink(target.constData(), native + "/my scope"), 0);
    QCOMPARE(::symlink(target.constData(), native + "/odd\xff"), 0);
    QCOMPARE(::symlink("/nonexistent/tty", native + "/gone\xfe"), 0);
    // QTemporaryDir cannot remove names that are not valid UTF-8.
    const RawNames cleanup{native, {"odd\xff", "gone\xfe"}};
    qputenv("SCOPELET_PORT_DIR", native);

    const QList<PortInfo> ports = listPorts();
    // A failed comparison returns from the test, so the indexes 0 to 2 below stay in range.
    QCOMPARE(ports.size(), 3);
    QCOMPARE(ports[0].name, QString::fromUtf16(u"gone\uFFFD"));
    // Leads nowhere: listed, and its open will fail.
    QCOMPARE(ports[0].devicePath, QFile::decodeName(native + "/gone\xfe"));
    QCOMPARE(ports[1].name, QStringLiteral("my scope"));
    QCOMPARE(ports[1].devicePath, dir + QStringLiteral("/my scope"));
    // The invalid byte is shown as U+FFFD. Since that text no longer spells the link's real name,
    // the device path is the link's target instead.
    QCOMPARE(ports[2].name, QString::fromUtf16(u"odd\uFFFD"));
    QCOMPARE(ports[2].devicePath, device);
    QCOMPARE(GetSerialPortList(),
             QString::fromUtf16(u"\"gone\uFFFD \",\"my scope \",\"odd\uFFFD  \""));
}

void TestPortList::directoryProblem_data()
{
    // @DIR@ stands for the directory's absolute path.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("problem");
    // Ports listed; -1: not listed (the machine's own ports would be).
    QTest::addColumn<int>("ports");
    // The opening shared by the messages about a named directory; the rows append the cause.
    const QString named =
        QStringLiteral("The port directory \"@DIR@\" named by SCOPELET_PORT_DIR ");
    QTest::newRow("not set") << "unset"
                             << "" << -1;
    QTest::newRow("set but empty")
        << "empty"
        << "SCOPELET_PORT_DIR is set but empty, so no port can be listed. Set it to the directory "
           "that holds the port links, or unset it to use the machine's serial ports."
        << 0;
    QTest::newRow("missing") << "missing" << named + "does not exist." << 0;
    QTest::newRow("a regular file") << "file" << named + "is not a directory." << 0;
    QTest::newRow("a link to itself")
        << "loop" << named + "cannot be read: Too many levels of symbolic links." << 0;
    QTest::newRow("not readable") << "unreadable" << named + "cannot be read: Permission denied."
                                  << 0;
    QTest::newRow("readable, not searchable")
        << "unsearchable" << named + "cannot be read: Permission denied." << 0;
    QTest::newRow("serves") << "serves"
                            << "" << 1;
}

void TestPortList::directoryProblem()
{
    QFETCH(QString, setup);
    QFETCH(QString, problem);
    QFETCH(int, ports);
    // Permission bits do not stop root, so these two rows could not produce their error there.
    // QSKIP leaves out just the current row.
    const bool locked =
        setup == QLatin1String("unreadable") || setup == QLatin1String("unsearchable");
    if (locked && ::geteuid() == 0)
        QSKIP("the superuser reads and searches every directory");

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    // A name inside the temporary directory that does not exist yet, so a row can leave it missing
    // or make it a file, a link or a directory.
    const QString dir = QDir(temp.path()).canonicalPath() + QStringLiteral("/ports");
    const QByteArray native = QFile::encodeName(dir);
    if (setup == QLatin1String("unset")) {
        qunsetenv("SCOPELET_PORT_DIR");
    } else if (setup == QLatin1String("empty")) {
        qputenv("SCOPELET_PORT_DIR", QByteArray(""));
    } else {
        if (setup == QLatin1String("file")) {
            QFile file(dir);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (setup == QLatin1String("loop")) {
            // Resolving a link that points to itself never ends, so the system gives up with the
            // error text the row expects.
            QCOMPARE(::symlink(native.constData(), native.constData()), 0);
        } else if (setup != QLatin1String("missing")) {
            // Reached by "serves" and both locked rows. The one link inside makes their counts
            // meaningful: 1 when the directory serves, 0 when it is locked although it is not
            // empty.
            QVERIFY(QDir().mkdir(dir));
            QCOMPARE(::symlink("/nonexistent/tty", native + "/ttyV0"), 0);
        }
        // 0300 leaves write and search but no read, so the names cannot be listed. The link had to
        // be created before this.
        if (setup == QLatin1String("unreadable"))
            QCOMPARE(::chmod(native.constData(), 0300), 0);
        // 0600 allows reading the names but not reaching the entries behind them; this counts as
        // unreadable too, rather than listing ports that cannot be opened.
        if (setup == QLatin1String("unsearchable"))
            QCOMPARE(::chmod(native.constData(), 0600), 0);
        qputenv("SCOPELET_PORT_DIR", native);
    }

    // The path is known only at run time, so the placeholder is filled in here, on a copy of the
    // expected text.
    QCOMPARE(portDirectoryProblem(), QString(problem).replace(QStringLiteral("@DIR@"), dir));
    // With the variable unset, the count depends on the machine running the test, so it is not
    // checked.
    if (ports >= 0) {
        QCOMPARE(listPorts().size(), ports);
        QCOMPARE(GetSerialPortList().isEmpty(), ports == 0);
    }
    // QTemporaryDir needs read, write and search permission on the directory to empty and remove
    // it.
    if (locked)
        QCOMPARE(::chmod(native.constData(), 0700), 0);
}

// The wording depends on the source: a general sentence when the variable is unset, the
// directory's path when a readable but empty one is named.
void TestPortList::noPortsText()
{
    qunsetenv("SCOPELET_PORT_DIR");
    QCOMPARE(::noPortsText(), QStringLiteral("No serial ports were found."));
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString dir = QDir(temp.path()).canonicalPath();
    qputenv("SCOPELET_PORT_DIR", QFile::encodeName(dir));
    QCOMPARE(::noPortsText(), QStringLiteral("The port directory \"%1\" holds no ports.").arg(dir));
}

// No window system is needed, as the tests use just files, environment and text.
QTEST_GUILESS_MAIN(TestPortList)
#include "tst_portlist.moc"
