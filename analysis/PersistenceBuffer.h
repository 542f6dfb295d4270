#pragma once
// The last N sweeps, for drawing over each other with fading age.
//
// Sweeps are kept as given: a QList shares its points with the caller's list
// until one of them changes. User-interface thread (no locking).

#include <QList>
#include <QPointF>

#include <deque>

namespace analysis {

class PersistenceBuffer {
public:
    static constexpr int kDefaultDepth = 16;
    static constexpr int kMaxDepth = 256;

    void setDepth(int n); // clamps to 1..kMaxDepth; drops the oldest beyond it
    int depth() const;
    void clear();
    void add(const QList<QPointF> &sweep);
    // Oldest first; at most depth sweeps. Memory is bounded by depth.
    const std::deque<QList<QPointF>> &sweeps() const;

private:
    void dropBeyondDepth();

    int m_depth = kDefaultDepth;
    std::deque<QList<QPointF>> m_sweeps;
};

} // namespace analysis
