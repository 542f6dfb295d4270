/*
 * Drives the program as a user would and judges the outcome from two sides: the instrument's
 * record of what came down the line, and pictures grabbed from the screen. Most checks poll a
 * condition through waitUntil, so a loaded machine slows a test rather than failing it. Checks on
 * the line take an event number, since, which must be read from the record before the action, so
 * that older commands are not mistaken for its result. The bool helpers and startAndFind leave
 * their reason in m_why, which is also written while polling and so means something only after a
 * failure.
 */
#include "RigTest.h"

#include "TracePicture.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <optional>

void RigTest::setUpRig(QSize screenSize)
{
    // The old rig must be gone before the new one is built; assigning straight from make_unique
    // would build the second world while the first still ran.
    m_rig.reset();
    m_rig = std::make_unique<Rig>();
    m_why.clear();
    // QVERIFY2 returns from this function only. A test that calls it again in mid-run still
    // continues after a failure, unless it asks QTest::currentTestFailed().
    QVERIFY2(m_rig->setUp(screenSize), qPrintable(m_rig->why()));
}

void RigTest::tearDownRig()
{
    // Artefacts are copied before the reset below, because the scratch directory is removed
    // together with the rig. A failed data row "slow" of a function "edges" is kept under
    // "edges-slow"; without a data row the tag is null and the name is the function's alone.
    if (m_rig && QTest::currentTestFailed()) {
        QString name = QString::fromLatin1(QTest::currentTestFunction());
        if (const char *row = QTest::currentDataTag())
            name += QStringLiteral("-") + QString::fromUtf8(row);
        qWarning("kept the records, logs and pictures in %s",
                 qPrintable(m_rig->keepArtifacts(name)));
        qWarning("the instruments' seed was %u: SCOPELET_E2E_SEED=%u replays their noise and "
                 "faults",
                 m_rig->seed(), m_rig->seed());
    }
    m_rig.reset();
}

// The panel stays owned by the rig, also when this returns null after starting it.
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
    // Counting from event 0 takes in the whole record, so the instrument must be one that no
    // earlier copy of the program has sent settings to; otherwise the old commands satisfy the
    // wait at once.
    if (!waitForCommands(instrument, 0, commandsPerSend(instrument.model()), kStartMs)) {
        // The right side is evaluated before the assignment, so the reason that waitForCommands
        // left in m_why ends up behind the new prefix.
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
        // More commands than asked for also pass, since a poll may find several that arrived
        // together. Percent events are not counted.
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
            // The record is read anew at each poll and only the newest command is judged. Settings
            // passed through on the way, as during a drag, may mismatch without harm as long as
            // the last one fits in time.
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
    // Silence can only be shown by waiting out the whole time, so this is a fixed wait and not a
    // waitUntil. Percent events count as noise here too, unlike in waitForCommands.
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
    // Byte 6 of the eight holds the level. The cast to quint8 keeps levels above 127 from turning
    // negative where char is signed; a command of another length gets -1.
    const int level = event.bytes.size() == 8 ? quint8(event.bytes.at(6)) : -1;
    // With a range of 100..120 and a level of 115, the wanted bytes are built with 115, so the
    // comparison below rests on the other bytes alone. A level of 125 does not fit, and the wanted
    // bytes then carry 100, merely to have something to print.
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
    // Kept outside the condition so that the picture saved and measured on failure is the very one
    // that was tested last, not a later grab.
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
            // Changes add up over the whole wait and an unchanged poll does not reset them.
            // Demanding some trace blue keeps a blank chart or a failed grab from counting, as
            // differingFraction reports 1.0 for pictures of unequal size.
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

bool RigTest::waitForSweeps(FrontPanel &panel, const std::function<bool(const QImage &)> &test,
                            const QString &what, int count)
{
    QImage previous;
    QImage lastFailing;
    int passed = 0;
    const bool shown = waitUntil(
        [&] {
            const QImage now = panel.grab(placeOf(Control::Chart));
            // A picture seen before, or one without a trace, is passed over: it neither adds to
            // the row nor breaks it.
            if (now.isNull() || now == previous || countPixels(now, isTraceBlue) == 0)
                return false;
            previous = now;
            if (test(now)) {
                ++passed;
            } else {
                // One failing sweep starts the row afresh: with a count of 3, pass, pass, fail,
                // pass leaves passed at 1.
                passed = 0;
                lastFailing = now;
            }
            return passed >= count;
        },
        kPictureMs);
    if (shown)
        return true;
    if (!lastFailing.isNull())
        rig().keepPicture(lastFailing,
                          QStringLiteral("chart-not-")
                              + QString(what).replace(QLatin1Char(' '), QLatin1Char('-')));
    m_why = QStringLiteral("the chart did not show %1 in %2 sweeps in a row (%3 did)")
                .arg(what)
                .arg(count)
                .arg(passed);
    return false;
}

QImage RigTest::toggleLook(FrontPanel &panel)
{
    panel.rest();
    return panel.grab(placeOf(Control::Toggle));
}

bool RigTest::dragSliderTo(FrontPanel &panel, VirtualInstrument &instrument, int level,
                           const ExpectedCommand &others, int &sent)
{
    // Taken before the drag, as the program may send commands while the handle is still moving.
    const qsizetype since = instrument.record().size();
    if (!panel.drag(trackBarTop(), trackBarPointFor(level)) || !panel.rest()) {
        m_why = QStringLiteral("xdotool could not drag");
        return false;
    }
    ExpectedCommand expected = others;
    // The level range in others is overwritten; a level of 60 accepts 50..70. The caller gets the
    // exact value in sent, which is left alone on failure.
    expected.levelLow = level - kLevelSlack;
    expected.levelHigh = level + kLevelSlack;
    if (!waitForSent(instrument, since, expected))
        return false;
    sent = quint8(only(instrument.record().from(since), {WireEvent::Command}).last().bytes.at(6));
    return true;
}

// The entry's enum value is the number of Down presses, so TriggerAtTenPercent takes seven. The
// enum must therefore follow the menu's order, or another entry is chosen without any error here.
bool RigTest::chooseFromChartMenu(FrontPanel &panel, ChartMenuEntry entry)
{
    // The first Down selects the first entry.
    return chooseFromPopup(panel, placeOf(Control::Chart).center(), 3, static_cast<int>(entry),
                           QStringLiteral("the chart's context menu"));
}

bool RigTest::chooseFromSelector(FrontPanel &panel, Control selector, int steps)
{
    // The list opens with the chosen entry selected.
    return chooseFromPopup(panel, clickPointOf(selector), 1, steps,
                           QStringLiteral("the selector's list"));
}

bool RigTest::chooseFromPopup(FrontPanel &panel, QPoint at, int button, int downs,
                              const QString &what)
{
    // The windows already open are noted before the click, since the popup is recognised only by
    // an id that is not among them.
    const QList<TopWindow> before = panel.boxes();
    const auto isNew = [&](const TopWindow &w) {
        return std::none_of(before.begin(), before.end(),
                            [&](const TopWindow &b) { return b.id == w.id; });
    };
    std::optional<TopWindow> popup;
    if (!panel.clickAt(at, button)
        || !waitUntil(
            [&] {
                for (const TopWindow &w : panel.boxes()) {
                    if (isNew(w))
                        popup = w;
                }
                return popup.has_value();
            },
            kPictureMs)) {
        m_why = what + QStringLiteral(" did not open");
        return false;
    }
    // Steps of -2 press Up twice; 0 presses no arrow and Return takes the entry already selected.
    const QString key = downs < 0 ? QStringLiteral("Up") : QStringLiteral("Down");
    for (int i = 0; i < std::abs(downs); ++i) {
        if (!rig().input().key(key)) {
            m_why = QStringLiteral("xdotool could not press ") + key;
            return false;
        }
    }
    // The popup is followed by its id and not by the number of boxes, because the chosen entry may
    // itself open a new one.
    const auto gone = [&] {
        const QList<TopWindow> now = panel.boxes();
        return std::none_of(now.begin(), now.end(),
                            [&](const TopWindow &w) { return w.id == popup->id; });
    };
    if (rig().input().key(QStringLiteral("Return")) && waitUntil(gone, kPictureMs))
        return true;
    m_why = what + QStringLiteral(" did not close");
    return false;
}

// Samples every 50 ms, so a box that comes and goes between two looks can be missed. The -1 for a
// program that ended keeps that apart from 0, no box shown.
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
    // The last window in the list is taken as the top one. Its id is remembered so that another
    // box appearing meanwhile does not hide that this one has gone.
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

// The model is the character '2', not the number 2, which would give two commands.
int commandsPerSend(char model) { return model == '2' ? 1 : 2; }
