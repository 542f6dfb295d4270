#include "RigTest.h"

#include "TracePicture.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>

void RigTest::setUpRig(QSize screenSize)
{
    m_rig.reset();
    m_rig = std::make_unique<Rig>();
    m_why.clear();
    QVERIFY2(m_rig->setUp(screenSize), qPrintable(m_rig->why()));
}

void RigTest::tearDownRig()
{
    if (m_rig && QTest::currentTestFailed()) {
        QString name = QString::fromLatin1(QTest::currentTestFunction());
        if (const char *row = QTest::currentDataTag())
            name += QStringLiteral("-") + QString::fromUtf8(row);
        qWarning("kept the records, logs and pictures in %s",
                 qPrintable(m_rig->keepArtifacts(name)));
    }
    m_rig.reset();
}

FrontPanel *RigTest::startAndFind(VirtualInstrument &instrument)
{
    FrontPanel *panel = rig().startPanel();
    if (!panel) {
        m_why = rig().why();
        return nullptr;
    }
    if (!panel->waitForMainWindow(kStartMs)) {
        m_why = QStringLiteral("the main window was not shown");
        return nullptr;
    }
    if (!waitForCommands(instrument, 0, commandsPerSend(instrument.model()), kStartMs)) {
        m_why =
            QStringLiteral("the first settings did not reach %1: ").arg(instrument.name()) + m_why;
        return nullptr;
    }
    return panel;
}

bool RigTest::waitForCommands(VirtualInstrument &instrument, qsizetype since, int count,
                              int timeoutMs)
{
    const auto enough = [&] {
        return only(instrument.record().from(since), {WireEvent::Command}).size() >= count;
    };
    if (waitUntil(enough, timeoutMs))
        return true;
    m_why = QStringLiteral("fewer than %1 settings commands after event %2; the line had: %3")
                .arg(count)
                .arg(since)
                .arg(describe(instrument.record().from(since)).join(QStringLiteral(" | ")));
    return false;
}

bool RigTest::waitForSent(VirtualInstrument &instrument, qsizetype since,
                          const ExpectedCommand &expected, int timeoutMs)
{
    return waitUntil(
        [&] {
            const QList<WireEvent> sent =
                only(instrument.record().from(since), {WireEvent::Command});
            if (sent.isEmpty()) {
                m_why = QStringLiteral("no settings command was sent");
                return false;
            }
            return matches(sent.last(), expected);
        },
        timeoutMs);
}

bool RigTest::staysQuiet(VirtualInstrument &instrument, qsizetype since, int quietMs)
{
    QTest::qWait(quietMs);
    const QList<WireEvent> sent =
        only(instrument.record().from(since), {WireEvent::Command, WireEvent::Percent});
    if (sent.isEmpty())
        return true;
    m_why = QStringLiteral("expected no settings, the line had: ")
        + describe(sent).join(QStringLiteral(" | "));
    return false;
}

bool RigTest::matches(const WireEvent &event, const ExpectedCommand &expected)
{
    const int level = event.bytes.size() == 8 ? quint8(event.bytes.at(6)) : -1;
    const bool levelFits = level >= expected.levelLow && level <= expected.levelHigh;
    // The level is compared with its range, every other byte exactly.
    const QByteArray wanted =
        settingsCommand(expected.code, expected.frequency, expected.duty,
                        quint8(levelFits ? level : expected.levelLow), expected.edge);
    if (event.kind == WireEvent::Command && levelFits && event.bytes == wanted)
        return true;
    m_why = QStringLiteral("sent %1, expected %2 with a level of %3..%4")
                .arg(describe({event}).join(QString()),
                     describe({WireEvent{WireEvent::Command, 0, wanted}}).join(QString()))
                .arg(expected.levelLow)
                .arg(expected.levelHigh);
    return false;
}

bool RigTest::waitForChart(FrontPanel &panel, const std::function<bool(const QImage &)> &test,
                           const QString &what, int timeoutMs)
{
    QImage last;
    const bool shown = waitUntil(
        [&] {
            last = panel.grab(placeOf(Control::Chart));
            return test(last);
        },
        timeoutMs);
    if (shown)
        return true;
    rig().keepPicture(last,
                      QStringLiteral("chart-not-")
                          + QString(what).replace(QLatin1Char(' '), QLatin1Char('-')));
    const TraceShape shape = traceShape(last);
    m_why = QStringLiteral("the chart did not show %1 (trace pixels %2, edge crossings %3)")
                .arg(what)
                .arg(shape.bluePixels)
                .arg(shape.edgeCrossings);
    return false;
}

bool RigTest::chartKeepsChanging(FrontPanel &panel, int timeoutMs)
{
    // Three different pictures in a row: the free-running wave sits at a
    // different place in every sweep, so only new sweeps change it.
    QImage previous = panel.grab(placeOf(Control::Chart));
    int changes = 0;
    const bool changing = waitUntil(
        [&] {
            const QImage now = panel.grab(placeOf(Control::Chart));
            if (differingFraction(previous, now) > 0.0 && countPixels(now, isTraceBlue) > 0)
                ++changes;
            previous = now;
            return changes >= 3;
        },
        timeoutMs);
    if (!changing) {
        rig().keepPicture(previous, QStringLiteral("chart-still"));
        m_why = QStringLiteral("the chart did not keep changing (%1 changes)").arg(changes);
    }
    return changing;
}

int RigTest::mostBoxesOver(FrontPanel &panel, int ms)
{
    int most = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (!panel.isRunning())
            return -1;
        most = std::max(most, int(panel.boxes().size()));
        QTest::qWait(50);
    }
    return most;
}

bool RigTest::dismissBox(FrontPanel &panel)
{
    const QList<TopWindow> boxes = panel.boxes();
    if (boxes.isEmpty() || !panel.closeBox(boxes.last())) {
        m_why = QStringLiteral("no box to close");
        return false;
    }
    const unsigned long top = boxes.last().id;
    const auto gone = [&] {
        const QList<TopWindow> now = panel.boxes();
        return std::none_of(now.begin(), now.end(),
                            [top](const TopWindow &w) { return w.id == top; });
    };
    if (waitUntil(gone, kPictureMs))
        return true;
    m_why = QStringLiteral("the box did not close");
    return false;
}

int commandsPerSend(char model) { return model == '2' ? 1 : 2; }
