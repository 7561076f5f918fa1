// The traces of the "Simulated outputs" window, drawn inside its chart as one line through each
// trace's points. The chart keeps its axes, grid and legend: each channel has a line series with no
// points that gives the legend its entry and the trace its colour and visibility. The chart's own
// line series would lay out and outline every point again at each refresh (several times what the
// drawing costs); a trace here is only mapped to pixels as it is drawn.
#pragma once

#include <QGraphicsItem>
#include <QLineF>
#include <QList>
#include <QPointF>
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
    void setTrace(std::size_t index, const QList<QPointF>& points);
    const QList<QPointF>& trace(std::size_t index) const;
    // The plot area moved or grew: what is drawn moves with it.
    void plotAreaChanged();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QChart* chart_;
    QValueAxis* timeAxis_;
    QValueAxis* voltsAxis_;
    std::vector<QLineSeries*> entries_;
    std::vector<QList<QPointF>> traces_;
    QRectF area_;
    // Reused while drawing: a trace's segments in pixels.
    std::vector<QLineF> segments_;
};
