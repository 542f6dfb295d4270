#pragma once
// The oscilloscope screen: a fixed voltage axis on the left, a fixed time
// axis at the bottom, a dotted grid, and three series drawn over it (the
// waveform, the trigger-level line, the trigger marker), with a small box of
// measurements of the waveform in the plot area where the waveform is not.
//
// A light widget of our own rather than a general chart package: the axes,
// grid and labels change only when an axis does, so they are drawn once into
// a cached image. A sweep repaints only where the series lie and where the
// screen still shows the last ones (and the box, when its numbers change):
// a copy of that part of the image and one polyline of the sweep, written
// straight into the window's pixels when the trace is dense. The program
// uses exactly these operations: set/read an axis maximum, set the voltage
// axis's interval count, clear/append/count a series, and suspend/resume
// drawing (resuming asks for a repaint: sweeps that come faster than the
// screen shows them are painted once, the newest).
//
// Each series keeps its own list of points, in the order added. A change
// shows at the next repaint while drawing is on; while it is suspended,
// changes pile up and nothing paints. Points outside the axes are not drawn.
// User-interface thread only.

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPolygon>
#include <QRegion>
#include <QString>
#include <QWidget>

#include "analysis/CursorReadout.h"
#include "measure/Measurements.h"
#include "plot/paint/MeasurementBox.h"
#include "sweep/Sweep.h"

#include <array>
#include <cstdint>
#include <optional>

class ChartView;
class QPainter;

// One series of the chart and its list of points.
class ChartSeries {
public:
    explicit ChartSeries(ChartView &view)
        : m_view(view)
    {
    }

    void Clear();
    void Add(double x, double y);
    // All the points at once, as one change.
    void Replace(const QList<QPointF> &points);
    int Count() const { return static_cast<int>(m_points.size()); }
    const QList<QPointF> &points() const { return m_points; }

private:
    ChartView &m_view;
    QList<QPointF> m_points;
};

class ChartView : public QWidget {
    Q_OBJECT

public:
    explicit ChartView(QWidget *parent = nullptr);

    ChartSeries &waveform() { return m_wave; }
    const ChartSeries &waveform() const { return m_wave; }
    ChartSeries &triggerLine() { return m_level; }
    ChartSeries &marker() { return m_marker; }

    void setTimeAxisMax(double max);
    double timeAxisMax() const { return m_shown.timeMax; }
    // The time axis's maximum and unit in one change (a time base): the
    // cursors keep their times across it.
    void setTimeAxis(double max, sweeps::TimeUnit unit);
    void setVoltAxisMax(double max);
    double voltAxisMax() const { return m_shown.voltMax; }
    // Number of divisions of the voltage axis (10 or 5); the time axis has 20.
    void setVoltIntervals(int count);
    int voltIntervals() const { return m_shown.voltIntervals; }

    // The time axis's unit: microseconds (fast time bases) or milliseconds.
    // The measurements of the sweep on show depend on it.
    void setTimeUnit(sweeps::TimeUnit unit);
    sweeps::TimeUnit timeUnit() const { return m_shown.timeUnit; }

    // Drawing off: changes pile up in the series' lists and nothing paints.
    void suspendDrawing();
    // Drawing on, and the chart paints at the next paint the window system
    // makes (one for any number of resumes before it).
    void resumeDrawing();
    bool drawingSuspended() const { return m_drawing.suspended; }
    // Sweeps (or windows) painted to the screen since the chart was made:
    // what the user saw, beside the sweepDrawn() signals, which also count
    // sweeps replaced before a paint showed them.
    std::uint64_t sweepsPainted() const { return m_drawing.sweepsPainted; }

    // What the measurement box knows of the sampling: the sample rate and the
    // generator's frequency the sweep on show was captured with (with no
    // sweep on show, those the next one brings); either may be unknown. The
    // box then shows the rate and flags a frequency that cannot be right.
    // A change shows at the box's next drawing, whatever its pace (as does
    // a waveform cleared).
    void setSampleRate(std::optional<double> hz);
    void setGeneratorFrequency(std::optional<double> hz);

    // The text of the measurement box for the series as they are now:
    // frequency, period, duty, max, min, peak-to-peak and mean of the part
    // of the waveform the time axis shows, and the sample rate. Measured at
    // each call.
    QString measurementText() const;
    // Where the box lies, in widget coordinates (the trace is drawn over it):
    // along the plot area's top, bottom or middle, where the waveform
    // crosses it least (MeasurementBox::rect()). The box is brought up to
    // date when drawing resumes, when its pace lets waiting numbers come,
    // and at each paint to the screen; it is laid out from the start.
    QRectF measurementBox() const { return m_box.rect(plotArea()); }
    // The text the box shows now: while sweeps stream in it follows them four
    // times a second, and catches up with measurementText() within 250 ms
    // of the last one.
    QString shownMeasurementText() const { return m_box.text(); }
    // Whether the box's numbers are shown outside the plot instead: when the
    // waveform crosses every place the box could take (a trace filling the
    // 5 V range), the box is not drawn over it and readoutChanged() tells
    // the panel to show shownMeasurementText() above the chart. Back inside
    // once a place is clear of the waveform.
    bool readoutOutside() const { return m_box.outside(); }

    // A short line of what the screen shows, at the plot area's top left
    // ("Auto", "held sweep, captured at 1 ms/div"); empty for none. Part of
    // the drawn background: setting another repaints the whole chart.
    void setNote(const QString &note);
    const QString &note() const { return m_shown.note; }
    // Marks what the chart shows as no longer live (the line to the
    // instrument went away): the waveform is drawn grey and the box's text
    // grey beneath the note, a line such as "disconnected — last sweep
    // 12:34:56". An empty note marks it live again. The box's text (as
    // shownMeasurementText() gives it) starts with the note. While drawing
    // is suspended (a sweep cut short), the waveform goes back to the points
    // the screen shows, and drawing resumes.
    void setStale(const QString &note);
    QString staleNote() const { return m_shown.staleNote; }

    // The plot area (inside the axes) in widget coordinates.
    QRectF plotArea() const;

    // What the box measures where the time axis shows only part of the
    // record: the waveform on show (record empty), or the whole record's
    // points up to recordSpan in the axis's unit. scope is said on the box's
    // first line ("measured: whole record"); empty for none.
    void setMeasured(const std::optional<QList<QPointF>> &record, double recordSpan,
                     const QString &scope);
    const QString &measurementScope() const { return m_shown.scope; }

    // The cursors (ChartCursors.cpp): time cursors A and B (vertical lines)
    // and voltage cursors V1 and V2 (horizontal lines), none placed at
    // first. A left press on the time axis's labels, below the plot area,
    // places the next time cursor there and drags it; one on the voltage
    // axis's labels, left of the plot area, a voltage cursor (with both of
    // a kind placed, the press takes the nearer). A placed cursor is taken
    // within kCursorGrabPixels of its line; dropped outside the plot area
    // it is removed. Values are in the axes' units and stay put while
    // sweeps come; a change of the axes keeps them as the analysis window
    // keeps its own (analysis::keptCursorPlaces). The trigger-level line
    // is taken before a cursor.
    enum class Cursor { A, B, V1, V2 };
    bool cursorPlaced(Cursor c) const { return m_cursors.placed[index(c)]; }
    // Every cursor's value, placed or not.
    const analysis::CursorPlaces &cursorPlaces() const { return m_cursors.at; }
    // Places (or moves) a cursor at a value of its axis, within the axis.
    void placeCursor(Cursor c, double value);
    void removeCursors();
    // What the box shows beneath its numbers while a cursor is placed,
    // "ΔT 1.000 ms   1/ΔT 1.000 kHz" and "ΔV 3.00 V" (a difference whose
    // two cursors are not both placed reads "—"); empty while none is.
    QString cursorText() const;
    static constexpr double kCursorGrabPixels = 5;

    // Called by a series whose points changed.
    void seriesChanged(const ChartSeries &series);

    static constexpr int kTimeIntervals = 20;

signals:
    // The box's text or readoutOutside() changed (queued: never from within
    // a paint).
    void readoutChanged();
    // The waveform on show changed and is drawn: emitted once per sweep (or
    // window) when drawing resumes, and when the waveform is cleared while
    // drawing is on. Readers take waveform().points() then.
    void sweepDrawn();
    // An axis maximum, the voltage intervals or the time unit changed.
    void scaleChanged();
    // The user drags the trigger-level line: pressed with the left button
    // within kLevelGrabPixels of it and moved. volts is where the pointer
    // is, within the voltage axis. The chart draws nothing for it itself.
    void levelDragged(double volts);
    // The button came up, at that height: the end of a drag of the line.
    void levelDropped(double volts);
    // While the marker may be dragged (setMarkerDraggable), the user drags
    // it along the time axis: pressed with the left button within
    // kMarkerGrabPixels of it and moved. time is where the pointer is,
    // within the time axis, in its unit. The chart moves nothing itself.
    void markerDragged(double time);
    // The button came up there: the end of a drag of the marker.
    void markerDropped(double time);
    // A cursor was placed, moved or removed, or the axes moved it.
    void cursorsChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // The chart takes the focus when clicked (so no field keeps the
    // panel's keys) but shows no sign of it: nothing repaints.
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

public:
    // How near the trigger-level line, in pixels, a press grabs it.
    static constexpr double kLevelGrabPixels = 5;
    // How near the trigger marker's centre, in pixels, a press grabs it.
    static constexpr double kMarkerGrabPixels = 7;
    // Whether a press on the marker drags it (off at first).
    void setMarkerDraggable(bool draggable) { m_markerDraggable = draggable; }

private:
    // The cursors' events and drawing (ChartCursors.cpp).
    static std::size_t index(Cursor c) { return static_cast<std::size_t>(c); }
    static bool isTime(Cursor c) { return c == Cursor::A || c == Cursor::B; }
    double cursorValue(Cursor c) const;
    // The placed cursor whose line lies within kCursorGrabPixels of a point.
    std::optional<Cursor> cursorAt(const QPointF &at) const;
    // The cursor a press on an axis's labels places: the first of its kind
    // not placed, else the nearer.
    std::optional<Cursor> cursorFromEdge(const QPointF &at) const;
    // The value of a cursor's axis at a point, within the axis.
    double cursorValueAt(Cursor c, const QPointF &at) const;
    void setCursorValue(Cursor c, double value);
    // Repaints the plot area and brings the box's lines up to date.
    void cursorsMoved();
    void drawCursors(QPainter &p, const QRectF &plot);
    bool anyCursorPlaced() const;

    // Volts at a widget height, within the voltage axis.
    double voltsAt(double y) const;
    // Whether a point (widget coordinates) lies on the trigger-level line.
    bool onLevelLine(const QPointF &at) const;
    // Time at a widget x, within the time axis.
    double timeAt(double x) const;
    // Whether a point lies on the draggable trigger marker.
    bool onMarker(const QPointF &at) const;

    // Brings what painting needs up to date: the waveform's geometry, then
    // the measurement box (at its pace). Called where drawing resumes, where
    // the box's waiting numbers come, and at the start of a paint to the
    // screen (or of any paint while the chart is not shown).
    void prepareToDraw();
    // Makes the waveform's polyline again when it is stale or was made for
    // another pixel ratio.
    void updateWaveGeometry();
    // What the box reads: the waveform, the axis, the unit, the sampling,
    // the stale note.
    BoxReading boxReading() const;
    // An axis changed: the background, the waveform's geometry and the
    // box's numbers follow.
    void axesChanged();

    // Where the parts lie (ChartGeometry.cpp).
    QPointF toPixel(const QPointF &p, const QRectF &plot) const;
    // The series' points as a polyline in device pixels (into line).
    void devicePolyline(const ChartSeries &series, const QRectF &plot, qreal ratio,
                        QPolygon &line) const;
    // Pixels a one-pixel line through the points covers.
    static int strokePixels(const QPolygon &line);
    // Above this a trace is drawn into the pixels rather than with QPainter.
    static constexpr int kDenseStrokePixels = 6000;
    // The marker's circles, from centre to edge.
    static constexpr double kMarkerRadius = 4.0;
    // The plot area and a pixel round it: the most a series' change repaints.
    QRect seriesRegion() const;
    // Where the series lie (widget coordinates): the waveform, the trigger
    // line, the marker. The waveform's geometry is as last made.
    QRegion contentRegion() const;
    // What a sweep repaints: where the series lie now and where the screen
    // still shows them, and the box if it is redrawn or moved.
    QRegion sweepRegion() const;

    // Painting (ChartPaint.cpp).
    void drawBackground();
    // The plot area's part of a repaint (widget coordinates), the grid
    // included if withGrid.
    void paintPlot(QPainter &p, QPaintDevice *device, const QRegion &painted, bool withGrid);
    // A dense trace on a device whose pixels cannot be reached: the part of
    // the plot area painted, composed off screen and copied in one go.
    void paintPlotComposed(QPainter &p, const QRegion &painted);
    QRect toDevice(const QRect &rect) const;
    // The image the painter draws on, when the trace may be written straight
    // into its pixels over area (device pixels of this widget); else null.
    QImage *writablePixels(const QPainter &p, QPaintDevice *device, const QRegion &area) const;
    // A polyline in device pixels, one device pixel wide, in colour.
    static void drawPolyline(QPainter &p, const QPolygon &line, const QColor &colour);
    // The trigger-level line and the marker, over the waveform.
    void drawOverlay(QPainter &p, const QRectF &plot);
    // Blue, grey while the chart is stale.
    QColor waveColour() const;

    // The series, each with its own list of points.
    ChartSeries m_wave{*this};
    ChartSeries m_level{*this};
    ChartSeries m_marker{*this};

    // What the chart shows besides the series, as the panel set it.
    struct Shown {
        double timeMax = 499;
        double voltMax = 10;
        int voltIntervals = 10;
        sweeps::TimeUnit timeUnit = sweeps::TimeUnit::Milliseconds;
        QString note;             // at the plot's top left, part of the background
        QString staleNote;        // empty while live
        SamplingContext sampling; // what the box tells of the sampling
        QString scope;            // what the box measures, on its first line
        std::optional<QList<QPointF>> record; // measured in place of the waveform
        double recordSpan = 0;
    } m_shown;

    // Drawing on or off, and what its being off holds back.
    struct Drawing {
        bool suspended = false;
        bool waveChanged = false; // since the last sweepDrawn
        QRegion owed;             // repaints of the screen skipped while suspended
        bool sweepOwed = false;   // a sweep drawn that no paint to the screen has shown yet
        QList<QPointF> lastWhole; // the waveform when drawing last resumed
        std::uint64_t sweepsPainted = 0;
    } m_drawing;

    // The waveform as drawn: made again (updateWaveGeometry) once stale,
    // that is when the waveform, the axes or the size changed, or for
    // another pixel ratio.
    struct WaveGeometry {
        QPolygon polyline; // in device pixels
        qreal ratio = 0;   // the pixel ratio it was made for
        bool stale = true;
        bool dense = false; // drawn straight into the pixels
        QRect bounds;       // of the polyline's pixels, widget coordinates
    } m_geometry;

    // The axes, grid, labels and note, drawn once; made again once stale.
    struct Background {
        QImage image;
        bool stale = true;
    } m_background;

    // What the window's pixels show now: left by the paints to the screen.
    struct Screen {
        QList<QPointF> wave; // the waveform's points
        QRegion content;     // where a series may show
        QRect box;           // the box, as last drawn there whole
        quint64 boxGeneration = 0;
    } m_screen;

    // Kept between paints so that a paint allocates nothing.
    struct Scratch {
        QImage canvas;          // the plot area, composed off screen where needed
        QPolygon levelPolyline; // the trigger-level line, in device pixels
    } m_scratch;

    MeasurementBox m_box;
    bool m_levelDrag = false; // the left button holds the level line
    bool m_markerDraggable = false;
    bool m_markerDrag = false; // the left button holds the marker

    struct Cursors {
        analysis::CursorPlaces at;
        std::array<bool, 4> placed{}; // by Cursor
        std::optional<Cursor> dragged; // held by the left button
    } m_cursors;
};
