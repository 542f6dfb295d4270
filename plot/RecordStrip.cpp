/*
 * Draws a sampled record in miniature with a movable band over it, and turns mouse positions into
 * the band's first sample. The owner sets the record, the band and the text; presses, drags and
 * the wheel go through moveTo, which clamps, repaints and emits partMoved. setShown moves the band
 * without a signal, so an owner may answer partMoved with it and start no loop. Painting and hit
 * testing share recordArea, which shrinks as the text grows.
 */
#include "plot/RecordStrip.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

const QColor kRecordColour(120, 120, 150);
// Mostly transparent, because the band is painted over the record's line.
const QColor kBandFill(0, 0, 255, 40);
const QColor kBandFrame(0, 0, 255);
const QColor kTextColour(64, 64, 64);
constexpr int kTextGap = 8;
constexpr int kRefreshMs = 250;

} // namespace

RecordStrip::RecordStrip(QWidget *parent)
    : QWidget(parent)
{
    QFont small = font();
    small.setPixelSize(10);
    setFont(small);
    setCursor(Qt::SizeHorCursor);
    setToolTip(QStringLiteral("The whole record: drag or click to choose the part shown, "
                              "the wheel moves it, a double click lets the trigger choose"));
    m_due.setSingleShot(true);
    connect(&m_due, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void RecordStrip::setRecord(const QList<double> &volts, double voltMax)
{
    m_volts = volts;
    m_voltMax = voltMax > 0 ? voltMax : 10;
    // A record that comes 100 ms after the last paint waits 150 ms more. Further records in that
    // time only replace the samples, and the one pending timer shows the latest.
    if (!m_painted.isValid() || m_painted.elapsed() >= kRefreshMs)
        update();
    else if (!m_due.isActive())
        m_due.start(kRefreshMs - static_cast<int>(m_painted.elapsed()));
}

void RecordStrip::setShown(int first, int count)
{
    if (first == m_first && count == m_count)
        return;
    m_first = first;
    m_count = count;
    update();
}

void RecordStrip::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}

QRectF RecordStrip::recordArea() const
{
    const int textWidth = QFontMetrics(font()).horizontalAdvance(m_text);
    // The width is at least 1 because firstAt divides by it, even when the text fills the strip.
    return QRectF(0, 1, std::max(1, width() - textWidth - kTextGap), height() - 2);
}

void RecordStrip::paintEvent(QPaintEvent *)
{
    // Any paint, also one caused by the band or the text, shows the newest record, so it restarts
    // the pace and cancels the pending repaint.
    m_painted.start();
    m_due.stop();
    QPainter p(this);
    const QRectF area = recordArea();
    p.fillRect(area, palette().color(QPalette::Base));
    const int n = sampleCount();
    if (n > 1) {
        const auto x = [&](double i) { return area.left() + i / n * area.width(); };
        const auto y = [&](double v) {
            return area.bottom() - std::clamp(v / m_voltMax, 0.0, 1.0) * area.height();
        };
        QPolygonF line;
        line.reserve(n);
        // Each sample sits at the middle of its slot while the band runs along slot edges. With
        // 500 samples over 1000 pixels, sample 0 is drawn at 1, and a band of 100 from sample 100
        // covers 200 to 400.
        for (int i = 0; i < n; ++i)
            line.append(QPointF(x(i + 0.5), y(m_volts.at(i))));
        QPen pen(kRecordColour, 1);
        pen.setCosmetic(true);
        p.setPen(pen);
        p.drawPolyline(line);
        const QRectF band(QPointF(x(m_first), area.top()), QPointF(x(m_first + m_count), area.bottom()));
        p.setBrush(kBandFill);
        p.setPen(QPen(kBandFrame, 1));
        p.drawRect(band.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    p.setPen(kTextColour);
    p.drawText(QRectF(area.right() + kTextGap, 0, width() - area.right() - kTextGap, height()),
               Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

int RecordStrip::firstAt(double x) const
{
    const QRectF area = recordArea();
    // With 500 samples over 1000 pixels and a band of 100, x = 400 is sample 200 and the band
    // starts at 150. Near the ends the result can lie outside the record; moveTo clamps it.
    const double sample = (x - area.left()) / area.width() * sampleCount();
    return static_cast<int>(std::lround(sample - m_count / 2.0));
}

void RecordStrip::moveTo(int first)
{
    const int n = sampleCount();
    // A band as long as the record has nowhere to go, and the clamp below needs an upper limit
    // that is not negative.
    if (n == 0 || m_count <= 0 || m_count >= n)
        return;
    first = std::clamp(first, 0, n - m_count);
    if (first == m_first)
        return;
    m_first = first;
    update();
    emit partMoved(first);
}

void RecordStrip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        moveTo(firstAt(event->position().x()));
}

void RecordStrip::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        moveTo(firstAt(event->position().x()));
}

void RecordStrip::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit followAsked();
}

void RecordStrip::wheelEvent(QWheelEvent *event)
{
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0)
        return;
    // Up moves the band towards the record's end, as the wheel moves the
    // trigger slider's level up.
    moveTo(m_first + notches * std::max(1, m_count / 5));
    event->accept();
}
