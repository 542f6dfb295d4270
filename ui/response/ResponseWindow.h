#pragma once
// The frequency-response window: the plan's fields (start and stop
// frequency, points per decade, sweeps averaged per point), Run / Stop,
// Calibrate, Load calibration…, Clear calibration, Save CSV… and Save PNG…
// (each with the run's date, calibration, duration and the curve's summary),
// Keep as reference / Clear reference; while a run is on, a progress bar with the time left and
// each point drawn as it is recorded; at the end of a run that measured its
// whole plan (and the points it added to locate the curve), the −3 dB
// frequencies, the slopes, the peak and Q where the curve has them, each
// with its doubt, and the duration measured beside the least time of its
// points; a partial run says how far it came and compares nothing.
//
// The run itself is its runner's (the panel): this window only asks for it
// and shows it; the panel connects its point and end signals to the
// window's slots. A calibration, measured here on a through
// connection or loaded from its CSV, is the 0 dB of every later run until
// another replaces it; nothing is kept between program runs.
// User-interface thread only.

#include "response/Gain.h"
#include "response/ResponsePlan.h"
#include "response/ResponseRunner.h"
#include "response/ResponseSequencer.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;
class ResponsePlot;

class ResponseWindow : public QWidget {
    Q_OBJECT

public:
    ResponseWindow(response::ResponseRunner &runner, QWidget *parent = nullptr);

    // Shows the window (raises it when shown), with the stop frequency's
    // limit of the instrument found.
    void present();

    // The window's controls, named for tests.
    QSpinBox *fromField = nullptr;
    QSpinBox *toField = nullptr;
    QSpinBox *perDecadeField = nullptr;
    QSpinBox *sweepsField = nullptr;
    QPushButton *runButton = nullptr;
    QPushButton *stopButton = nullptr;
    QPushButton *calibrateButton = nullptr;
    QPushButton *loadCalibrationButton = nullptr;
    QPushButton *clearCalibrationButton = nullptr;
    QPushButton *saveCsvButton = nullptr;
    QPushButton *savePngButton = nullptr;
    QPushButton *keepReferenceButton = nullptr;
    QPushButton *clearReferenceButton = nullptr;
    QProgressBar *progress = nullptr;
    QLabel *statusLine = nullptr;  // progress, the end of a run, a failure
    QLabel *curveLine = nullptr;   // −3 dB, slopes, peak, Q
    QLabel *timingLine = nullptr;  // duration measured and least time
    QLabel *calibrationLine = nullptr;
    ResponsePlot *plot = nullptr;

    // Replace the file dialogs (tests): given the proposed name, the path
    // chosen, empty for none.
    std::function<QString(const QString &)> chooseSavePath;
    std::function<QString()> chooseOpenPath;

    void runMeasurement();
    void runCalibration();
    void stopRun();
    void loadCalibration();
    // Later runs against the ideal square wave again.
    void clearCalibration();
    void saveCsv();
    void savePng();
    void keepAsReference();
    void clearReference();

    const std::optional<response::Calibration> &calibration() const { return m_calibration; }
    // The points of the last run (or the one under way), in plan order.
    const std::vector<response::ResponsePoint> &points() const { return m_points; }

    // The runner's news: a point recorded, the run's end.
    void pointRecorded(std::size_t index, const response::ResponsePoint &point);
    void runFinished(response::RunEnd end);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void start(bool calibrating);
    void showRunning(bool running);
    void showProgress();
    void showCurve(bool whole);
    void showCalibration(const QString &where);
    void showError(const QString &text);
    // What the exports carry beside the points: the run's date, its
    // calibration, its duration, the curve's summary (a whole run's).
    QStringList summary() const;
    QString askSavePath(const QString &title, const QString &name, const QString &filter);

    response::ResponseRunner &m_runner;
    std::optional<response::Calibration> m_calibration;
    std::vector<response::ResponsePoint> m_points;
    response::Plan m_plan;
    bool m_calibrating = false;
    bool m_running = false;
    bool m_placed = false;
    bool m_whole = false;                 // the last run measured its whole plan
    bool m_referenceIsCalibration = false; // the grey line is the calibration
    QDateTime m_endedAt;
    QTimer *m_progressTimer = nullptr;
};
