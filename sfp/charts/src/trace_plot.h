// The traces of the "Simulated outputs" window, drawn inside its chart. The chart keeps its axes,
// grid and legend: each channel has a line series with no points that gives the legend its entry and
// the trace its colour and visibility. The chart's own line series would lay out and outline every
// point again at each refresh, and the painter walks each pixel of a line through several calls; the
// traces here are set straight into the pixels the plot area is painted on, or, when it is painted
// only in part or not on an image, into an image of the plot area drawn in one piece.
#pragma once

#include <QGraphicsItem>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRgb>
#include <vector>

class QChart;
class QLineSeries;
class QValueAxis;

class TracePlot : public QGraphicsItem {
public:
    // One trace per legend entry, in their order; the item becomes a child of the chart and draws in
    // its plot area, over the grid and under the legend.
    TracePlot(QChart* chart, QValueAxis* timeAxis, QValueAxis* voltsAxis, std::vector<QLineSeries*> entries);

    // A trace's points (time and volts in the axes' units); drawn again only when they changed.
    void setTrace(std::size_t index, QList<QPointF> points);
    const QList<QPointF>& trace(std::size_t index) const;
    // The plot area moved or grew: what is drawn moves with it.
    void plotAreaChanged();
    // The traces are drawn again at the next paint (axes, colours or visibility changed).
    void redraw();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    // The painter's pixels at the plot area's top left corner (`size` device pixels), when the traces
    // can be set straight into them; else null.
    QRgb* pixelsUnderArea(QPainter* painter, QSize size, qreal pixelRatio) const;
    // Into `size` pixels from `pixels` on, rows `stride` pixels apart.
    void drawTraces(QRgb* pixels, QSize size, qsizetype stride, qreal pixelRatio);
    void drawSegment(QPointF from, QPointF to, QRgb colour, int thickness);

    QChart* chart_;
    QValueAxis* timeAxis_;
    QValueAxis* voltsAxis_;
    std::vector<QLineSeries*> entries_;
    std::vector<QList<QPointF>> traces_;
    QRectF area_;
    // The traces over a transparent plot area, in device pixels, when they cannot be drawn straight
    // into the painter's pixels; drawn again only when stale.
    QImage image_;
    bool stale_ = true;
    // The pixels, their size and their pixels per row while the traces are drawn into them.
    QRgb* pixels_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    qsizetype stride_ = 0;
};
