/*
 * Averages sweeps that share the same x values, using a ring of y values with a sum and a finite
 * count per point. add() takes the outgoing sweep out of both before putting the new one in, and
 * average() only divides. The sums and counts must always match the ring's contents.
 */
#include "analysis/SweepAverager.h"

#include <algorithm>
#include <cmath>

namespace analysis {

void SweepAverager::setDepth(int n)
{
    const int depth = std::clamp(n, 1, kMaxDepth);
    if (depth == m_depth)
        return;
    m_depth = depth;
    // The ring's wrap-around relies on its size equalling the depth once full, so a new depth
    // starts afresh.
    reset();
}

int SweepAverager::depth() const { return m_depth; }

void SweepAverager::reset()
{
    m_x.clear();
    m_ys.clear();
    m_oldest = 0;
    m_sum.clear();
    m_finite.clear();
}

bool SweepAverager::sameXAs(const QList<QPointF> &sweep) const
{
    if (std::size_t(sweep.size()) != m_x.size())
        return false;
    // Compared exactly, without tolerance; a NaN x never equals itself, so such a sweep restarts
    // the average.
    for (std::size_t i = 0; i < m_x.size(); ++i) {
        if (sweep[qsizetype(i)].x() != m_x[i])
            return false;
    }
    return true;
}

void SweepAverager::add(const QList<QPointF> &sweep)
{
    if (m_ys.empty() || !sameXAs(sweep)) {
        reset();
        m_x.reserve(std::size_t(sweep.size()));
        for (const QPointF &p : sweep)
            m_x.push_back(p.x());
        m_sum.assign(m_x.size(), 0.0);
        m_finite.assign(m_x.size(), 0);
    }

    std::vector<double> *slot = nullptr;
    if (int(m_ys.size()) < m_depth) {
        m_ys.emplace_back();
        slot = &m_ys.back();
    } else {
        slot = &m_ys[m_oldest];
        for (std::size_t i = 0; i < slot->size(); ++i) {
            const double y = (*slot)[i];
            // A non-finite y was never added, and subtracting it would spoil the sum for good.
            if (std::isfinite(y)) {
                m_sum[i] -= y;
                --m_finite[i];
            }
        }
        // At depth 4 the fifth sweep reuses slot 0, and slot 1 becomes the oldest.
        m_oldest = (m_oldest + 1) % m_ys.size();
    }

    slot->resize(m_x.size());
    for (std::size_t i = 0; i < m_x.size(); ++i) {
        const double y = sweep[qsizetype(i)].y();
        (*slot)[i] = y;
        if (std::isfinite(y)) {
            m_sum[i] += y;
            ++m_finite[i];
        }
    }
}

int SweepAverager::count() const { return int(m_ys.size()); }

QList<QPointF> SweepAverager::average() const
{
    QList<QPointF> out;
    if (m_ys.empty())
        return out;
    out.reserve(qsizetype(m_x.size()));
    for (std::size_t i = 0; i < m_x.size(); ++i) {
        if (m_finite[i] > 0 && std::isfinite(m_x[i]))
            out.append(QPointF(m_x[i], m_sum[i] / m_finite[i]));
    }
    return out;
}

} // namespace analysis
