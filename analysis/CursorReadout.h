#pragma once
// Two time cursors A, B and two voltage cursors over a sweep: where they lie
// and where they go when the axes change, the trace's voltage at each time
// cursor, the time between them and its inverse, the voltage between the
// voltage cursors.
//
// Pure functions; no state, callable from any thread.

#include "sweep/Sweep.h"

#include <QList>
#include <QPointF>

#include <optional>

namespace analysis {

// The four cursors: times in the time axis's unit, voltages in volts.
struct CursorPlaces {
    double timeA = 0, timeB = 0;
    double voltA = 0, voltB = 0;
    bool operator==(const CursorPlaces &) const = default;
};

// Where the cursors first lie on axes from 0 to timeMax and 0 to voltMax:
// a quarter and three quarters of each.
CursorPlaces firstCursorPlaces(double timeMax, double voltMax);

// The cursors after the axes changed to 0 to timeMax in unit `to` and 0 to
// voltMax (from a time unit `from`): a time keeps its seconds in the new
// unit; a value the new axes show is kept, one they do not goes back to the
// cursor's first place, so that no two cursors pile up at an edge.
CursorPlaces keptCursorPlaces(const CursorPlaces &c, sweeps::TimeUnit from, sweeps::TimeUnit to,
                              double timeMax, double voltMax);

// The trace's voltage at time t, linearly interpolated between the points around it; nullopt
// outside the points' x range or with fewer than 1 point (exactly on a point: that point).
// x must increase; points with a coordinate that is not finite are passed
// over (the trace runs straight from the finite point before to the one
// after). A t that is not finite gives nullopt.
std::optional<double> voltageAt(const QList<QPointF> &points, double t);

struct CursorReadout {
    double timeA, timeB;                      // axis unit, as given
    std::optional<double> voltsAtA, voltsAtB; // trace at A and B
    double deltaT;                            // B - A, axis unit
    std::optional<double> inverseDeltaTHz;    // 1/|ΔT| in Hz; nullopt when ΔT == 0
    double voltA, voltB, deltaV;              // voltage cursors and voltB - voltA
};

// unit: the time axis's unit; it turns ΔT into seconds for 1/|ΔT|.
// inverseDeltaTHz is also nullopt when ΔT is not finite.
CursorReadout readCursors(const QList<QPointF> &points, sweeps::TimeUnit unit, double timeA,
                          double timeB, double voltA, double voltB);

} // namespace analysis
