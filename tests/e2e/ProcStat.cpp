#include "ProcStat.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QTest>

#include <unistd.h>

double cpuSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1.0;
    const QByteArray stat = file.readAll();
    // The command name is in parentheses and may hold blanks: count the
    // fields from after its closing one (state is field 3).
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    constexpr int kUtime = 14 - 3;
    constexpr int kStime = 15 - 3;
    if (fields.size() <= kStime)
        return -1.0;
    const double ticks = fields.at(kUtime).toDouble() + fields.at(kStime).toDouble();
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

double cpuShareOver(qint64 pid, int ms)
{
    const double before = cpuSeconds(pid);
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(ms);
    const double after = cpuSeconds(pid);
    if (before < 0 || after < 0)
        return -1.0;
    return (after - before) / (double(clock.elapsed()) / 1000.0);
}
