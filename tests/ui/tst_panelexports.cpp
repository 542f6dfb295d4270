// The chart's exports and the keyboard on a real TMain (offscreen) that ran
// its start against a fake port and clock: a held sweep saved as CSV and PNG,
// the chart's context menu, the panel's shortcuts, normal trigger mode ticked
// in the menu, and where the analysis window opens beside the panel.

#include "tests/ui/PanelFixture.h"
#include "tests/ui/WideScreen.h"

#include "plot/ChartView.h"
#include "services/PanelMemory.h"
#include "services/WindowPlace.h"
#include "ui/analysis/AnalysisWindow.h"
#include "ui/common/ErrorReport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <array>

class TstPanelExports : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_errors.clear();
        ErrorReport::setPresenter([this](const QString &m) { m_errors.append(m); });
    }
    void cleanup() { ErrorReport::setPresenter({}); }

    // ---- Settings kept between runs ----

    // What a file holds decides the first command after the search: each
    // value the controls can show is taken, any other passed over; a file
    // that cannot be read is said and changes nothing.
    void keptSettingsGoOutFirst_data()
    {
        QTest::addColumn<QString>("contents"); // "dir" for a folder in the file's place
        QTest::addColumn<QByteArray>("first"); // the first command, in hex
        QTest::addColumn<bool>("said");        // the status bar says the file is unreadable
        const QByteArray start = "24 31 00 03 E8 32 6E 52";
        QTest::newRow("nothing kept") << QString() << start << false;
        QTest::newRow("kept") << QStringLiteral("[panel]\ntimeBase=0\ngeneratorHz=2000\n"
                                                "dutyPercent=30\nedge=F\nlevelPosition=25\n")
                              << QByteArray("24 30 00 07 D0 1E 19 46") << false;
        QTest::newRow("beyond the controls")
            << QStringLiteral("[panel]\ntimeBase=9\ngeneratorHz=5\ndutyPercent=500\n"
                              "edge=X\nlevelPosition=-4\ntriggerMode=Sometimes\n")
            << start << false;
        QTest::newRow("not numbers")
            << QStringLiteral("[panel]\ntimeBase=fast\ngeneratorHz=1e3\n") << start << false;
        QTest::newRow("a folder") << QStringLiteral("dir") << start << true;
    }
    void keptSettingsGoOutFirst()
    {
        QFETCH(QString, contents);
        QFETCH(QByteArray, first);
        QFETCH(bool, said);
        QTemporaryDir config;
        const QString file = config.filePath(QStringLiteral("scopelet.conf"));
        if (contents == QLatin1String("dir")) {
            QVERIFY(QDir(config.path()).mkdir(QStringLiteral("scopelet.conf")));
        } else if (!contents.isEmpty()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contents.toUtf8());
        }
        PanelFixture p(PanelStart{.keptIn = file});
        const QByteArray sent = p.fake.allWritten();
        QVERIFY(sent.size() >= 9);
        QCOMPARE(sent.mid(1, 8).toHex(' ').toUpper(), first);
        QCOMPARE(p.w->StatusBar1->currentMessage().contains(QStringLiteral("could not be read")),
                 said);
    }

    // The settings on show are kept at the close; "Start values" sends the
    // start's command and the close keeps those.
    void startValuesAndTheClose()
    {
        QTemporaryDir config;
        const QString file = config.filePath(QStringLiteral("scopelet.conf"));
        {
            PanelFixture p(PanelStart{.keptIn = file});
            p.w->RadioButton10ms->click();
            p.w->RadioButtonFalling->click();
            p.w->SpinEditFreq->setValue(1200);
            p.w->WaveBtn->click();
            p.w->FormDestroy(p.w.get());
        }
        QString problem;
        const KeptSettings kept = PanelMemory::read(file, problem);
        QVERIFY(problem.isEmpty());
        QCOMPARE(kept.timeBaseRow, std::optional<int>(6));
        QCOMPARE(kept.genFrequency, std::optional<int>(1200));
        QCOMPARE(kept.edge, std::optional<char>('F'));

        PanelFixture p(PanelStart{.keptIn = file});
        QCOMPARE(p.fake.allWritten().mid(1, 8).toHex(' ').toUpper(),
                 QByteArray("24 34 00 04 B0 32 6E 46"));
        const qsizetype before = p.fake.allWritten().size();
        p.w->returnToStartValues();
        p.later(1000);
        p.w->Timer1Timer(p.w->Timer1);
        QCOMPARE(p.fake.allWritten().mid(before + 1, 8).toHex(' ').toUpper(),
                 QByteArray("24 31 00 03 E8 32 6E 52"));
        QVERIFY(p.w->RadioButton1ms->isChecked() && p.w->RadioButtonRising->isChecked());
    }

    // ---- Exports ----

    void exportWhileHeld()
    {
        PanelFixture p;
        TMain &w = *p.w;
        w.RadioButton100us->click();
        QTemporaryDir dir;
        // A held window of a fast time base: 100 points from x = 0 in µs.
        for (int i = 0; i < 100; ++i)
            w.ChartLineSeries1->Add(i * 10000 / 500.0, (i % 20 < 10 ? 200 : 20) * 10 / 255.0);
        w.Chart->resumeDrawing();
        QVERIFY(w.Chart->measurementText().contains(QStringLiteral("f 2.500 kHz")));
        QVERIFY(w.Chart->measurementText().contains(QStringLiteral("duty 50 % ±5 %")));

        // The sweep as captured behind it: all 500 samples, 20 us apart.
        sweeps::Sweep held;
        for (int i = 0; i < sweeps::kSamples; ++i)
            held.samples[std::size_t(i)] = i % 20 < 10 ? 200 : 20;
        held.settings.timeScale = 10000;
        held.settings.unit = sweeps::TimeUnit::Microseconds;
        w.sweeps().publish(held);

        QAction *saveCsv = w.Chart->actions().at(0);
        QAction *savePng = w.Chart->actions().at(1);
        w.chooseSavePath = [&](const QString &name) { return dir.filePath(name); };
        saveCsv->trigger();
        QFile csv(dir.filePath(QStringLiteral("sweep.csv")));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = csv.readAll().split('\n');
        QCOMPARE(lines.first(),
                 QByteArray("# sweep 1: 500 samples, sample period 20 us, untriggered"));
        QCOMPARE(lines.at(1), QByteArray("time_us,volts"));
        QCOMPARE(lines.at(2).split(',').first(), QByteArray("0"));
        QCOMPARE(lines.at(2).split(',').last().toDouble(), 200 * 10 / 255.0);
        QCOMPARE(lines.at(12).split(',').first().toDouble(), 200.0);
        QCOMPARE(lines.at(12).split(',').last().toDouble(), 20 * 10 / 255.0);
        QCOMPARE(lines.size(), 2 + 500 + 1); // about, header, samples, final line end

        savePng->trigger();
        QImage image(dir.filePath(QStringLiteral("sweep.png")));
        QCOMPARE(image.size(), w.Chart->size() * w.Chart->devicePixelRatioF());

        // A place that cannot be written: an error that says so, nothing else.
        w.chooseSavePath = [](const QString &) { return QStringLiteral("/nonexistent/dir/x.csv"); };
        saveCsv->trigger();
        QCOMPARE(m_errors.size(), 1);
        QVERIFY(m_errors.first().startsWith(
            QStringLiteral("Could not save /nonexistent/dir/x.csv\n\n")));

        // No file chosen: nothing happens.
        w.chooseSavePath = [](const QString &) { return QString(); };
        saveCsv->trigger();
        QCOMPARE(m_errors.size(), 1);
        w.Ready = false;
    }

    // "Copy readout": the box's numbers and the cursors' differences, one
    // item a line; "Remove cursors" takes them all away.
    void copyReadoutAndRemoveCursors()
    {
        PanelFixture p;
        TMain &w = *p.w;
        w.Chart->placeCursor(ChartView::Cursor::A, 5);
        w.Chart->placeCursor(ChartView::Cursor::B, 7);
        w.copyReadout();
        const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
        QVERIFY2(lines.size() > 3 && lines.first().startsWith(QStringLiteral("f ")),
                 qPrintable(lines.join(QLatin1Char('|'))));
        QCOMPARE(lines.mid(lines.size() - 3),
                 (QStringList{QStringLiteral("ΔT 2.000 ms"), QStringLiteral("1/ΔT 500.0 Hz"),
                              QStringLiteral("ΔV —")}));
        w.removeCursors();
        QVERIFY(!w.Chart->cursorPlaced(ChartView::Cursor::A));
        w.copyReadout();
        QVERIFY(!QGuiApplication::clipboard()->text().contains(QStringLiteral("ΔT")));
    }

    void contextMenuOffersTheExports()
    {
        PanelFixture p;
        TMain &w = *p.w;
        QStringList texts;
        for (const QAction *a : w.Chart->actions())
            texts << a->text() + QLatin1Char('|') + a->shortcut().toString();
        QCOMPARE(texts,
                 (QStringList{QStringLiteral("Save sweep as CSV…|Ctrl+S"),
                              QStringLiteral("Save chart as PNG…|Ctrl+Shift+S"),
                              QStringLiteral("Copy chart image|Ctrl+Shift+C"),
                              QStringLiteral("Analysis…|Ctrl+A"),
                              QStringLiteral("Frequency response…|Ctrl+Shift+F"),
                              QStringLiteral("|"),
                              QStringLiteral("Keep running on trigger|"),
                              QStringLiteral("Trigger at 10 % of the axis|"),
                              QStringLiteral("Trigger at the centre|"),
                              QStringLiteral("Keyboard shortcuts…|F1"),
                              QStringLiteral("|"),
                              QStringLiteral("Copy readout|"),
                              QStringLiteral("Remove cursors|"),
                              QStringLiteral("Measure the whole record|"),
                              QStringLiteral("|"),
                              QStringLiteral("Start values|")}));
        QCOMPARE(w.Chart->contextMenuPolicy(), Qt::ActionsContextMenu);
        // Every shortcut the list names is bound, on the window or the chart.
        QStringList bound;
        for (const QAction *a : w.actions() + w.Chart->actions())
            bound << a->shortcut().toString();
        // The panel's shortcuts come first, up to the slider's and the
        // analysis window's keys.
        const QString panelKeys = TMain::shortcutsText().section(QStringLiteral("\n\n"), 0, 0);
        for (const QString &line : panelKeys.split(QLatin1Char('\n')))
            QVERIFY2(bound.contains(line.section(QLatin1Char('\t'), 0, 0)), qPrintable(line));
    }

    // ---- Keyboard ----

    // The keyboard does what the mouse does, through the same controls; a
    // focused generator field keeps the keys it uses.
    void keyboardShortcuts()
    {
        PanelFixture p;
        TMain &w = *p.w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.activateWindow();
        QTest::keyClick(&w, Qt::Key_BracketLeft, Qt::ControlModifier);
        QVERIFY(w.RadioButton500us->isChecked());
        QCOMPARE(w.Chart->timeAxisMax(), 10000.0);
        QTest::keyClick(&w, Qt::Key_BracketRight, Qt::ControlModifier);
        QTest::keyClick(&w, Qt::Key_BracketRight, Qt::ControlModifier);
        QVERIFY(w.RadioButton2ms->isChecked());
        QCOMPARE(w.Chart->timeAxisMax(), 40.0);
        QTest::keyClick(&w, Qt::Key_5, Qt::ControlModifier);
        QCOMPARE(w.VoltRange, 5);
        QVERIFY(w.RadioButton5V->isChecked());
        QTest::keyClick(&w, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(w.VoltRange, 10);
        QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(w.TriggerEdge, 'F');
        QTest::keyClick(&w, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(w.TriggerEdge, 'R');
        QTest::keyClick(&w, Qt::Key_T, Qt::ControlModifier);
        QVERIFY(w.ToggleBox->isChecked());
        QCOMPARE(w.ToggleBox->text(), QStringLiteral("stopped"));
        QTest::keyClick(&w, Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(w.ToggleBox->text(), QStringLiteral("running"));

        // Ctrl+A in a focused field selects its text, as a field does.
        w.SpinEditFreq->setFocus();
        QVERIFY(w.SpinEditFreq->hasFocus());
        QTest::keyClick(w.SpinEditFreq, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(!w.analysisWindow());
        QTest::keyClicks(w.SpinEditFreq, "5");
        QCOMPARE(w.SpinEditFreq->cleanText(), QStringLiteral("5"));
        w.Ready = false;
    }

    // Every shortcut works from start-up, and again after a click on the
    // chart took the focus from a field: no hidden field keeps the keys.
    void shortcutsFromStartUp()
    {
        PanelFixture p;
        TMain &w = *p.w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        QVERIFY2(focused->isVisible() && !focused->visibleRegion().isEmpty()
                     && focused != w.Memo,
                 focused->metaObject()->className());
        QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(w.analysisWindow());
        QTRY_VERIFY(w.analysisWindow()->isVisible());
        w.analysisWindow()->hide();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));

        w.SpinEditFreq->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QVERIFY(!w.analysisWindow()->isVisible()); // the field's own select-all
        QTest::mouseClick(w.Chart, Qt::LeftButton, {}, w.Chart->plotArea().center().toPoint());
        QCOMPARE(QApplication::focusWidget(), w.Chart);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTRY_VERIFY(w.analysisWindow()->isVisible());
        w.analysisWindow()->hide();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(w.Chart, Qt::Key_T, Qt::ControlModifier);
        QVERIFY(w.ToggleBox->isChecked());
        QTest::keyClick(w.Chart, Qt::Key_BracketLeft, Qt::ControlModifier);
        QVERIFY(w.RadioButton500us->isChecked());
        w.Ready = false;
    }

    // ---- Normal trigger mode ----

    // Normal trigger mode, ticked in the chart's menu: each triggered sweep
    // is drawn with its marker and acquisition goes on; unticked, the first
    // trigger holds the sweep.
    void keepRunningOnTrigger_data()
    {
        QTest::addColumn<bool>("keepRunning");
        QTest::newRow("unticked: held") << false;
        QTest::newRow("ticked: keeps running") << true;
    }

    void keepRunningOnTrigger()
    {
        QFETCH(bool, keepRunning);
        PanelFixture p;
        TMain &w = *p.w;
        w.KeepRunningAction->setChecked(keepRunning);
        std::array<std::uint8_t, 500> samples{};
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = i % 100 < 50 ? 20 : 200;
        const auto triggered = acquire::encodeFrame(samples, 150, {1, 2, 3, 4, 5}, {0, 0});
        const QByteArray frame(reinterpret_cast<const char *>(triggered.data()),
                               qsizetype(triggered.size()));
        for (int tick = 0; tick < 3 && w.Timer1->isActive(); ++tick) {
            p.fake.pendingReads = {frame + frame}; // the first is passed over after a command
            w.Timer1Timer(w.Timer1);
            w.StaleFrames = 0;
        }
        // Ticked, the sweep is drawn aligned: its trigger sample (150) at
        // 10 % of the axis, samples 100 to 499 on show.
        QCOMPARE(w.ChartLineSeries1->Count(), keepRunning ? 400 : 500);
        QCOMPARE(w.ChartLineSeries3->Count(), 1);
        QCOMPARE(w.ChartLineSeries3->points().first().x(), keepRunning ? 2.0 : 6.0);
        QCOMPARE(w.ToggleBox->isChecked(), !keepRunning);
        QCOMPARE(w.Timer1->isActive(), keepRunning);
        w.Ready = false;
    }

    // ---- The analysis window beside the panel ----

    // The analysis window opens beside the panel, never over it where the
    // screen has room for both, at least as large as it works at.
    void analysisBesideThePanel_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<bool>("side"); // else the screen is too small
        QTest::addColumn<bool>("panelMoves");
        QTest::newRow("1920x1080: left of the panel") << QRect(0, 0, 1920, 1080) << true << false;
        QTest::newRow("3840x1200: right of the panel") << QRect(0, 0, 3840, 1200) << true << false;
        QTest::newRow("1366x768: the panel to the left edge")
            << QRect(0, 0, 1366, 768) << true << true;
        QTest::newRow("1366x768 less a 32 px panel") << QRect(0, 32, 1366, 736) << true << true;
        QTest::newRow("1024x768: too small for both") << QRect(0, 0, 1024, 768) << false << false;
    }

    void analysisBesideThePanel()
    {
        QFETCH(QRect, available);
        QFETCH(bool, side);
        QFETCH(bool, panelMoves);
        const QMargins frame(4, 30, 4, 4);
        const QSize client(800, 500);
        const QPoint panelAt = panelPlace(available, client, frame, QPoint(837, 233));
        const QRect panel = QRect(panelAt, client).marginsAdded(frame);
        const QSize wanted(940, 720);
        const QSize least(489, 434);
        const BesidePlace place = besidePanel(available, panel, frame, wanted, least);
        QCOMPARE(place.panelAt.has_value(), panelMoves);
        const QRect panelNow = place.panelAt ? QRect(*place.panelAt, client).marginsAdded(frame)
                                             : panel;
        const QRect window = place.window.marginsAdded(frame);
        QVERIFY2(available.contains(window),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(window.x())
                                .arg(window.y())
                                .arg(window.width())
                                .arg(window.height())));
        QVERIFY(available.contains(panelNow));
        QVERIFY(place.window.width() >= least.width() || !side);
        QVERIFY(place.window.width() <= wanted.width());
        QVERIFY(place.window.height() >= least.height());
        QVERIFY(place.window.height() <= wanted.height());
        QCOMPARE(!window.intersects(panelNow), side);
    }

    // Opened from the panel, the window lies beside it on the test's
    // 1920 x 1080 screen, clear of every control.
    void analysisOpensBesideThePanel()
    {
        PanelFixture p;
        TMain &w = *p.w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.openAnalysis();
        QVERIFY(w.analysisWindow());
        QVERIFY(!w.analysisWindow()->frameGeometry().intersects(w.frameGeometry()));
        QVERIFY(w.screen()->availableGeometry().contains(w.analysisWindow()->frameGeometry()));
        w.Ready = false;
    }

private:
    QStringList m_errors;
};

int main(int argc, char **argv) { return runOnAWideScreen<TstPanelExports>(argc, argv); }

#include "tst_panelexports.moc"
