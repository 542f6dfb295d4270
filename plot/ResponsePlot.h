#pragma once
// The frequency-response plot: gain in dB against a log frequency axis with
// a decade grid. Each measured point is a dot with its error bar (the
// expanded uncertainty); an upper bound is a downward triangle at its bound,
// without a bar; a point not measured is a cross on the axis's floor. A
// reference (a calibration or an earlier run) is drawn beneath as a grey
// line. The −3 dB frequencies it is given are marked, "uncalibrated" is written on the
// plot while any point is measured against the ideal square wave, and the
// mouse reads frequency and gain (interpolated in log f between measured
// points) at the pointer. The wheel zooms the frequency axis about the
// pointer, a drag pans it, a double click shows the whole span again; a
// click puts a marker on the nearest measured point and reads it (its
// frequency, gain, uncertainty and flags).
// User-interface thread only.

#include "response/Gain.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class ResponsePlot : public QWidget {
    Q_OBJECT

public:
    explicit ResponsePlot(QWidget *parent = nullptr);

    // The frequency span shown before any point is there (the plan's), and
    // shown again by showWholeSpan (a double click).
    void setSpan(double fromHz, double toHz);
    // Zoom the frequency axis by factor (above 1: closer) about a column,
    // within a decade of the span either side and no closer than 1 % wide;
    // pan it by a number of pixels.
    void zoomAt(double x, double factor);
    void panBy(double pixels);
    void showWholeSpan();
    double shownFromHz() const { return m_fromHz; }
    double shownToHz() const { return m_toHz; }
    // The marker on the measured point nearest a column (none without one);
    // its readout: "marker 1.811 kHz: −3.01 ± 0.05 dB (uncalibrated)".
    void setMarkerAt(double x);
    void clearMarker();
    QString markerText() const;
    // The points in any order (a run adds points to locate its curve after
    // its plan's): drawn in frequency order.
    void setPoints(const std::vector<response::ResponsePoint> &points);
    // The −3 dB frequencies marked (none until a run's whole plan is measured).
    void setCorners(std::vector<double> frequenciesHz);
    void setReference(const std::vector<response::ResponsePoint> &points, const QString &name);
    void clearReference();
    const std::vector<response::ResponsePoint> &points() const { return m_points; }
    bool hasReference() const { return !m_reference.empty(); }

    // The frequency under a widget column and back (the log axis).
    double frequencyAt(double x) const;
    double xOf(double frequencyHz) const;
    double yOf(double gainDb) const;
    // The plot area inside the widget.
    QRectF plotArea() const;
    // The gain the measured points give at a frequency, interpolated in log
    // f; nullopt outside them.
    std::optional<double> gainAt(double frequencyHz) const;
    // The readout at a column: "1.23 kHz  −3.02 dB", or the frequency alone.
    QString readoutAt(double x) const;

    QSize sizeHint() const override { return {720, 420}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void updateScale();

    std::vector<response::ResponsePoint> m_points;
    std::vector<response::ResponsePoint> m_reference;
    std::vector<double> m_corners;
    QString m_referenceName;
    double m_fromHz = 31; // shown
    double m_toHz = 20000;
    double m_spanFromHz = 31; // the whole span
    double m_spanToHz = 20000;
    std::optional<double> m_dragX;  // a press not yet released
    bool m_dragged = false;
    std::optional<int> m_marker;    // index in m_points
    double m_dbLo = -40;
    double m_dbHi = 10;
    std::optional<double> m_cursorX;
};
