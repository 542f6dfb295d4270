// The port list: entry format, LastPos, comma text, and the port directory
// as its source.

#include "link/PortList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

class TestPortList : public QObject
{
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
    void missingPortDirectoryGivesNoPorts();

private:
    QString m_startDir;
    QByteArray m_startPortDir;
};

void TestPortList::initTestCase()
{
    m_startDir = QDir::currentPath();
    m_startPortDir = qgetenv("SCOPELET_PORT_DIR");
}

void TestPortList::cleanup()
{
    // Back to the directory the run was given, never to the machine's ports.
    qputenv("SCOPELET_PORT_DIR", m_startPortDir);
    QDir::setCurrent(m_startDir);
}

void TestPortList::portEntry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("entry");
    QTest::newRow("short name, (COM cut") << "COM3" << "Serial Adapter (COM3)" << "COM3  Serial Adapter";
    QTest::newRow("five-character name") << "COM10" << "Serial Adapter (COM10)" << "COM10 Serial Adapter";
    QTest::newRow("long name stays whole") << "ttyUSB0" << "FT232R USB UART" << "ttyUSB0 FT232R USB UART";
    QTest::newRow("(COM twice: cut at the last") << "COM4" << "Bridge (COM1) to (COM4)" << "COM4  Bridge (COM1) to";
    QTest::newRow("no (COM stays whole") << "COM7" << "USB-SERIAL CH340" << "COM7  USB-SERIAL CH340";
    QTest::newRow("empty description") << "COM1" << "" << "COM1  ";
    QTest::newRow("(COM first: nothing left") << "COM2" << "(COM2)" << "COM2  ";
    QTest::newRow("(COM second: nothing left") << "COM2" << "x(COM2)" << "COM2  ";
    QTest::newRow("no blank before (COM") << "COM5" << "Adapter(COM5)" << "COM5  Adapte";
    QTest::newRow("(com is not (COM") << "COM6" << "Modem (com6)" << "COM6  Modem (com6)";
}

void TestPortList::portEntry()
{
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QString, entry);
    QCOMPARE(::portEntry(name, description), entry);
    QCOMPARE(portNameOfEntry(entry), name);
}

void TestPortList::lastPos_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pos");
    QTest::newRow("absent") << "(COM" << "USB UART" << 0;
    QTest::newRow("once") << "(COM" << "Adapter (COM3)" << 9;
    QTest::newRow("twice") << "(COM" << "A (COM1) (COM2)" << 10;
    QTest::newRow("at the start") << "(COM" << "(COM1)" << 1;
    QTest::newRow("the whole text") << "abc" << "abc" << 1;
    QTest::newRow("overlapping") << "aa" << "aaa" << 2;
    QTest::newRow("case counts") << "(COM" << "(com1)" << 0;
    QTest::newRow("longer than the text") << "(COM" << "(CO" << 0;
    QTest::newRow("empty part") << "" << "abc" << 0;
    QTest::newRow("empty text") << "(COM" << "" << 0;
}

void TestPortList::lastPos()
{
    QFETCH(QString, part);
    QFETCH(QString, text);
    QFETCH(int, pos);
    QCOMPARE(LastPos(part, text), pos);
}

void TestPortList::commaText_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("joined");
    QTest::newRow("no port") << QStringList() << "";
    QTest::newRow("one entry") << QStringList{"COM3  Serial Adapter"} << "\"COM3  Serial Adapter\"";
    QTest::newRow("empty description") << QStringList{"COM1  ", "ttyUSB0 "} << "\"COM1  \",\"ttyUSB0 \"";
    QTest::newRow("comma and quote") << QStringList{"COM5  Cable, \"fast\""}
                                     << "\"COM5  Cable, \"\"fast\"\"\"";
    QTest::newRow("control character") << QStringList{"a\tb", "c\nd"} << "\"a\tb\",\"c\nd\"";
    QTest::newRow("plain texts unquoted") << QStringList{"ab", "c"} << "ab,c";
    QTest::newRow("empty text kept") << QStringList{"a", "", "b"} << "a,\"\",b";
    QTest::newRow("only a quote") << QStringList{"\""} << "\"\"\"\"";
}

void TestPortList::commaText()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, joined);
    QCOMPARE(::commaText(texts), joined);
    QCOMPARE(splitCommaText(joined), texts);
}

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
    const QString dir = QDir(temp.path()).canonicalPath();
    // Links whose targets do not exist: the list never opens an entry.
    const QStringList made{"ttyV1", "B", "a", QString::fromUtf8("\xC3\xA4"), ".hidden", "Zeta"};
    for (const QString &name : made)
        QVERIFY(QFile::link(QStringLiteral("/nonexistent/") + name, dir + QLatin1Char('/') + name));
    QVERIFY(QDir(dir).mkdir(QStringLiteral("sub")));
    const QStringList byteOrder{".hidden", "B", "Zeta", "a", "sub", "ttyV1", QString::fromUtf8("\xC3\xA4")};

    QString variable = dir;
    if (spelling == QLatin1String("slash")) {
        variable += QLatin1Char('/');
    } else if (spelling == QLatin1String("relative")) {
        QVERIFY(QDir::setCurrent(QFileInfo(dir).path()));
        variable = QFileInfo(dir).fileName();
    }
    qputenv("SCOPELET_PORT_DIR", QFile::encodeName(variable));

    QStringList names;
    for (const PortInfo &port : listPorts()) {
        names << port.name;
        QCOMPARE(port.description, QString());
        QCOMPARE(port.devicePath, dir + QLatin1Char('/') + port.name);
    }
    QCOMPARE(names, byteOrder);
    QCOMPARE(GetSerialPortList(),
             QString::fromUtf8("\".hidden \",\"B     \",\"Zeta  \",\"a     \",\"sub   \","
                               "\"ttyV1 \",\"\xC3\xA4     \""));
    QCOMPARE(portDevicePath(QStringLiteral("ttyV1")), dir + QStringLiteral("/ttyV1"));
    QCOMPARE(portDevicePath(QStringLiteral("absent")), dir + QStringLiteral("/absent"));
}

void TestPortList::missingPortDirectoryGivesNoPorts()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString dir = temp.path() + QStringLiteral("/none");
    qputenv("SCOPELET_PORT_DIR", QFile::encodeName(dir));
    QCOMPARE(GetSerialPortList(), QString());
    QCOMPARE(portDevicePath(QStringLiteral("ttyS0")), dir + QStringLiteral("/ttyS0"));
}

QTEST_GUILESS_MAIN(TestPortList)
#include "tst_portlist.moc"
