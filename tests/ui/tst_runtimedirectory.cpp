// The runtime directory the program supplies when XDG_RUNTIME_DIR is unset:
// a private directory of the user's under the temp directory, never one that
// someone else could have planted there.

#include "app/RuntimeDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

// QTest runs init() and cleanup() around each data row as well as each plain test, so a row starts
// with nothing at the default's path and no runtime directory set.
class TstRuntimeDirectory : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_tmp.isValid());
        // Tests compare against this exact path, so the name has to match the one the program
        // builds; effective user 1000 gives "runtime-1000".
        m_expected = m_tmp.path() + QStringLiteral("/runtime-") + QString::number(geteuid());
        // Points the temp directory at the test's own, so the real one is not touched.
        qputenv("TMPDIR", m_tmp.path().toUtf8());
        qunsetenv("XDG_RUNTIME_DIR");
    }

    void cleanup()
    {
        // Takes away a regular file or the link itself, and fails harmlessly on a directory, which
        // the next line handles. The link has to go first, or the recursive removal would work
        // through it on the target's contents.
        QFile::remove(m_expected);
        QDir(m_expected).removeRecursively();
        QDir(m_tmp.path() + QStringLiteral("/elsewhere")).removeRecursively();
    }

    void privateDefault_data()
    {
        // What lies at the default's path beforehand, with its mode.
        QTest::addColumn<QString>("found");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("nothing: created") << "nothing" << 0 << true;
        QTest::newRow("own directory 0700") << "dir" << 0700 << true;
        QTest::newRow("own directory 0755: narrowed") << "dir" << 0755 << true;
        QTest::newRow("own directory 0777: narrowed") << "dir" << 0777 << true;
        QTest::newRow("symbolic link to a directory") << "symlink" << 0 << false;
        QTest::newRow("regular file") << "file" << 0 << false;
        // Mode 0700 is otherwise acceptable, so ownership alone decides this row.
        QTest::newRow("someone else's directory") << "foreign" << 0700 << false;
    }

    void privateDefault()
    {
        QFETCH(QString, found);
        QFETCH(int, mode);
        QFETCH(bool, accepted);
        const std::string path = m_expected.toStdString();
        if (found == QStringLiteral("foreign") && geteuid() != 0)
            QSKIP("only root can make a directory of another user's");
        if (found == QStringLiteral("dir") || found == QStringLiteral("foreign")) {
            QVERIFY(mkdir(path.c_str(), 0700) == 0);
            // mkdir() masks its mode with the umask: under 022, asking for 0777 would give 0755.
            // chmod() sets the row's mode exactly.
            QVERIFY(chmod(path.c_str(), mode_t(mode)) == 0);
        }
        if (found == QStringLiteral("foreign"))
            QVERIFY(chown(path.c_str(), 65534, 65534) == 0);
        if (found == QStringLiteral("symlink")) {
            const QString target = m_tmp.path() + QStringLiteral("/elsewhere");
            QVERIFY(QDir().mkdir(target));
            QVERIFY(QFile::link(target, m_expected));
        }
        if (found == QStringLiteral("file")) {
            QFile file(m_expected);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        RuntimeDirectory::supplyDefault();

        if (!accepted) {
            QVERIFY(qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"));
            // Asked directly as well, the refusal shows as an empty path.
            QCOMPARE(QString::fromStdString(RuntimeDirectory::privateDefault()), QString());
            return;
        }
        QCOMPARE(qEnvironmentVariable("XDG_RUNTIME_DIR"), m_expected);
        struct stat st {};
        // lstat() does not follow a link, so one left at the path would fail the directory check.
        QVERIFY(lstat(path.c_str(), &st) == 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_uid, geteuid());
        // The mask drops the file type but keeps the setuid, setgid and sticky bits, so those must
        // be clear too. A directory found as 0755 must have become 0700 by now.
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
    }

    void aSetRuntimeDirectoryIsLeftAlone()
    {
        const QString own = m_tmp.path() + QStringLiteral("/own");
        QVERIFY(QDir().mkdir(own));
        qputenv("XDG_RUNTIME_DIR", own.toUtf8());
        RuntimeDirectory::supplyDefault();
        QCOMPARE(qEnvironmentVariable("XDG_RUNTIME_DIR"), own);
        QCOMPARE(QString::fromStdString(RuntimeDirectory::path()), own);
        // The default must not even be created when the variable already names a usable directory.
        QVERIFY(!QFileInfo::exists(m_expected));
    }

    void aRuntimeDirectoryOthersMayWriteIsPassedOver()
    {
        const QString shared = m_tmp.path() + QStringLiteral("/shared");
        QVERIFY(QDir().mkdir(shared));
        QVERIFY(chmod(shared.toUtf8().constData(), 0777) == 0);
        qputenv("XDG_RUNTIME_DIR", shared.toUtf8());
        // path() falls back to the default although the variable is still set.
        QCOMPARE(QString::fromStdString(RuntimeDirectory::path()), m_expected);
    }

private:
    QTemporaryDir m_tmp;
    QString m_expected;
};

QTEST_GUILESS_MAIN(TstRuntimeDirectory)
#include "tst_runtimedirectory.moc"
