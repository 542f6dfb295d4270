#pragma once
// A plot of data on two linear axes whose visible part the user chooses.
//
// The wheel zooms the horizontal axis about the pointer (with Ctrl, the
// vertical axis); a drag pans the horizontal axis (with Ctrl, both); a drag
// with Shift or with the right button draws a band and zooms the horizontal
// axis to it (with Ctrl held at release, the vertical axis too); a double
// click or Home shows the full ranges again; + and - zoom about the middle.
//
// The axes (PlotAxes: the dotted grid at 1-2-5 ticks, the plain tick labels)
// are drawn into a cached pixmap at the widget's device pixel ratio, remade
// only when the view, the size, the ratio or the font changes; a subclass
// draws its data over it in paintData(), clipped to the plot area, with
// cosmetic pens so lines stay one device pixel wide at every density.
// User-interface thread only.

#include "plot/paint/PlotAxes.h"

#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

class ZoomPlot : public QWidget {
    Q_OBJECT

public:
    using Range = AxisRange;

    explicit ZoomPlot(QWidget *parent = nullptr);

    // The ranges Home shows. A range that is empty or not finite is taken
    // as [0, 1]. Does not change the view: call fit() for that.
    void setFullRanges(Range x, Range y);
    Range fullX() const { return m_fullX; }
    Range fullY() const { return m_fullY; }
    // The captions under the horizontal axis and above the vertical one.
    void setCaptions(const QString &x, const QString &y);

    Range viewX() const { return m_viewX; }
    Range viewY() const { return m_viewY; }
    // Shows x and y; each span is kept between a 100000th and 20 times
    // its full range's span.
    void setView(Range x, Range y);
    void fit();
    // Zooms by factor (< 1 in, > 1 out) keeping the value under pixel
    // coordinate `about` where it is.
    void zoomX(double factor, double about);
    void zoomY(double factor, double about);

    // The plot area inside the axes, in widget coordinates.
    QRectF plotArea() const;
    QPointF toPixel(QPointF data) const;
    QPointF toData(QPointF pixel) const;

    QSize minimumSizeHint() const override { return {240, 160}; }
    QSize sizeHint() const override { return {640, 360}; }

signals:
    void viewChanged();

protected:
    // Draws the data over the background; the painter is clipped to plot.
    virtual void paintData(QPainter &p, const QRectF &plot) = 0;
    // A press the subclass takes for itself (a cursor): true when taken;
    // it then gets the moves and the release. Asked before pan and zoom.
    virtual bool dataPress(QMouseEvent *) { return false; }
    virtual void dataMove(QMouseEvent *) {}
    virtual void dataRelease(QMouseEvent *) {}

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum class Drag { None, Data, Pan, Band };

    void viewMoved();
    // Places the plot area for the view, the captions, the size and the font:
    // called whenever one of them changes.
    void layOut();
    void drawBackground();
    Range clampSpan(Range view, Range full) const;

    Range m_fullX, m_fullY, m_viewX, m_viewY;
    QString m_captionX, m_captionY;

    Drag m_drag = Drag::None;
    QPointF m_pressAt;
    Range m_pressX, m_pressY;
    QPointF m_bandEnd;

    QPixmap m_background;
    bool m_backgroundStale = true;
    QRectF m_plot; // from the last layout
};
