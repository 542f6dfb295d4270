#pragma once
// What the analysis window knows of the captured sweeps, without any widget:
// the last sweep taken (all its samples, with the settings it was captured
// with), the axes it is shown on, the averaging and the persistence over the
// sweeps since the last reset, the reference trace, the reading of the
// trace on show (its measurements judged by its own sampling) with their
// statistics, the measurement log, and the spectrum of the trace on show.
//
// The trace on show is the last sweep, or with averaging on the average of
// the last sweeps held. Aligned on the trigger (the panel's "Keep running on
// trigger"), each triggered sweep is placed so that its trigger sample lands
// at the alignment's fraction of the time axis and averaged on a grid that
// every such sweep shares; a sweep that did not trigger then is shown from
// its first sample when averaging is off, joins neither the average nor the
// persistence, and is said (untriggered()). Only aligned sweeps are
// averaged: without alignment the last sweep is on show as it came, and
// averagingNeedsTrigger() says why. Each sweep taken counts once:
// one row of the log and one entry of the statistics, whose flagged values
// are not counted. Every number comes from analysis/.
// User-interface thread only.

#include "analysis/FrequencyDomain.h"
#include "analysis/MeasurementLog.h"
#include "analysis/MeasurementSet.h"
#include "analysis/MeasurementTrend.h"
#include "analysis/PersistenceBuffer.h"
#include "analysis/RunningStats.h"
#include "analysis/SweepAverager.h"
#include "analysis/SweepPoints.h"
#include "sweep/Sweep.h"

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

// The axes sweeps are shown on: the panel's time axis (0 to timeMax, in
// unit) and range, and where the whole record lies on the time axis.
struct SweepScale {
    double timeMax = 0;
    double voltMax = 0;
    sweeps::TimeUnit unit = sweeps::TimeUnit::Milliseconds;
    double recordLo = 0;
    double recordHi = 0;
    bool operator==(const SweepScale &) const = default;
};

class AnalysisSession {
public:
    AnalysisSession();

    // The settings sweeps are captured with from now on. Another time base,
    // model or generator starts the statistics, the averaging and the
    // persistence afresh and shows nothing until a sweep of the new settings
    // comes; another trigger level or edge starts the averaging and the
    // persistence afresh; another range changes only the axes. True when
    // the axes changed.
    bool setSettings(const sweeps::CaptureSettings &settings);
    const sweeps::CaptureSettings &settings() const { return m_settings; }
    // Where triggered sweeps are aligned (nullopt: from their first
    // sample). A change starts averaging, persistence and statistics afresh.
    // True when the axes changed. Aligned, the whole record (Home) is the
    // panel's axis and where the aligned sweeps since the last reset lay.
    bool setAlignment(std::optional<double> pretrigger);
    std::optional<double> alignment() const { return m_alignment; }
    const SweepScale &scale() const { return m_scale; }

    // Takes one sweep as captured, with its own settings (setSettings first),
    // at `when` (the log's time of day; only read while the log runs) and
    // `seconds` of a monotonic clock (the trend's time). Returns the log's
    // error text when this sweep's row could not be written (the log has
    // stopped then); empty otherwise.
    QString takeSweep(const sweeps::Sweep &sweep, const QDateTime &when, double seconds);
    // The instrument went away: a row saying so in the log (its error text
    // as takeSweep's).
    QString noteDisconnected(const QDateTime &when);

    // Averaging depth (1 = off) and persistence depth (1 = off). A change
    // resets what the averaging or the persistence held; a change of the
    // averaging also starts the statistics afresh.
    void setAveraging(int depth);
    int averaging() const { return m_averager.depth(); }
    int averaged() const { return m_averager.count(); }
    // Averaging is on but sweeps are not aligned on their trigger: nothing
    // is averaged, the last sweep is on show as it came.
    bool averagingNeedsTrigger() const { return m_averager.depth() > 1 && !m_alignment; }
    void setPersistence(int depth);
    int persistenceDepth() const { return m_persistenceDepth; }
    // Starts averaging, persistence and statistics afresh; the last sweep
    // is on show until the next comes.
    void reset();

    // The last sweep taken; nullopt before the first.
    const std::optional<sweeps::Sweep> &lastSweep() const { return m_lastSweep; }
    // Aligned on the trigger, the last sweep did not trigger.
    bool untriggered() const { return m_untriggered; }
    // The last sweep's points as drawn, and its trigger sample's point
    // (nullopt for a sweep that did not trigger).
    const QList<QPointF> &live() const { return m_live; }
    std::optional<QPointF> marker() const { return m_marker; }
    const QList<QPointF> &shown() const { return m_shown; }
    // The sweeps of the persistence, oldest first; empty while it is off.
    const std::deque<QList<QPointF>> &persistence() const;
    // The trace on show measured and judged by the sampling of its sweeps.
    const analysis::Reading &reading() const { return m_reading; }
    const analysis::MeasurementValues &values() const { return m_reading.values; }
    const analysis::MeasurementStats &stats() const { return m_stats; }
    // The sampling of the sweeps taken: their sample rate and generator.
    SamplingContext sampling() const { return analysis::samplingOf(m_settings); }

    // The reference trace: a copy of the trace on show, kept until cleared.
    // It keeps its times across a change of the time unit: after one, its
    // points come in the new unit.
    void keepReference();
    void clearReference() { m_reference.clear(); }
    const QList<QPointF> &reference() const { return m_reference; }

    void setWindowFunction(analysis::WindowFunction w);
    analysis::WindowFunction windowFunction() const { return m_window; }
    // The spectrum of the trace on show (at its sweeps' own sample period)
    // and its strongest peak: the transform runs when first asked for after
    // a change (not for every sweep while the spectrum is not on show).
    const analysis::Spectrum &spectrum();
    std::optional<analysis::SpectrumPeak> peak();

    // The trend of the measurements over time: every sweep whose reading
    // the statistics take adds its counted values. It runs on across
    // changes of settings (a step in the trend shows them) and starts
    // afresh only with clearTrend().
    const analysis::MeasurementTrend &trend() const { return m_trend; }
    void clearTrend() { m_trend.clear(); }

    // The measurement log: start returns an error text (empty on success).
    QString startLog(const QString &path) { return m_log.start(path); }
    void stopLog() { m_log.stop(); }
    const analysis::MeasurementLog &log() const { return m_log; }

private:
    bool followScale();
    void restartTrace();
    void showChanged();

    sweeps::CaptureSettings m_settings;
    std::optional<double> m_alignment;
    // Where the aligned sweeps since the last reset lay on the time axis.
    std::optional<analysis::TimeSpan> m_seen;
    SweepScale m_scale;
    std::optional<sweeps::Sweep> m_lastSweep;
    bool m_untriggered = false;
    QList<QPointF> m_live;
    std::optional<QPointF> m_marker;
    QList<QPointF> m_shown;
    analysis::SweepAverager m_averager;
    analysis::PersistenceBuffer m_persistence;
    int m_persistenceDepth = 1;
    analysis::Reading m_reading;
    analysis::MeasurementStats m_stats;
    analysis::MeasurementLog m_log;
    analysis::MeasurementTrend m_trend;
    QList<QPointF> m_reference;
    sweeps::TimeUnit m_referenceUnit = sweeps::TimeUnit::Milliseconds;
    analysis::WindowFunction m_window = analysis::WindowFunction::Hann;
    analysis::Spectrum m_spectrum;
    bool m_spectrumStale = true;
};
