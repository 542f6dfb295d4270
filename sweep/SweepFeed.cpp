/*
 * Holds the latest sweep and the state around it; each setter stores before it emits and stays
 * silent when nothing changed.
 */
#include "sweep/SweepFeed.h"

#include <algorithm>

namespace sweeps {

std::uint64_t SweepFeed::publish(Sweep sweep, std::uint64_t lineNumber)
{
    // Numbers only rise: after 7, a line number of 9 gives 9, while 0 or 5 gives 8.
    m_count = std::max(lineNumber, m_count + 1);
    sweep.number = m_count;
    m_last = sweep;
    setLive(true);
    emit captured(*m_last);
    return sweep.number;
}

void SweepFeed::setSettingsInForce(const CaptureSettings &settings)
{
    if (settings == m_settings)
        return;
    m_settings = settings;
    emit settingsChanged(m_settings);
}

void SweepFeed::setLive(bool live)
{
    if (live == m_live)
        return;
    m_live = live;
    emit liveChanged(m_live);
}

void SweepFeed::setAlignment(std::optional<double> pretrigger)
{
    if (pretrigger == m_alignment)
        return;
    m_alignment = pretrigger;
    emit alignmentChanged(m_alignment);
}

} // namespace sweeps
