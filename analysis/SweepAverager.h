#pragma once
// The average of the last N sweeps, point by point, for a steadier trace.
//
// Holds the y values of at most depth sweeps and their running sums: an add
// costs one pass over the sweep, whatever the depth. User-interface thread
// (no locking); any number of points.

#include <QList>
#include <QPointF>

#include <array>
#include <vector>

namespace analysis {

class SweepAverager {
public:
    static constexpr std::array<int, 6> kDepths{1, 2, 4, 8, 16, 64}; // 1 = off
    static constexpr int kMaxDepth = 1024; // bounds the memory: depth × points doubles

    void setDepth(int n); // clamps to 1..kMaxDepth; a change resets
    int depth() const;
    void reset();
    // Adds a sweep; a sweep whose point count or x values differ from the
    // ones held resets first (a new time base, a new window). Beyond depth
    // sweeps, the oldest leaves the average.
    void add(const QList<QPointF> &sweep);
    int count() const; // sweeps held now, 0..depth
    // Empty when none held; same x as the sweeps. A y that is not finite
    // takes no part in its point's average; a point with no finite y among
    // the sweeps held, or whose x is not finite, is left out.
    QList<QPointF> average() const;

private:
    bool sameXAs(const QList<QPointF> &sweep) const;

    int m_depth = 1;
    std::vector<double> m_x;               // x of the sweeps held
    std::vector<std::vector<double>> m_ys; // ring of up to m_depth sweeps' y values
    std::size_t m_oldest = 0;              // index in m_ys of the oldest sweep once full
    std::vector<double> m_sum;             // per point: sum of the finite y held
    std::vector<int> m_finite;             // per point: how many y held are finite
};

} // namespace analysis
