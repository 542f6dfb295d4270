/*
 * Builds and owns what an end-to-end test needs: a scratch directory, an X server with a
 * connection to it, virtual instruments and running panels. setUp() has to succeed before an
 * instrument or panel is added, since both use its directories and panels also need the display.
 * Instruments and panels meet through the port directory they share. A step that fails leaves its
 * reason in m_why.
 */
#include "Rig.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>

namespace {

// SCOPELET_E2E_SEED when it holds a number, else a random seed.
quint32 chooseSeed()
{
    // An unset variable or one such as "-1" does not parse and leads to a random seed, while "0"
    // is a valid seed.
    bool ok = false;
    const quint32 given = qEnvironmentVariable("SCOPELET_E2E_SEED").toUInt(&ok);
    return ok ? given : QRandomGenerator::system()->generate();
}

} // namespace

Rig::Rig()
    : m_seed(chooseSeed())
{
}

Rig::~Rig()
{
    // The program first, so that it closes its ports while the instruments
    // still listen; then the instruments; the X server last.
    for (auto &panel : m_panels)
        panel->process().stop();
    // Panels hold references to m_x and m_input, so they go before the connection is closed.
    m_panels.clear();
    m_instruments.clear();
    // Closed while its server still runs.
    m_x.close();
    m_server.stop();
}

bool Rig::setUp(QSize screenSize)
{
    // mkdir() fails on a directory that exists, so setUp() works once per rig. The runtime
    // directory is for its owner alone, as XDG_RUNTIME_DIR requires.
    if (!m_scratch.isValid() || !QDir(m_scratch.path()).mkdir(QStringLiteral("ports"))
        || !QDir(m_scratch.path()).mkdir(QStringLiteral("runtime"))
        || ::chmod(QFile::encodeName(runtimeDir()).constData(), 0700) != 0) {
        m_why = QStringLiteral("no scratch directory");
        return false;
    }
    if (!m_server.start(QDir(workDir()).filePath(QStringLiteral("xvfb.log")), screenSize)) {
        m_why = QStringLiteral("Xvfb did not start");
        return false;
    }
    if (!m_x.open(m_server.display())) {
        m_why = QStringLiteral("cannot connect to ") + m_server.display();
        return false;
    }
    // The display's name is taken only once the server has started.
    m_input.setDisplay(m_server.display());
    return true;
}

QString Rig::portDir() const { return QDir(m_scratch.path()).filePath(QStringLiteral("ports")); }

QString Rig::workDir() const { return m_scratch.path(); }

// Only the path is given; setUp() does not create this directory.
QString Rig::configDir() const
{
    return QDir(m_scratch.path()).filePath(QStringLiteral("config"));
}

QString Rig::runtimeDir() const
{
    return QDir(m_scratch.path()).filePath(QStringLiteral("runtime"));
}

// Without a --seed of its own, an instrument gets the rig's seed plus the number already added:
// with seed 100 the third gets 102, so they differ yet can be repeated. The rig keeps ownership,
// and the pointer holds until the rig is destroyed.
VirtualInstrument *Rig::addInstrument(const QString &name, const QStringList &options)
{
    QStringList seeded = options;
    if (!options.contains(QStringLiteral("--seed")))
        seeded << QStringLiteral("--seed")
               << QString::number(m_seed + static_cast<quint32>(m_instruments.size()));
    auto instrument = std::make_unique<VirtualInstrument>();
    if (!instrument->start(QStringLiteral(SCOPELET_INSTRUMENT_PATH), portDir(), workDir(), name,
                           seeded)) {
        m_why = QStringLiteral("instrument %1: %2").arg(name, instrument->why());
        return nullptr;
    }
    m_instruments.push_back(std::move(instrument));
    return m_instruments.back().get();
}

FrontPanel *Rig::startPanel() { return startPanelWithPortDir(portDir()); }

// An empty value also sets emptyPortDir, without which start() would refuse it. Logs are numbered
// from 1 by the panels already running under the rig, so a failed start leaves its number to the
// next.
FrontPanel *Rig::startPanelWithPortDir(const QString &value)
{
    auto panel = std::make_unique<FrontPanel>(m_x, m_input);
    const QString log =
        QDir(workDir()).filePath(QStringLiteral("scopelet-%1.log").arg(m_panels.size() + 1));
    if (!panel->start({QStringLiteral(SCOPELET_PROGRAM_PATH), m_server.display(), value,
                       runtimeDir(), log, configDir(), value.isEmpty()})) {
        m_why = QStringLiteral("the program did not start");
        return nullptr;
    }
    m_panels.push_back(std::move(panel));
    return m_panels.back().get();
}

// The picture goes into the work directory, so keepArtifacts() takes it along if called
// afterwards.
void Rig::keepPicture(const QImage &image, const QString &name)
{
    image.save(QDir(workDir()).filePath(name + QStringLiteral(".png")));
}

QString Rig::keepArtifacts(const QString &testName)
{
    QString safeName = testName;
    // A run of other characters becomes one underscore: "a b/(c" turns into "a_b_c".
    safeName.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]+")), QStringLiteral("_"));
    const QString target = QDir(QStringLiteral(SCOPELET_E2E_ARTIFACTS)).filePath(safeName);
    // QFile::copy() does not overwrite, so an earlier run's files have to go first.
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    QDirIterator files(workDir(), QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile::copy(path, QDir(target).filePath(QFileInfo(path).fileName()));
    }
    return target;
}

// Events are handled during the wait, and a condition that already holds returns at once.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}
