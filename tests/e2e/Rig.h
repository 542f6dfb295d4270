#pragma once
// One test's world: a scratch directory with a private port directory and
// a private runtime directory (0700), its own X server, virtual instruments
// in the port directory, and the program under test. Everything it started
// ends, by process id, when the rig goes; when the test failed, its records,
// logs and pictures are kept under the build tree's e2e-artifacts folder.
//
// Every instrument runs with a seed for its noise and faults: the rig's
// seed, plus the instrument's number among those it started (from 0). The
// rig's seed is SCOPELET_E2E_SEED when set (to replay a failure), else
// random; a failed test prints it.
// SCOPELET_E2E_INSTRUMENT=board puts the emulated board in the
// instruments' place (VirtualInstrument.h).

#include "FrontPanel.h"
#include "VirtualInstrument.h"
#include "XClient.h"
#include "XInput.h"
#include "XServer.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

// Bounds of the waits, generous for a loaded machine; none is a pause that
// a test relies on.
inline constexpr int kStartMs = 30000;   // search through a few silent ports
inline constexpr int kWireMs = 15000;    // a click's bytes reach the line
inline constexpr int kPictureMs = 15000; // a picture shows what is expected
inline constexpr int kExitMs = 15000;

class Rig {
public:
    Rig();
    ~Rig();

    // Sets everything up, the X server with one screen of the given size;
    // false (with why()) on failure.
    bool setUp(QSize screenSize = XServer::kScreenSize);
    QString why() const { return m_why; }

    // The random seed that the instruments' own seeds derive from.
    quint32 seed() const { return m_seed; }

    QString portDir() const;
    QString workDir() const;
    QString runtimeDir() const;
    // The program's configuration folder (XDG_CONFIG_HOME): the test's own,
    // kept across the program's restarts within the test.
    QString configDir() const;

    // Starts an instrument named name in the port directory, with the
    // rig's seed unless the options give one. Null (with why()) when it did
    // not start, or on the emulated board when the options ask for what
    // only the virtual instrument has.
    VirtualInstrument *addInstrument(const QString &name, const QStringList &options);
    // Starts a copy of the program (each gets its own log).
    FrontPanel *startPanel();
    // Starts a copy with SCOPELET_PORT_DIR set to value instead of the port
    // directory: a path that is no port directory, or the empty value.
    FrontPanel *startPanelWithPortDir(const QString &value);

    XClient &x() { return m_x; }
    XInput &input() { return m_input; }

    // Keeps a picture among the artefacts of a failed test.
    void keepPicture(const QImage &image, const QString &name);
    // Copies the scratch directory to the artefacts folder; the path.
    QString keepArtifacts(const QString &testName);

private:
    QTemporaryDir m_scratch;
    XServer m_server;
    XClient m_x;
    XInput m_input;
    std::vector<std::unique_ptr<VirtualInstrument>> m_instruments;
    std::vector<std::unique_ptr<FrontPanel>> m_panels;
    QString m_why;
    quint32 m_seed = 0;
};

// Waits (bounded) until condition holds; true if it did.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs);
