// The single-instance guard across real processes: a second copy is told,
// a copy killed without warning leaves no stale lock behind, and a link in
// the lock file's place is never followed.

#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>

#include <unistd.h>

class TstSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    }

    void secondCopyIsToldAndACrashLeavesNoLock()
    {
        // A child that takes the guard and then waits to be killed.
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold")});
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readAll().trimmed(), QByteArray("held"));

        QVERIFY(SingleInstance::alreadyRunning("velmar_scopelet_test"));

        holder.kill(); // SIGKILL: no chance to clean up
        QVERIFY(holder.waitForFinished(10000));
        QVERIFY(!SingleInstance::alreadyRunning("velmar_scopelet_test"));
    }

    void childrenDoNotInheritTheLock()
    {
        // The holder starts a long-lived child and is then killed; had the
        // child inherited the lock file, the guard would stay taken.
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--hold-with-child")});
        QVERIFY(holder.waitForReadyRead(10000));
        const QList<QByteArray> words = holder.readAll().trimmed().split(' ');
        QCOMPARE(words.value(0), QByteArray("held"));
        const qint64 childPid = words.value(1).toLongLong();
        QVERIFY(childPid > 0);

        holder.kill();
        QVERIFY(holder.waitForFinished(10000));
        const bool taken = SingleInstance::alreadyRunning("velmar_scopelet_child");
        ::kill(pid_t(childPid), SIGKILL);
        QVERIFY(!taken);
    }

    // A symbolic link where the lock file belongs is not followed: the lock
    // file takes its place, the file it named is untouched, the guard holds,
    // and the end of the run takes the lock file away.
    void aLinkInPlaceOfTheLockIsReplaced()
    {
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("target"));
        {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep");
        }
        const QString lock = m_runtime.filePath(QStringLiteral("velmar_scopelet_link.lock"));
        QVERIFY(QFile::link(target, lock));

        QVERIFY(!SingleInstance::alreadyRunning("velmar_scopelet_link"));
        QVERIFY(!QFileInfo(lock).isSymLink());
        QVERIFY(QFileInfo(lock).isFile());
        QVERIFY(SingleInstance::alreadyRunning("velmar_scopelet_link")); // a second copy
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep"));

        SingleInstance::release();
        QVERIFY(!QFileInfo::exists(lock));
    }

private:
    QTemporaryDir m_runtime;
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--hold") == 0) {
        if (SingleInstance::alreadyRunning("velmar_scopelet_test"))
            return 2;
        fputs("held\n", stdout);
        fflush(stdout);
        for (;;)
            pause();
    }
    if (argc > 1 && qstrcmp(argv[1], "--hold-with-child") == 0) {
        if (SingleInstance::alreadyRunning("velmar_scopelet_child"))
            return 2;
        qint64 pid = 0;
        if (!QProcess::startDetached(QStringLiteral("sleep"), {QStringLiteral("30")}, {}, &pid))
            return 3;
        printf("held %lld\n", static_cast<long long>(pid));
        fflush(stdout);
        for (;;)
            pause();
    }
    QCoreApplication app(argc, argv);
    TstSingleInstance t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_singleinstance.moc"
