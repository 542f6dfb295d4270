// The single-instance guard across real processes: a second copy is told,
// and a copy killed without warning leaves no stale lock behind.

#include "app/SingleInstance.h"

#include <QCoreApplication>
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
