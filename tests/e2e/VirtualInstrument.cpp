/*
 * Launches the instrument a test talks to as a child process and keeps what the test needs to
 * reach it: its port path, its model digit and its record file. start() picks the program, refuses
 * options the board lacks, passes the rest on and then blocks in waitForReady(), which takes the
 * port path from the child's output. A later waitForReady() replaces that path, so one fetched
 * earlier may no longer hold. Each failing branch of start() sets m_why first; waitForReady() by
 * itself does not.
 */
#include "VirtualInstrument.h"

#include <QDir>
#include <QProcessEnvironment>

namespace {
constexpr int kReadyTimeoutMs = 10000;

// What the emulated board lacks among options, or empty: it takes
// --model 3, --circuit and --seed, nothing else.
QString boardLacks(const QStringList &options)
{
    for (qsizetype i = 0; i < options.size(); ++i) {
        const QString &option = options.at(i);
        if (option == QStringLiteral("--circuit") || option == QStringLiteral("--seed")) {
            // Skips the option's value, which is not checked: in {"--seed", "7"} the "7" must not
            // be taken for an option.
            ++i;
        } else if (option == QStringLiteral("--model")) {
            // The bounds test comes before ++i, so a trailing --model without a value is refused
            // instead of read past the end.
            if (i + 1 >= options.size() || options.at(++i) != QStringLiteral("3"))
                return QStringLiteral("a model other than 3");
        } else {
            return option;
        }
    }
    return {};
}
} // namespace

bool VirtualInstrument::onBoard()
{
    return qEnvironmentVariable("SCOPELET_E2E_INSTRUMENT") == QStringLiteral("board");
}

bool VirtualInstrument::start(const QString &instrumentPath, const QString &portDir,
                              const QString &workDir, const QString &name,
                              const QStringList &options)
{
    m_name = name;
    QString program = instrumentPath;
    if (onBoard()) {
#ifdef SCOPELET_BOARD_PATH
        program = QStringLiteral(SCOPELET_BOARD_PATH);
#else
        m_why = QStringLiteral("the emulated board was not built (gcc-avr, libsimavr-dev)");
        return false;
#endif
        const QString lacking = boardLacks(options);
        if (!lacking.isEmpty()) {
            m_why = QStringLiteral("the emulated board has no %1 (the virtual instrument's)")
                        .arg(lacking);
            return false;
        }
    }
    const qsizetype model = options.indexOf(QStringLiteral("--model"));
    // Only a one-character value replaces the digit; otherwise m_model keeps what it had.
    if (model >= 0 && model + 1 < options.size() && options.at(model + 1).size() == 1)
        m_model = options.at(model + 1).at(0).toLatin1();
    // Set before the launch because the child writes to this path and record() reads the same one.
    m_recordPath = QDir(workDir).filePath(name + QStringLiteral(".record"));
    const QStringList arguments =
        QStringList{QStringLiteral("--port-dir"), portDir,     QStringLiteral("--name"), name,
                    QStringLiteral("--record"),   m_recordPath}
        + options;
    if (!m_process.start(program, arguments, QProcessEnvironment::systemEnvironment(),
                         QDir(workDir).filePath(name + QStringLiteral(".instrument.log")), true)) {
        m_why = QStringLiteral("%1 did not start").arg(program);
        return false;
    }
    if (!waitForReady(kReadyTimeoutMs)) {
        m_why = QStringLiteral("no READY line from %1").arg(program);
        return false;
    }
    return true;
}

bool VirtualInstrument::waitForReady(int timeoutMs)
{
    const QByteArray prefix = "READY ";
    const QByteArray line = m_process.readLine(timeoutMs);
    if (!line.startsWith(prefix))
        return false;
    // Reached only for a READY line, so after a failed wait the previous path stays.
    m_portPath = QString::fromLocal8Bit(line.mid(prefix.size()));
    return true;
}
