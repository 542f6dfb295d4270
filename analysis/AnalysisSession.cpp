#include "analysis/AnalysisSession.h"

#include "analysis/SweepPoints.h"

#include <algorithm>

namespace {

const std::deque<QList<QPointF>> kNoSweeps;

// Sweeps of these settings measure the same signal the same way.
bool sameMeasurement(const sweeps::CaptureSettings &a, const sweeps::CaptureSettings &b)
{
    return a.timeBase == b.timeBase && a.timeBaseCode == b.timeBaseCode
        && a.deviceModel == b.deviceModel && a.timeScale == b.timeScale && a.unit == b.unit
        && a.genFrequency == b.genFrequency && a.genDuty == b.genDuty;
}

// And they trigger on the same place of the wave: their aligned traces agree.
bool sameTrace(const sweeps::CaptureSettings &a, const sweeps::CaptureSettings &b)
{
    return sameMeasurement(a, b) && a.triggerLevel == b.triggerLevel
        && a.triggerEdge == b.triggerEdge;
}

const QString kUntriggered = QStringLiteral("untriggered");
const QString kUntriggeredHeldOut = QStringLiteral("untriggered (not averaged)");
const QString kNotAveraged = QStringLiteral("not averaged (averaging needs a trigger)");
const QString kDisconnected = QStringLiteral("instrument disconnected");

} // namespace

AnalysisSession::AnalysisSession()
{
    m_persistence.setDepth(1);
    followScale();
}

bool AnalysisSession::setSettings(const sweeps::CaptureSettings &settings)
{
    if (!sameMeasurement(settings, m_settings)) {
        // A sweep of other settings is not shown on these axes nor measured
        // by them: nothing is on show until a sweep of these comes (the
        // panel clears its chart the same way).
        m_settings = settings;
        m_lastSweep.reset();
        m_live.clear();
        m_marker.reset();
        m_untriggered = false;
        reset();
    } else if (!sameTrace(settings, m_settings)) {
        m_settings = settings;
        restartTrace();
    } else {
        m_settings = settings;
    }
    return followScale();
}

bool AnalysisSession::setAlignment(std::optional<double> pretrigger)
{
    if (pretrigger == m_alignment)
        return false;
    m_alignment = pretrigger;
    reset();
    return followScale();
}

bool AnalysisSession::followScale()
{
    // Aligned, a sweep may lie anywhere within a record's length either side
    // of the trigger's place; once sweeps came, the record is where they lay.
    analysis::TimeSpan record = analysis::recordSpan(m_settings, m_alignment);
    if (m_alignment && m_seen)
        record = *m_seen;
    const SweepScale scale{m_settings.axisMax, double(m_settings.voltRange), m_settings.unit,
                           std::min(0.0, record.lo), std::max(m_settings.axisMax, record.hi)};
    if (scale == m_scale)
        return false;
    if (m_referenceUnit != scale.unit) {
        const double factor =
            sweeps::secondsPerUnit(m_referenceUnit) / sweeps::secondsPerUnit(scale.unit);
        for (QPointF &p : m_reference)
            p.setX(p.x() * factor);
        m_referenceUnit = scale.unit;
    }
    m_scale = scale;
    return true;
}

void AnalysisSession::keepReference()
{
    m_reference = m_shown;
    m_referenceUnit = m_scale.unit;
}

QString AnalysisSession::takeSweep(const sweeps::Sweep &sweep, const QDateTime &when,
                                   double seconds)
{
    m_lastSweep = sweep;
    const bool aligned = m_alignment && sweep.trigger;
    m_untriggered = m_alignment && !sweep.trigger;
    const double offset = aligned ? sweep.alignmentOffset(*m_alignment) : 0.0;
    m_live = analysis::sweepPoints(sweep, offset);
    if (aligned) {
        const analysis::TimeSpan lay{offset, offset + double(sweep.settings.timeScale)};
        m_seen = m_seen ? analysis::TimeSpan{std::min(m_seen->lo, lay.lo), std::max(m_seen->hi, lay.hi)}
                        : lay;
        followScale();
    }
    m_marker.reset();
    if (sweep.trigger)
        m_marker = m_live.at(*sweep.trigger);

    // Only sweeps placed on their trigger are averaged: sweeps of a free
    // run start anywhere in the wave, and their mean is no trace the input
    // ever had. An untriggered sweep among aligned ones is held out of the
    // average, which stays on show while there is one; without alignment the
    // last sweep is shown as it came.
    const bool averaging = m_averager.depth() > 1;
    const bool joins = !averaging || aligned;
    const bool heldOut = averaging && !aligned && m_averager.count() > 0;
    if (joins)
        m_averager.add(aligned ? analysis::alignedGrid(sweep, *m_alignment) : m_live);
    if (!m_untriggered && m_persistenceDepth > 1)
        m_persistence.add(m_live);
    if (!heldOut)
        m_shown = averaging && joins ? m_averager.average() : m_live;
    showChanged();

    QStringList notes = m_reading.notes();
    if (m_untriggered)
        notes << (heldOut ? kUntriggeredHeldOut : kUntriggered);
    else if (averaging && !aligned)
        notes << kNotAveraged;
    // A sweep held out changed nothing on show: its row says so, and the
    // average it did not join is not counted again.
    if (!heldOut) {
        const analysis::MeasurementValues counted = m_reading.counted();
        m_stats.add(counted);
        m_trend.add(seconds, counted);
    }
    return m_log.append(when, m_reading.values, notes, sweep.settings);
}

QString AnalysisSession::noteDisconnected(const QDateTime &when)
{
    return m_log.appendEvent(when, kDisconnected);
}

void AnalysisSession::showChanged()
{
    m_reading = analysis::readSweep(m_shown, m_settings.unit, sampling());
    m_spectrumStale = true;
}

void AnalysisSession::setAveraging(int depth)
{
    if (depth == m_averager.depth())
        return;
    m_averager.setDepth(depth);
    // The trace on show is the last sweep until sweeps to average come; the
    // statistics of the other depth end there.
    reset();
}

void AnalysisSession::setPersistence(int depth)
{
    m_persistenceDepth = std::max(1, depth);
    m_persistence.clear();
    m_persistence.setDepth(m_persistenceDepth);
}

void AnalysisSession::restartTrace()
{
    m_averager.reset();
    m_persistence.clear();
    m_shown = m_live;
    showChanged();
}

void AnalysisSession::reset()
{
    m_stats.reset();
    m_seen.reset();
    restartTrace();
}

const std::deque<QList<QPointF>> &AnalysisSession::persistence() const
{
    return m_persistenceDepth > 1 ? m_persistence.sweeps() : kNoSweeps;
}

void AnalysisSession::setWindowFunction(analysis::WindowFunction w)
{
    if (w == m_window)
        return;
    m_window = w;
    m_spectrumStale = true;
}

const analysis::Spectrum &AnalysisSession::spectrum()
{
    if (m_spectrumStale) {
        m_spectrum = analysis::computeSpectrum(m_shown, m_settings.samplePeriodSeconds(), m_window);
        m_spectrumStale = false;
    }
    return m_spectrum;
}

std::optional<analysis::SpectrumPeak> AnalysisSession::peak()
{
    return analysis::strongestPeak(spectrum());
}
