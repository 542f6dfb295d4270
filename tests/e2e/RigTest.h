#pragma once
// What every end-to-end test case shares: a fresh rig per test function (or
// data row), kept artefacts when it failed, and the steps that recur: start
// the program against an instrument and wait until it has found it, wait
// for a settings command on the line, look at the chart.

#include "Rig.h"
#include "WireRecord.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// A settings command as the instrument should see it; the level may be a
// range when a hand on the slider sets it.
struct ExpectedCommand {
    char code = '1';
    quint32 frequency = 1000;
    quint8 duty = 50;
    int levelLow = 110;
    int levelHigh = 110;
    char edge = 'R';
};

// The chart's context menu, its entries in the order it lists them (the
// separator is no entry).
enum class ChartMenuEntry {
    SaveSweepCsv = 1,
    SaveChartPng,
    CopyChartImage,
    Analysis,
    FrequencyResponse,
    KeepRunningOnTrigger,
    TriggerAtTenPercent,
    TriggerAtTheCentre,
    KeyboardShortcuts,
    CopyReadout,
    RemoveCursors,
    MeasureWholeRecord,
    StartValues,
};

// The toggle looks different when pressed ("stopped"): a darker face and
// another caption change nearly all of it; focus or hover far less.
inline constexpr double kToggleLookChange = 0.5;
// How far a hand on the slider may land from the level it aims at (tenths
// of a volt).
inline constexpr int kLevelSlack = 10;

class RigTest : public QObject {
    Q_OBJECT

protected:
    // Call from init() and cleanup(). A test may call setUpRig() again for
    // a fresh rig whose X server has a screen of another size.
    void setUpRig(QSize screenSize = XServer::kScreenSize);
    void tearDownRig();

    Rig &rig() { return *m_rig; }
    // Why the last helper that returned false failed.
    QByteArray why() const { return m_why.toLocal8Bit(); }

    // Starts the program and waits until its window is shown and the first
    // send of the settings (all its commands, in the framing of the
    // instrument's model) has reached the instrument. Null on failure.
    FrontPanel *startAndFind(VirtualInstrument &instrument);
    // Waits until count settings commands have reached the instrument after
    // its event number since.
    bool waitForCommands(VirtualInstrument &instrument, qsizetype since, int count,
                         int timeoutMs = kWireMs);
    // Waits until the last settings command after event since matches.
    bool waitForSent(VirtualInstrument &instrument, qsizetype since,
                     const ExpectedCommand &expected, int timeoutMs = kWireMs);
    // True when no settings command reaches the instrument after event
    // since within quietMs (several acquisition ticks).
    bool staysQuiet(VirtualInstrument &instrument, qsizetype since, int quietMs);
    // Whether the command matches, with m_why saying how it does not.
    bool matches(const WireEvent &event, const ExpectedCommand &expected);

    // Waits until the chart shows a trace whose picture passes the test.
    bool waitForChart(FrontPanel &panel, const std::function<bool(const QImage &)> &test,
                      const QString &what, int timeoutMs = kPictureMs);
    // Waits until the chart changes: frames are being drawn.
    bool chartKeepsChanging(FrontPanel &panel, int timeoutMs = kPictureMs);
    // Waits until count pictures of the chart in a row, each different from
    // the one before, pass the test: pictures of sweeps drawn one after
    // another, not one picture that happened to be on show.
    bool waitForSweeps(FrontPanel &panel, const std::function<bool(const QImage &)> &test,
                       const QString &what, int count = 3);

    // The toggle as it looks with the pointer away from it; compare with
    // kToggleLookChange.
    QImage toggleLook(FrontPanel &panel);
    // Drags the slider's handle from the top to about level (tenths of a
    // volt) and waits for the command with the other settings as in others;
    // the level actually sent goes to sent.
    bool dragSliderTo(FrontPanel &panel, VirtualInstrument &instrument, int level,
                      const ExpectedCommand &others, int &sent);
    // Opens the chart's context menu with a right click, chooses the entry
    // with the keys as a user may, and waits until the menu has gone.
    bool chooseFromChartMenu(FrontPanel &panel, ChartMenuEntry entry);
    // Opens a selector's list with a click, moves steps entries down (up
    // when negative) from the one chosen, takes it with Return, and waits
    // until the list has gone.
    bool chooseFromSelector(FrontPanel &panel, Control selector, int steps);

    // The most boxes the program showed at once while this watched for ms
    // milliseconds; -1 when the program ended meanwhile.
    int mostBoxesOver(FrontPanel &panel, int ms);
    // Closes the box on top as a user does and waits until it is gone.
    bool dismissBox(FrontPanel &panel);

    QString m_why;

private:
    // Opens a popup (a menu, a selector's list) with a click of that button
    // at a point, presses Down downs times (Up when negative) and Return,
    // and waits until the popup has gone; what names the popup in m_why.
    bool chooseFromPopup(FrontPanel &panel, QPoint at, int button, int downs, const QString &what);

    std::unique_ptr<Rig> m_rig;
};

// The number of settings commands one send puts on the line for a model
// digit: model 2 writes it once, every other model twice.
int commandsPerSend(char model);
