#pragma once
// The whole record under the panel's chart, at the time bases whose axis
// shows only part of each sweep (2 of 10 ms at 100 μs/div): the record's
// 500 samples in miniature, the part on show as a band over them, and a line
// of text saying which part is shown and what the box measures.
//
// The record follows the sweeps four times a second at most (an overview,
// not a second trace: its paint costs more than a sweep's on the chart);
// the band moves at once. A press or a drag centres the band where the pointer is; the wheel moves
// it a fifth of its width a notch; a double click gives the choice back to
// the panel (partMoved, followAsked). The band never leaves the record.
// User-interface thread only.

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

class RecordStrip : public QWidget {
    Q_OBJECT

public:
    explicit RecordStrip(QWidget *parent = nullptr);

    // The record's samples in volts (any count, drawn across the width),
    // the voltage axis's top, and the part shown: its first sample and its
    // count of samples.
    void setRecord(const QList<double> &volts, double voltMax);
    void setShown(int first, int count);
    // The text at the strip's right end.
    void setText(const QString &text);
    int shownFirst() const { return m_first; }
    int shownCount() const { return m_count; }
    const QString &text() const { return m_text; }
    // Where the record's samples lie across the widget (left of the text).
    QRectF recordArea() const;

signals:
    // The user put the band at first (its first sample).
    void partMoved(int first);
    // A double click: the panel chooses the part again.
    void followAsked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    // The band's first sample centred on widget x, within the record.
    int firstAt(double x) const;
    void moveTo(int first);
    int sampleCount() const { return static_cast<int>(m_volts.size()); }

    QList<double> m_volts;
    double m_voltMax = 10;
    int m_first = 0;
    int m_count = 0;
    QString m_text;
    // The pace of the record's repaints.
    QElapsedTimer m_painted;
    QTimer m_due;
};
