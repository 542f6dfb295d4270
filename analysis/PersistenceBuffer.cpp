/*
 * Keeps the latest sweeps in a queue, trimmed from the front after each add or depth change.
 */
#include "analysis/PersistenceBuffer.h"

#include <algorithm>

namespace analysis {

void PersistenceBuffer::setDepth(int n)
{
    m_depth = std::clamp(n, 1, kMaxDepth);
    dropBeyondDepth();
}

int PersistenceBuffer::depth() const { return m_depth; }

void PersistenceBuffer::clear() { m_sweeps.clear(); }

void PersistenceBuffer::add(const QList<QPointF> &sweep)
{
    m_sweeps.push_back(sweep);
    dropBeyondDepth();
}

const std::deque<QList<QPointF>> &PersistenceBuffer::sweeps() const { return m_sweeps; }

void PersistenceBuffer::dropBeyondDepth()
{
    // Lowering the depth can drop several at once: 16 sweeps at a new depth of 4 lose the oldest
    // 12.
    while (int(m_sweeps.size()) > m_depth)
        m_sweeps.pop_front();
}

} // namespace analysis
