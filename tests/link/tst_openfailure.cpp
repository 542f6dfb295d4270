// The reason shown beneath "Could not open device ...": what the user can do
// about each way an open fails, and the facts of a path it is drawn from.

#include "link/OpenFailure.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// Pins the sentence openFailureReason() returns for a serial port error, the system's text and a
// DeviceFacts, and checks that describeDevice() fills those facts from a real path. The two halves
// meet in DeviceFacts: reason() builds it by hand from table columns, so devices of other owners
// can be tried without being root, while factsOfAPath() reads it from a temporary file. Qt Test
// calls a slot ending in _data first and then its namesake once per row, so column names and types
// must agree with the QFETCH lines.
class TestOpenFailure : public QObject {
    Q_OBJECT

private slots:
    void reason_data()
    {
        // A row's values are matched to these columns by position and type, so the error is cast
        // to int and the modes carry a u suffix.
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("systemText");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("accessible");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("group");
        QTest::addColumn<unsigned>("mode");
        QTest::addColumn<QString>("expected");
        const int denied = int(QSerialPort::PermissionError);
        const QString absent =
            QStringLiteral("No such device: it is not connected, or it was unplugged.");
        const QString joinDialout = QStringLiteral(
            "Permission denied: your user may not use this device. Join the group \"dialout\" "
            "and log in again.");
        // Starts with a blank because it is appended to a sentence that already ends in a full
        // stop.
        const QString askAdmin = QStringLiteral(
            " Ask an administrator to give it to a group you belong to, or to let your user read "
            "and write it.");

        QTest::newRow("gone") << int(QSerialPort::DeviceNotFoundError)
                              << "No such file or directory" << false << false << ""
                              << "" << 0u << absent;
        // The facts still show an existing, accessible device, but the error outranks them: a
        // device can go between the look at its path and the open.
        QTest::newRow("vanished while opening")
            << int(QSerialPort::DeviceNotFoundError) << "" << true << true << "root"
            << "dialout" << 0660u << absent;
        // The group may read and write it: joining the group helps.
        QTest::newRow("0660, not in the group")
            << denied << "Permission denied" << true << false << "root"
            << "dialout" << 0660u << joinDialout;
        // 02660 & 0060 is 0060, just as for 0660, so the setgid bit must not alter the advice.
        QTest::newRow("2660 (setgid), not in the group")
            << denied << "Permission denied" << true << false << "root"
            << "dialout" << 02660u << joinDialout;
        QTest::newRow("0660, group unknown")
            << denied << "Permission denied" << true << false << "root"
            << "" << 0660u
            << "Permission denied: your user may not use this device. Join the group that owns "
               "serial devices and log in again.";
        // Only the owner may read and write it: the group is no way in.
        QTest::newRow("0600 of root") << denied << "Permission denied" << true << false << "root"
                                      << "root" << 0600u
                                      << "Permission denied: only its owner \"root\" may read and "
                                         "write this device (mode 0600)."
                + askAdmin;
        // Joining the group is no help unless both group bits are set: 0640 & 0060 is 0040, read
        // without write.
        QTest::newRow("0640, the group only reads")
            << denied << "Permission denied" << true << false << "uucp"
            << "dialout" << 0640u
            << "Permission denied: only its owner \"uucp\" may read and write this device (mode "
               "0640)."
                + askAdmin;
        // Here the group has write without read, again half of what is needed. With the owner
        // empty, the sentence drops the quoted name instead of showing empty quotes.
        QTest::newRow("0620 of a terminal, owner unknown")
            << denied << "Permission denied" << true << false << ""
            << "tty" << 0620u
            << "Permission denied: only its owner may read and write this device (mode 0620)."
                + askAdmin;
        // Neither advice fits: the facts as they are.
        QTest::newRow("0666 refused all the same")
            << denied << "Permission denied" << true << false << "root"
            << "dialout" << 0666u
            << "Permission denied: your user may not use this device (owner \"root\", group "
               "\"dialout\", mode 0666).";
        // Mode 0 still prints as four octal digits, and an empty owner or group becomes the
        // unquoted word unknown.
        QTest::newRow("0000, nothing known")
            << denied << "Permission denied" << true << false << ""
            << "" << 0u
            << "Permission denied: your user may not use this device (owner unknown, group "
               "unknown, mode 0000).";
        // The error code is the same PermissionError; the accessible flag and the system text are
        // what differ from the refused 0666 row.
        QTest::newRow("0666, busy")
            << denied << "Device or resource busy" << true << true << "root"
            << "dialout" << 0666u << "The device is busy: another program is using it.";
        QTest::newRow("other system text")
            << int(QSerialPort::OpenError) << "Input/output error" << true << true << "root"
            << "dialout" << 0660u << "Input/output error";
        // An empty reason is a valid result: this system text says nothing useful, so it is
        // dropped, unlike the one in the row before.
        QTest::newRow("nothing to say")
            << int(QSerialPort::UnknownError) << "Unknown error" << true << true << "root"
            << "dialout" << 0660u << "";
    }

    void reason()
    {
        QFETCH(int, error);
        QFETCH(QString, systemText);
        QFETCH(bool, exists);
        QFETCH(bool, accessible);
        QFETCH(QString, owner);
        QFETCH(QString, group);
        QFETCH(unsigned, mode);
        QFETCH(QString, expected);
        DeviceFacts facts;
        facts.exists = exists;
        facts.accessible = accessible;
        facts.owner = owner;
        facts.group = group;
        facts.mode = mode;
        QCOMPARE(openFailureReason(QSerialPort::SerialPortError(error), systemText, facts),
                 expected);
    }

    // The owner keeps read and write in all four modes (0640 & 0600 is 0600), so the file must
    // come out accessible to whoever runs the test.
    void factsOfAPath_data()
    {
        QTest::addColumn<unsigned>("mode");
        QTest::newRow("0600") << 0600u;
        QTest::newRow("0640") << 0640u;
        QTest::newRow("0660") << 0660u;
        QTest::newRow("2660") << 02660u;
    }

    void factsOfAPath()
    {
        QFETCH(unsigned, mode);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("ttyV0"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Set after creation because a new file's mode depends on the umask, while chmod does not.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);

        const DeviceFacts facts = describeDevice(path);
        QVERIFY(facts.exists);
        // Permission and setgid bits without the file type: st_mode of the regular file in the
        // last row is 0102660, and facts.mode must be 02660.
        QCOMPARE(facts.mode, mode);
        // A new file belongs to the effective user, hence geteuid(). The lookup gives null for an
        // id without an account entry, so the pointer is checked before pw_name is read.
        const struct passwd *user = ::getpwuid(::geteuid());
        QVERIFY(user);
        QCOMPARE(facts.owner, QString::fromLocal8Bit(user->pw_name));
        const struct group *group = ::getgrgid(::getegid());
        QVERIFY(group);
        QCOMPARE(facts.group, QString::fromLocal8Bit(group->gr_name));
        // The superuser may open anything; anyone else only what the owner
        // bits grant.
        QCOMPARE(facts.accessible, ::geteuid() == 0 || (mode & 0600) == 0600);
    }

    // A path that leads nowhere still gets an answer, with both flags false as in the "gone" row
    // above.
    void factsOfAMissingPath()
    {
        const DeviceFacts missing = describeDevice(QStringLiteral("/nonexistent/tty/0"));
        QVERIFY(!missing.exists);
        QVERIFY(!missing.accessible);
    }
};

// Runs on a QCoreApplication, so no display is needed. The .moc include below supplies the
// meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestOpenFailure)
#include "tst_openfailure.moc"
