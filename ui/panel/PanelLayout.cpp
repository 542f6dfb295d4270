// The panel at any size: at 800 x 500 every control lies where the window
// has always defined it; a larger window gives its room to the chart, and
// each control keeps its distances to the window's nearest edges.

#include "ui/panel/PanelLayout.h"

#include "ui/panel/MainForm.h"

#include "plot/ChartView.h"
#include "plot/RecordStrip.h"

#include <QLabel>
#include <QResizeEvent>
#include <QSlider>
#include <QStatusBar>

namespace {

// Controls whose left edge lies right of this (at 800 x 500) keep their
// distance to the window's right edge: the slider, the trigger's labels, the
// big button and the edge group. Those below the chart's bottom keep theirs
// to the window's bottom edge.
constexpr int kRightColumn = 560;
constexpr int kBelowChart = 320;

} // namespace

QRect anchoredRect(const QRect &defined, PanelAnchor anchor, QSize growth)
{
    QRect r = defined;
    if (anchor.h == PanelAnchor::Far)
        r.translate(growth.width(), 0);
    else if (anchor.h == PanelAnchor::Both)
        r.setWidth(r.width() + growth.width());
    if (anchor.v == PanelAnchor::Far)
        r.translate(0, growth.height());
    else if (anchor.v == PanelAnchor::Both)
        r.setHeight(r.height() + growth.height());
    return r;
}

PanelAnchor TMain::anchorOf(const QWidget *control, const QRect &defined) const
{
    if (control == Chart)
        return {PanelAnchor::Both, PanelAnchor::Both};
    // The slider spans the chart's height beside it.
    if (control == TrackBar)
        return {PanelAnchor::Far, PanelAnchor::Both};
    if (control == StatusBar1)
        return {PanelAnchor::Both, PanelAnchor::Far};
    if (control == MeasurementReadout)
        return {PanelAnchor::Both, PanelAnchor::Near};
    if (control == WholeRecord)
        return {PanelAnchor::Both, PanelAnchor::Far};
    return {defined.left() >= kRightColumn ? PanelAnchor::Far : PanelAnchor::Near,
            defined.top() >= kBelowChart ? PanelAnchor::Far : PanelAnchor::Near};
}

void TMain::anchorControls()
{
    m_anchored.clear();
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            continue;
        const QRect defined = child->geometry();
        m_anchored.push_back({child, defined, anchorOf(child, defined)});
    }
}

void TMain::layOutControls()
{
    const QSize growth = size() - kDefinedSize;
    for (const Anchored &a : m_anchored) {
        if (!a.control)
            continue;
        const QRect r = anchoredRect(a.defined, a.anchor, growth);
        // A label sizes itself to its caption (LabelTime's unit): only its
        // place follows the window.
        if (a.anchor.h == PanelAnchor::Both || a.anchor.v == PanelAnchor::Both)
            a.control->setGeometry(r);
        else
            a.control->move(r.topLeft());
    }
}

void TMain::resizeEvent(QResizeEvent *event)
{
    layOutControls();
    QWidget::resizeEvent(event);
}
