/*
 * Carries each sweep from arrival to display: takeSweep() feeds the averager and the persistence
 * store, picks the sweep on show, measures it, then passes the values to the statistics and the
 * log. Whatever changes the shown sweep goes through showChanged(), which keeps the measurements
 * current and marks the spectrum stale.
 */
#include "ui/AnalysisSession.h"

#include "analysis/SweepUnits.h"

namespace {

// persistence() returns a reference, so its empty answer needs an object that outlives the call.
const std::deque<QList<QPointF>> kNoSweeps;

} // namespace

AnalysisSession::AnalysisSession() { m_persistence.setDepth(1); }

bool AnalysisSession::setScale(const SweepScale &scale)
{
    if (scale == m_scale)
        return false;
    m_scale = scale;
    if (m_referenceMicro != scale.micro) {
        // Rescales the kept reference to the new axis unit. Going from a unit of 1e-3 s to one of
        // 1e-6 s, the factor is 1000 and x = 2 becomes 2000.
        const double factor = analysis::secondsPerAxisUnit(m_referenceMicro)
            / analysis::secondsPerAxisUnit(scale.micro);
        for (QPointF &p : m_reference)
            p.setX(p.x() * factor);
        m_referenceMicro = scale.micro;
    }
    // Also measures what is on show again, in the new unit.
    reset();
    return true;
}

void AnalysisSession::keepReference()
{
    m_reference = m_shown;
    m_referenceMicro = m_scale.micro;
}

QString AnalysisSession::takeSweep(const QList<QPointF> &points, const QDateTime &when)
{
    m_live = points;
    // An empty sweep blanks the display but leaves the averages, statistics and log alone.
    if (points.isEmpty()) {
        m_shown.clear();
        showChanged();
        return {};
    }
    m_averager.add(points);
    if (m_persistenceDepth > 1)
        m_persistence.add(points);
    m_shown = m_averager.depth() > 1 ? m_averager.average() : points;
    showChanged();
    // Must follow showChanged(), which fills m_values from this sweep.
    m_stats.add(m_values);
    return m_log.append(when, m_values);
}

void AnalysisSession::showChanged()
{
    m_values = analysis::measureAll(m_shown, m_scale.micro);
    m_spectrumStale = true;
}

void AnalysisSession::setAveraging(int depth)
{
    if (depth == m_averager.depth())
        return;
    m_averager.setDepth(depth);
    // The sweep on show is the last one until sweeps to average come.
    m_shown = m_live;
    showChanged();
}

void AnalysisSession::setPersistence(int depth)
{
    m_persistenceDepth = std::max(1, depth);
    m_persistence.clear();
    m_persistence.setDepth(m_persistenceDepth);
}

void AnalysisSession::reset()
{
    m_averager.reset();
    m_persistence.clear();
    m_stats.reset();
    m_shown = m_live;
    showChanged();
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

const analysis::Spectrum &AnalysisSession::spectrum() const
{
    // Computed on first request and cached, so sweeps whose spectrum nobody asks for cost no
    // transform.
    if (m_spectrumStale) {
        m_spectrum = analysis::computeSpectrum(m_shown, m_scale.micro, m_window);
        m_spectrumStale = false;
    }
    return m_spectrum;
}

std::optional<analysis::SpectrumPeak> AnalysisSession::peak() const
{
    return analysis::strongestPeak(spectrum());
}
