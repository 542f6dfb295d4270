#pragma once
// What the analysis window knows of the panel's sweeps, without any widget:
// the last sweep taken and the scale it was drawn at, the averaging and the
// persistence over the sweeps since the last reset, the reference trace,
// the measurements of the sweep on show with their statistics, the
// measurement log, and the spectrum of the sweep on show.
//
// The sweep on show is the last sweep, or with averaging on the average of
// the last sweeps held. A sweep of no points (the panel clears its chart on
// every settings command) shows as nothing and reads "—" everywhere, but
// counts for nothing: it joins neither the average, the persistence, the
// statistics nor the log. Every number comes from analysis/.
// User-interface thread only.

#include "analysis/FrequencyDomain.h"
#include "analysis/MeasurementLog.h"
#include "analysis/MeasurementSet.h"
#include "analysis/PersistenceBuffer.h"
#include "analysis/RunningStats.h"
#include "analysis/SweepAverager.h"

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

// The panel's axes when a sweep was drawn.
struct SweepScale {
    double timeMax = 0; // time axis maximum, in its unit
    double voltMax = 0; // voltage axis maximum, volts
    bool micro = false; // time unit: μs when true, ms otherwise
    bool operator==(const SweepScale &) const = default;
};

class AnalysisSession {
public:
    AnalysisSession();

    // The panel's axes now. A scale other than the one held resets the
    // averaging, the persistence and the statistics; true when it did.
    bool setScale(const SweepScale &scale);
    const SweepScale &scale() const { return m_scale; }

    // Takes one sweep as the panel drew it, at the scale held. Returns the
    // log's error text when this sweep's row could not be written (the log
    // has stopped then); empty otherwise.
    QString takeSweep(const QList<QPointF> &points, const QDateTime &when);

    // Averaging depth (1 = off) and persistence depth (1 = off). A change
    // resets what the averaging or the persistence held.
    void setAveraging(int depth);
    int averaging() const { return m_averager.depth(); }
    int averaged() const { return m_averager.count(); }
    void setPersistence(int depth);
    int persistenceDepth() const { return m_persistenceDepth; }
    // Starts averaging, persistence and statistics afresh; the last sweep
    // is on show until the next comes.
    void reset();

    const QList<QPointF> &live() const { return m_live; }
    const QList<QPointF> &shown() const { return m_shown; }
    // The sweeps of the persistence, oldest first; empty while it is off.
    const std::deque<QList<QPointF>> &persistence() const;
    const analysis::MeasurementValues &values() const { return m_values; }
    const analysis::MeasurementStats &stats() const { return m_stats; }

    // The reference trace: a copy of the sweep on show, kept until cleared.
    // It keeps its times across a change of the time unit: after one, its
    // points come in the new unit.
    void keepReference();
    void clearReference() { m_reference.clear(); }
    const QList<QPointF> &reference() const { return m_reference; }

    void setWindowFunction(analysis::WindowFunction w);
    analysis::WindowFunction windowFunction() const { return m_window; }
    // The spectrum of the sweep on show and its strongest peak, computed
    // when first asked for after a change.
    const analysis::Spectrum &spectrum() const;
    std::optional<analysis::SpectrumPeak> peak() const;

    // The measurement log: start returns an error text (empty on success).
    QString startLog(const QString &path) { return m_log.start(path); }
    void stopLog() { m_log.stop(); }
    const analysis::MeasurementLog &log() const { return m_log; }

private:
    void showChanged();

    SweepScale m_scale;
    QList<QPointF> m_live;
    QList<QPointF> m_shown;
    analysis::SweepAverager m_averager;
    analysis::PersistenceBuffer m_persistence;
    int m_persistenceDepth = 1;
    analysis::MeasurementValues m_values{};
    analysis::MeasurementStats m_stats;
    analysis::MeasurementLog m_log;
    QList<QPointF> m_reference;
    bool m_referenceMicro = false; // the time unit of m_reference
    analysis::WindowFunction m_window = analysis::WindowFunction::Hann;
    mutable analysis::Spectrum m_spectrum;
    mutable bool m_spectrumStale = true;
};
