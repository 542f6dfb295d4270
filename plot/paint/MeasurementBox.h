#pragma once
// The measurement box of the panel's chart: the numbers of the sweep on show
// (frequency, period, duty, max, min, p-p, mean, the sample rate) as lines
// of text in a translucent box, drawn once into an image, and where it lies
// in the plot area: where the waveform crosses it least.
//
// A part with its own pace. Laying text out costs more than the rest of a
// repaint of the chart, so each line keeps its layout while its text stays
// the same (most do from one sweep to the next) and the image is drawn
// anew only when some line changed. While sweeps stream in faster than
// anyone reads, the box follows them four times a second, a pace its numbers
// can be read at: numbers that change less than kRefreshMs after the box
// was last brought up to date wait, and due() says when they may come.
//
// No widget: the chart hands it what it reads (BoxReading) and where it may
// lie (BoxGround) when it brings it up to date, and draws image() at
// rect(). The queries do no work. User-interface thread only.

#include "measure/Measurements.h"
#include "sweep/Sweep.h"

#include <QElapsedTimer>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QPolygon>
#include <QRectF>
#include <QStaticText>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

// What the box reads its numbers from.
struct BoxReading {
    QList<QPointF> points;  // the waveform as plotted: x in unit, y in volts
    double timeAxisMax = 0; // only what the time axis shows is measured
    sweeps::TimeUnit unit = sweeps::TimeUnit::Milliseconds;
    SamplingContext sampling;
    QString staleNote; // shown above the numbers, in grey; empty while live
    QString cursors;   // shown beneath the numbers (the cursors' differences); empty for none
    QString scope;     // shown above the numbers: what they measure; empty for the trace on show
};

// Where the box may lie: the plot area and the waveform drawn over it.
struct BoxGround {
    QRectF plot;     // widget coordinates
    QPolygon wave;   // the waveform as drawn, in device pixels
    qreal ratio = 1; // device pixels per widget pixel
};

class MeasurementBox : public QObject {
    Q_OBJECT

public:
    explicit MeasurementBox(QObject *parent = nullptr);

    // The numbers of reading's points up to its time axis's end, with their
    // honesty flags and the sample rate (formatMeasurements), in two columns
    // where they pair: "f | T", "duty", "max | min", "p-p | mean", "fs".
    static QString measurementText(const BoxReading &reading);
    // What the box shows for reading: its stale note, if any, on a line of
    // its own above measurementText().
    static QString boxText(const BoxReading &reading);
    // The box's text on one line, for the readout outside the plot: its
    // items ("f 1.000 kHz", "T 1.000 ms", ...) three spaces apart, each held
    // together by no-break spaces, so a readout too long for its width wraps
    // between items and never inside a value ("fs 2.500 | kHz").
    static QString readoutLine(const QString &boxText);

    // The clock the pace runs on, in milliseconds, never going back: an
    // elapsed timer's from the box's making, unless a test hands its own.
    void setClock(std::function<qint64()> nowMs);

    // The font of the lines; another one lays them out again at the next
    // bringUpToDate().
    void setFont(const QFont &font);

    // The numbers may have changed (a sweep, the sampling, the axes): the
    // next bringUpToDate() reads them again, at the box's pace.
    void numbersChanged() { m_pace.numbersChanged = true; }
    // The next bringUpToDate() reads them at once, whatever the pace: a held
    // sweep, a stale note.
    void showNow();

    // Brings the box up to date: when the numbers changed (or the font, or
    // the pixel ratio), and unless they wait for the pace, it takes
    // boxText(reading), lays out the lines that changed, draws the image
    // again if any did, and chooses its place on ground (see rect()).
    // Numbers that wait start the timer behind due(). Emits readoutChanged()
    // when outside() changed, or the text changed while outside.
    void bringUpToDate(const BoxReading &reading, const BoxGround &ground);

    // Where the box lies in the plot area plot (widget coordinates): along
    // its top, bottom or middle, where the waveform crossed it least when
    // the box was last brought up to date, nearest the top right corner
    // among equals. It stays where it is unless another place has less than
    // half as much of the waveform over it, so it does not hop about with a
    // noisy trace; with none over it, it stays put. At first, and while
    // nothing is drawn, it is at the top right. Empty before the first
    // bringUpToDate().
    QRectF rect(const QRectF &plot) const;
    // The box as drawn, kept between drawings; null before the first.
    const QPixmap &image() const { return m_image; }
    // The text the image shows.
    const QString &text() const { return m_text; }
    // Whether the numbers go outside the plot instead: when the waveform
    // crosses every place the box could take (more than kOutsideAbovePixels
    // of it under the best one), the box is not drawn and a readout outside
    // shows text(). Back inside once a place is clear of the waveform.
    bool outside() const { return m_outside; }
    // Counts the drawings of the image.
    quint64 generation() const { return m_generation; }

    // The least time between two readings of changed numbers.
    static constexpr int kRefreshMs = 250;
    // Waveform pixels under the best place above which the numbers go
    // outside the plot.
    static constexpr double kOutsideAbovePixels = 12;

signals:
    // Numbers that waited for the pace may come now: bring the box up to
    // date.
    void due();
    // outside() changed, or text() while outside. Emitted from within
    // bringUpToDate(), which may run inside a paint: connect it queued.
    void readoutChanged();

private:
    // The places lie along the plot area's top, bottom and middle, kInset
    // pixels in from its edges.
    static constexpr int kBands = 3;
    static constexpr double kInset = 3;
    // The box of that size at a band and right inset.
    static QRectF placeRect(int band, double rightInset, const QSizeF &size, const QRectF &plot);

    // Lays out the lines of text that changed and draws the image.
    void draw(const QString &text, bool stale, qreal ratio);
    void choosePlace(const BoxGround &ground);

    // The lines laid out, and the image they are drawn into.
    struct Drawn {
        QFont font;
        bool fontChanged = true;
        QList<QStaticText> lines; // one laid-out line of the text each
    } m_drawn;
    QPixmap m_image;
    QString m_text;
    quint64 m_generation = 0;

    // The pace: whether the numbers changed since the box read them, and
    // when it did.
    struct Pace {
        bool numbersChanged = true;
        std::optional<qint64> readAt; // on the clock; none: the next reading comes at once
    } m_pace;
    QElapsedTimer m_elapsed;
    std::function<qint64()> m_clock;
    QTimer m_refresh; // brings waiting numbers when their time has come

    // The place: a band of the plot area (0 top, 1 bottom, 2 middle) and how
    // far the box's right edge lies left of the plot area's.
    struct Place {
        int band = 0;
        double rightInset = kInset;
    } m_place;
    bool m_outside = false;
};
