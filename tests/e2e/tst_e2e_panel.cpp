// The panel's controls seen from outside: the range follows its button at
// every time base (axis and level sent), a generator value typed beyond its
// top goes out as the top, the trigger-level line dragged on the chart sends
// what the slider would, the shortcuts work from start-up and after a click
// on the chart, the analysis window opens beside the panel, and the
// measurement box on the 5 V range lies where the trace is not.

#include "RigTest.h"
#include "TracePicture.h"

#include <QList>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Room around the chart's plot area (the chart widget's own margins).
constexpr int kPlotLeft = 28;
constexpr int kPlotTop = 8;
constexpr int kPlotRight = 16;
constexpr int kPlotBottom = 18;

QRect plotIn(const QImage &chart)
{
    return QRect(kPlotLeft, kPlotTop, chart.width() - kPlotLeft - kPlotRight,
                 chart.height() - kPlotTop - kPlotBottom);
}

bool isLevelLime(QRgb p) { return qGreen(p) > 200 && qRed(p) < 80 && qBlue(p) < 80; }

// The row of the trigger-level line in a picture of the chart (the row with
// most lime pixels), if any.
std::optional<int> levelLineRow(const QImage &chart)
{
    int bestRow = -1;
    int most = 0;
    for (int y = 0; y < chart.height(); ++y) {
        int lime = 0;
        for (int x = 0; x < chart.width(); ++x)
            lime += isLevelLime(chart.pixel(x, y)) ? 1 : 0;
        if (lime > most) {
            most = lime;
            bestRow = y;
        }
    }
    if (most < chart.width() / 2)
        return std::nullopt;
    return bestRow;
}

// The measurement box's numbers: the near-black pixels of its text, all
// within the plot area (tick labels are lighter and lie outside it).
bool isBoxText(QRgb p) { return qRed(p) < 70 && qGreen(p) < 70 && qBlue(p) < 70; }

QRect boxTextBounds(const QImage &chart)
{
    QRect bounds;
    const QRect plot = plotIn(chart).adjusted(2, 2, -2, -2);
    for (int y = plot.top(); y <= plot.bottom(); ++y) {
        for (int x = plot.left(); x <= plot.right(); ++x) {
            if (isBoxText(chart.pixel(x, y)))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

} // namespace

class PanelTest : public RigTest {
    Q_OBJECT

private slots:
    void init() { setUpRig(); }
    void cleanup() { tearDownRig(); }

    void rangeFollowsItsButton();
    void typedValueBeyondTheTop_data();
    void typedValueBeyondTheTop();
    void levelLineDraggedOnTheChart();
    void keysFromStartUpAndAnalysisBeside_data();
    void keysFromStartUpAndAnalysisBeside();
    void boxClearOfTheTraceOn5V_data();
    void boxClearOfTheTraceOn5V();
    void grownWindowAndSettingsKeptForTheNextRun();
    void cursorsDraggedFromTheTimeAxis();
    void wholeRecordStripAt100us();
};

// With 5V checked, a time base keeps the 0 to 5 V axis (the wave's high
// level near the plot's top) and the slider's 5 V scaling: a drag to the
// slider's middle sends half its position, as on the 5 V range it means.
void PanelTest::rangeFollowsItsButton()
{
    VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());

    qsizetype since = instrument->record().size();
    QVERIFY(panel->click(Control::Range5V));
    QVERIFY(panel->click(Control::Time100us));
    QVERIFY(panel->rest());
    // The slider at its top on 5 V: level 55, above the range.
    QVERIFY2(waitForSent(*instrument, since, {'0', 1000, 50, 55, 55, 'R'}), why());
    QVERIFY2(waitForChart(
                 *panel,
                 [](const QImage &chart) {
                     const TraceShape shape = traceShape(chart);
                     // About 4.6 V: near the top of a 0 to 5 V plot, near
                     // its middle on a 0 to 10 V one.
                     return shape.highRow >= 0 && shape.highRow < chart.height() * 25 / 100;
                 },
                 QStringLiteral("the wave's top near the top of a 0 to 5 V axis")),
             why());
    // No trigger line: the level is above the range.
    QVERIFY(!levelLineRow(panel->grab(placeOf(Control::Chart))));

    since = instrument->record().size();
    QVERIFY(panel->drag(trackBarTop(), trackBarPointFor(50)));
    QVERIFY(panel->rest());
    QVERIFY2(waitForSent(*instrument, since,
                         {'0', 1000, 50, 25 - kLevelSlack / 2, 25 + kLevelSlack / 2, 'R'}),
             why());
}

// A number typed beyond a field's top goes out as the top, not a tenth of it;
// one below the bottom as the bottom.
void PanelTest::typedValueBeyondTheTop_data()
{
    QTest::addColumn<Control>("field");
    QTest::addColumn<int>("typed");
    QTest::addColumn<int>("frequency");
    QTest::addColumn<int>("duty");

    QTest::newRow("frequency 300000") << Control::Frequency << 300000 << 200000 << 50;
    QTest::newRow("duty 150") << Control::Duty << 150 << 1000 << 100;
}

void PanelTest::typedValueBeyondTheTop()
{
    QFETCH(Control, field);
    QFETCH(int, typed);
    QFETCH(int, frequency);
    QFETCH(int, duty);

    VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());

    const qsizetype since = instrument->record().size();
    QVERIFY(panel->enter(field, typed));
    QVERIFY(panel->click(Control::WaveBtn));
    QVERIFY(panel->rest());
    QVERIFY2(
        waitForSent(*instrument, since, {'1', quint32(frequency), quint8(duty), 110, 110, 'R'}),
        why());
}

// The level line, pressed and dragged on the chart, sends the level where
// it is dropped, as the slider released there would.
void PanelTest::levelLineDraggedOnTheChart()
{
    VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());

    // A level above the wave (nothing triggers), so the line is drawn.
    qsizetype since = instrument->record().size();
    QVERIFY(panel->drag(trackBarTop(), trackBarPointFor(80)));
    QVERIFY(panel->rest());
    QVERIFY2(waitForSent(*instrument, since, {'1', 1000, 50, 70, 90, 'R'}), why());
    std::optional<int> row;
    QVERIFY2(waitUntil(
                 [&] {
                     row = levelLineRow(panel->grab(placeOf(Control::Chart)));
                     return row.has_value();
                 },
                 kPictureMs),
             "no level line on the chart");

    // Dragged to 9.0 V: one volt is a tenth of the plot's height.
    const QRect chart = placeOf(Control::Chart);
    const QRect plot = plotIn(QImage(chart.size(), QImage::Format_RGB32));
    const QPoint from = chart.topLeft() + QPoint(plot.center().x(), *row);
    const QPoint to = chart.topLeft()
        + QPoint(plot.center().x(),
                 plot.top() + plot.height() - int(std::lround(0.9 * plot.height())));
    since = instrument->record().size();
    QVERIFY(panel->drag(from, to));
    QVERIFY(panel->rest());
    QVERIFY2(waitForSent(*instrument, since, {'1', 1000, 50, 89, 91, 'R'}), why());
    const std::optional<int> moved = levelLineRow(panel->grab(chart));
    QVERIFY(moved);
    QVERIFY2(std::abs(*moved - to.y() + chart.top()) <= 2, "the line is not where it was dropped");
}

// From start-up, with no click anywhere, Ctrl+A opens the analysis window,
// beside the panel and clear of it on a 1920x1080 and a 1366x768 screen;
// after a click on the chart the panel's keys work again.
void PanelTest::keysFromStartUpAndAnalysisBeside_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::newRow("1920x1080") << QSize(1920, 1080);
    QTest::newRow("1366x768") << QSize(1366, 768);
}

void PanelTest::keysFromStartUpAndAnalysisBeside()
{
    QFETCH(QSize, screen);
    setUpRig(screen);
    if (QTest::currentTestFailed())
        return;
    VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());

    // The window active, as a window manager makes a new window, with a
    // click where the panel has no control: the focus stays where the
    // panel put it at start-up.
    QVERIFY(panel->clickAt(restingPoint()));
    QVERIFY(rig().input().key(QStringLiteral("ctrl+a")));
    std::optional<TopWindow> analysis;
    QVERIFY2(waitUntil(
                 [&] {
                     for (const TopWindow &w : panel->windows()) {
                         if (w.geometry.size() != kClientSize && w.geometry.width() > 400)
                             analysis = w;
                     }
                     return analysis.has_value();
                 },
                 kPictureMs),
             "Ctrl+A opened no window");
    const std::optional<TopWindow> main = panel->mainWindow();
    QVERIFY(main);
    const QRect whole({0, 0}, screen);
    const auto text = [](const QRect &r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    QVERIFY2(!analysis->geometry.intersects(main->geometry),
             qPrintable(text(analysis->geometry) + QStringLiteral(" over the panel at ")
                        + text(main->geometry)));
    QVERIFY2(whole.contains(analysis->geometry), qPrintable(text(analysis->geometry)));
    QVERIFY2(whole.contains(main->geometry), qPrintable(text(main->geometry)));
    if (main->geometry.topLeft() != QPoint(837, 233)) {
        // The panel moved to make room: the rig's hands follow it.
        QVERIFY(panel->waitForMainWindow(kPictureMs));
    }

    // Once the analysis window is up (it takes the focus as it appears), a
    // click on the chart (away from any line) gives the panel the keys.
    QVERIFY2(panel->waitUntilDrawn(*analysis, kPictureMs), "the analysis window was not drawn");
    QVERIFY(panel->clickAt(placeOf(Control::Chart).center()));
    const qsizetype since = instrument->record().size();
    QVERIFY(rig().input().key(QStringLiteral("ctrl+bracketleft")));
    QVERIFY(panel->rest());
    QVERIFY2(waitForSent(*instrument, since, {'0', 1000, 50, 110, 110, 'R'}), why());
}

// On the 5 V range the measurement box lies where the trace is not: no
// trace pixel within its numbers, while the trace is drawn whole.
void PanelTest::boxClearOfTheTraceOn5V_data()
{
    QTest::addColumn<Control>("timeBase");
    QTest::addColumn<char>("code");
    // Two periods in view: there is room between the edges. (At 200 us/div
    // and slower every place in the plot is crossed by the trace.)
    QTest::newRow("100 us/div") << Control::Time100us << '0';
}

void PanelTest::boxClearOfTheTraceOn5V()
{
    QFETCH(Control, timeBase);
    QFETCH(char, code);

    VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());

    const qsizetype since = instrument->record().size();
    QVERIFY(panel->click(Control::Range5V));
    QVERIFY(panel->click(timeBase));
    QVERIFY(panel->rest());
    QVERIFY2(waitForSent(*instrument, since, {code, 1000, 50, 55, 55, 'R'}), why());
    QVERIFY2(waitForChart(
                 *panel,
                 [](const QImage &chart) {
                     const QRect text = boxTextBounds(chart);
                     if (text.isEmpty() || traceShape(chart).edgeCrossings < 2)
                         return false;
                     for (int y = text.top(); y <= text.bottom(); ++y) {
                         for (int x = text.left(); x <= text.right(); ++x) {
                             if (isTraceBlue(chart.pixel(x, y)))
                                 return false;
                         }
                     }
                     return true;
                 },
                 QStringLiteral("the box's numbers clear of the trace")),
             why());
}


// The window made larger: the chart takes the room (its grid's divisions and
// the trace span the grown plot), the controls below it keep their distances
// to the window's left and bottom edges or to its right and bottom edges,
// and the next run opens at the size and place the window was closed at.
// The window's size and place and the instrument's settings the user left
// come back at the next run: its first command after the search carries
// them; "Start values" returns to the first start's command.
void PanelTest::grownWindowAndSettingsKeptForTheNextRun()
{
    setUpRig(QSize(1920, 1080));
    if (QTest::currentTestFailed())
        return;
    VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());

    const QSize grown(1000, 700);
    const QSize growth = grown - kClientSize;
    QVERIFY2(panel->resizeTo(grown), "the window did not take the new size");
    const QRect chart = QRect(placeOf(Control::Chart).topLeft(),
                              placeOf(Control::Chart).size() + growth);
    // 20 divisions over the grown plot area, 1 kHz at 1 ms/div: 40 edges.
    const double division = (chart.width() - kPlotLeft - kPlotRight) / 20.0;
    QVERIFY2(waitUntil(
                 [&] {
                     const QImage picture = panel->grab(chart);
                     return std::abs(divisionWidth(picture) - division) < 1.5
                         && traceShape(picture).edgeCrossings >= 36;
                 },
                 kPictureMs),
             qPrintable(QStringLiteral("no grid of %1-pixel divisions with the trace across it")
                            .arg(division)));

    // The edge first: it sends nothing by itself, the time base's command
    // carries it.
    const qsizetype since = instrument->record().size();
    // The edge first: choosing it sends nothing, the time base's command
    // carries it.
    QVERIFY(panel->clickAt(clickPointOf(Control::Falling)
                           + QPoint(growth.width(), growth.height())));
    QVERIFY(panel->clickAt(clickPointOf(Control::Time100us) + QPoint(0, growth.height())));
    QVERIFY(panel->rest());
    QVERIFY2(waitForSent(*instrument, since, {'0', 1000, 50, 110, 110, 'F'}), why());

    const QRect closedAt = panel->mainWindow()->geometry;
    QVERIFY(panel->requestClose());
    QVERIFY2(panel->process().waitForExit(kExitMs), "the program did not end");
    const qsizetype restart = instrument->record().size();
    FrontPanel *again = rig().startPanel();
    QVERIFY2(again, qPrintable(rig().why()));
    QVERIFY2(again->waitForMainWindow(kStartMs), "the main window was not shown again");
    QCOMPARE(again->mainWindow()->geometry, closedAt);
    QVERIFY2(waitForCommands(*instrument, restart, 1), why());
    const WireEvent first = only(instrument->record().from(restart), {WireEvent::Command}).first();
    QVERIFY2(matches(first, {'0', 1000, 50, 110, 110, 'F'}), why());

    const qsizetype before = instrument->record().size();
    QVERIFY2(chooseFromChartMenu(*again, ChartMenuEntry::StartValues), why());
    QVERIFY2(waitForSent(*instrument, before, {'1', 1000, 50, 110, 110, 'R'}), why());
}

// Two time cursors dragged up from the time axis's labels at 5 and 7 ms
// (1 ms/div): the readout copied from the chart's menu gives ΔT 2 ms and
// 1/ΔT 500 Hz, within a pixel of the axis, and ΔV "—" with no voltage
// cursor placed.
void PanelTest::cursorsDraggedFromTheTimeAxis()
{
    VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());

    const QRect plot = plotIn(panel->grab(placeOf(Control::Chart)))
                           .translated(placeOf(Control::Chart).topLeft());
    const auto atTime = [&](double ms) { return qRound(plot.left() + ms / 20 * plot.width()); };
    for (const double ms : {5.0, 7.0})
        QVERIFY(panel->drag({atTime(ms), plot.bottom() + 8}, {atTime(ms), plot.center().y()}));
    QVERIFY(panel->rest());
    QVERIFY2(chooseFromChartMenu(*panel, ChartMenuEntry::CopyReadout), why());
    QString text;
    const auto read = [&text](const QString &name) {
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            if (line.startsWith(name + QLatin1Char(' ')))
                return line.mid(name.size() + 1);
        }
        return QString();
    };
    QVERIFY2(waitUntil(
                 [&] {
                     text = rig().x().clipboardText(1000);
                     return !read(QStringLiteral("ΔT")).isEmpty();
                 },
                 kWireMs),
             qPrintable(text));
    const double msPerPixel = 20.0 / plot.width();
    const QString deltaT = read(QStringLiteral("ΔT"));
    QVERIFY2(deltaT.endsWith(QStringLiteral(" ms"))
                 && std::abs(deltaT.chopped(3).toDouble() - 2.0) <= 2 * msPerPixel,
             qPrintable(deltaT));
    const QString inverse = read(QStringLiteral("1/ΔT"));
    QVERIFY2(inverse.endsWith(QStringLiteral(" Hz"))
                 && std::abs(inverse.chopped(3).toDouble() - 500.0) <= 500.0 * msPerPixel,
             qPrintable(inverse));
    QCOMPARE(read(QStringLiteral("ΔV")), QStringLiteral("—"));
}

// At 100 μs/div the strip under the chart shows the 10 ms record with the
// 2 ms on show (the last of five, untriggered); a click at the strip's left
// end shows the first 2 ms, and the readout says so; measuring the whole
// record, the readout says that too, and the wave still reads 1 kHz.
void PanelTest::wholeRecordStripAt100us()
{
    VirtualInstrument *instrument = rig().addInstrument("scope", {"--model", "3"});
    QVERIFY2(instrument, qPrintable(rig().why()));
    FrontPanel *panel = startAndFind(*instrument);
    QVERIFY2(panel, why());
    QVERIFY(panel->click(Control::Time100us));
    QVERIFY(panel->rest());

    // The strip, under the plot area: the band of the part shown is blue.
    const QRect strip(60, 334, 652, 16);
    const auto bandColumns = [&] {
        const QImage picture = panel->grab(strip);
        QList<int> columns;
        for (int x = 0; x < picture.width(); ++x) {
            if (isTraceBlue(picture.pixel(x, 1)) || isTraceBlue(picture.pixel(x, 14)))
                columns.append(x);
        }
        return columns;
    };
    QVERIFY2(waitUntil([&] { return !bandColumns().isEmpty(); }, kPictureMs),
             "no band on the strip");
    const auto copied = [&](const QString &wanted) {
        QString text;
        for (int attempt = 0; attempt < 3 && !text.contains(wanted); ++attempt) {
            if (!chooseFromChartMenu(*panel, ChartMenuEntry::CopyReadout))
                return QStringLiteral("the menu: ") + QString::fromLocal8Bit(why());
            waitUntil(
                [&] {
                    text = rig().x().clipboardText(1000);
                    return text.contains(wanted);
                },
                kWireMs);
        }
        return text;
    };
    QString text = copied(QStringLiteral("8000–10000 of 10000 μs"));
    QVERIFY2(text.startsWith(QStringLiteral("8000–10000 of 10000 μs · box: part shown")),
             qPrintable(text));

    QVERIFY(panel->clickAt(strip.topLeft() + QPoint(3, 8)));
    QVERIFY(panel->rest());
    QVERIFY2(waitUntil([&] { const QList<int> c = bandColumns(); return !c.isEmpty() && c.first() < 5; },
                       kPictureMs),
             "the band did not go to the record's start");
    text = copied(QStringLiteral("0–2000 of 10000 μs"));
    QVERIFY2(text.startsWith(QStringLiteral("0–2000 of 10000 μs · box: part shown")),
             qPrintable(text));

    QVERIFY2(chooseFromChartMenu(*panel, ChartMenuEntry::MeasureWholeRecord), why());
    text = copied(QStringLiteral("box: whole record"));
    QVERIFY2(text.contains(QStringLiteral("measured: whole record, 10000 μs"))
                 && text.contains(QStringLiteral("f 1.000 kHz")),
             qPrintable(text));
}

QTEST_GUILESS_MAIN(PanelTest)
#include "tst_e2e_panel.moc"
