#pragma once
// The trace view of the analysis window: the trace on show, first over the
// panel's axes (time from 0 to the time axis's maximum, volts from 0 to the
// voltage axis's maximum), zoomable as a ZoomPlot out to the whole record
// the instrument sent (Home shows it all), with the older sweeps of the
// persistence fading beneath it, a reference trace under it, the trigger
// marker on top, and four cursors: time cursors A and B (vertical lines)
// and voltage cursors V1 and V2 (horizontal lines).
//
// A cursor follows the mouse when dragged (a press within a few pixels of
// it). Keys: A or B chooses the time cursor and 1 or 2 the voltage cursor
// that the arrows move, Left/Right and Up/Down by one pixel of the view
// (with Shift, ten). Cursors are kept in axis units, so they stay put while
// sweeps come and go and while the view zooms; a change of the axes keeps
// their values (a time in the new unit, the same seconds); a cursor the
// panel's new axes do not show goes back to its first place on them.
// User-interface thread only.

#include "analysis/CursorReadout.h"
#include "sweep/Sweep.h"
#include "plot/ZoomPlot.h"

#include <QList>
#include <QPointF>

#include <deque>
#include <optional>

class AnalysisPlot : public ZoomPlot {
    Q_OBJECT

public:
    enum class Cursor { A, B, V1, V2 };
    // timeA, timeB in the axis unit; voltA, voltB in volts (V1, V2).
    using Cursors = analysis::CursorPlaces;

    explicit AnalysisPlot(QWidget *parent = nullptr);

    // The panel's axes (0 to timeMax in unit, 0 to voltMax volts) and the
    // time span the record covers (Home shows it with the panel's axes). A
    // change keeps the cursors' values and shows the panel's axes; the same
    // axes change nothing.
    void setAxes(double timeMax, double voltMax, sweeps::TimeUnit unit, Range record);

    // What is drawn: the sweep on show, the persistence (oldest first; its
    // newest is the sweep on show and is not drawn twice), the reference
    // (empty: none) and the trigger marker's points.
    void setTraces(const QList<QPointF> &shown, const std::deque<QList<QPointF>> &persistence,
                   const QList<QPointF> &reference, const QList<QPointF> &marker);

    const Cursors &cursors() const { return m_cursors; }
    void setCursors(const Cursors &c);
    // The cursors the arrow keys move.
    Cursor selectedTime() const { return m_selectedTime; }
    Cursor selectedVolt() const { return m_selectedVolt; }

signals:
    void cursorsMoved();

protected:
    void paintData(QPainter &p, const QRectF &plot) override;
    bool dataPress(QMouseEvent *event) override;
    void dataMove(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::optional<Cursor> cursorAt(QPointF pixel) const;
    void placeCursor(Cursor c, QPointF pixel);
    void nudge(Cursor c, double pixels);
    void drawCursors(QPainter &p, const QRectF &plot);

    double m_timeMax = 0;
    double m_voltMax = 0;
    sweeps::TimeUnit m_unit = sweeps::TimeUnit::Milliseconds;
    Range m_record;
    QList<QPointF> m_shown;
    std::deque<QList<QPointF>> m_persistence;
    QList<QPointF> m_reference;
    QList<QPointF> m_marker;
    Cursors m_cursors;
    Cursor m_selectedTime = Cursor::A;
    Cursor m_selectedVolt = Cursor::V1;
    std::optional<Cursor> m_dragged;
};
