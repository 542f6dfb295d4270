#include "VirtualInstrument.h"

#include <QDir>
#include <QProcessEnvironment>

namespace {
constexpr int kReadyTimeoutMs = 10000;
}

bool VirtualInstrument::start(const QString &instrumentPath, const QString &portDir,
                              const QString &workDir, const QString &name,
                              const QStringList &options)
{
    m_name = name;
    const qsizetype model = options.indexOf(QStringLiteral("--model"));
    if (model >= 0 && model + 1 < options.size() && options.at(model + 1).size() == 1)
        m_model = options.at(model + 1).at(0).toLatin1();
    m_recordPath = QDir(workDir).filePath(name + QStringLiteral(".record"));
    const QStringList arguments =
        QStringList{QStringLiteral("--port-dir"), portDir,     QStringLiteral("--name"), name,
                    QStringLiteral("--record"),   m_recordPath}
        + options;
    if (!m_process.start(instrumentPath, arguments, QProcessEnvironment::systemEnvironment(),
                         QDir(workDir).filePath(name + QStringLiteral(".instrument.log")), true))
        return false;
    return waitForReady(kReadyTimeoutMs);
}

bool VirtualInstrument::waitForReady(int timeoutMs)
{
    const QByteArray prefix = "READY ";
    const QByteArray line = m_process.readLine(timeoutMs);
    if (!line.startsWith(prefix))
        return false;
    m_portPath = QString::fromLocal8Bit(line.mid(prefix.size()));
    return true;
}
