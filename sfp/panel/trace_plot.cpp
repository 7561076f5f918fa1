#include "trace_plot.h"

#include <QChart>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

// Above the chart's grid and axes, where its own series would be drawn, and below its legend.
constexpr qreal kTraceZValue = 4.0;

}  // namespace

TracePlot::TracePlot(QChart* chart, QValueAxis* timeAxis, QValueAxis* voltsAxis,
                     std::vector<QLineSeries*> entries)
    : QGraphicsItem(chart),
      chart_(chart),
      timeAxis_(timeAxis),
      voltsAxis_(voltsAxis),
      entries_(std::move(entries)),
      traces_(entries_.size()),
      area_(chart->plotArea()) {
    setZValue(kTraceZValue);
    setFlag(ItemClipsToShape);
    const auto redraw = [this] { update(); };
    QObject::connect(chart, &QChart::plotAreaChanged, chart, [this] { plotAreaChanged(); });
    for (QValueAxis* axis : {timeAxis, voltsAxis}) QObject::connect(axis, &QValueAxis::rangeChanged, chart, redraw);
    for (QLineSeries* entry : entries_) {
        QObject::connect(entry, &QLineSeries::visibleChanged, chart, redraw);
        QObject::connect(entry, &QLineSeries::penChanged, chart, redraw);
    }
}

void TracePlot::setTrace(std::size_t index, const QList<QPointF>& points) {
    if (index >= traces_.size() || traces_[index] == points) return;
    traces_[index] = points;
    if (entries_[index]->isVisible()) update();
}

const QList<QPointF>& TracePlot::trace(std::size_t index) const { return traces_.at(index); }

void TracePlot::plotAreaChanged() {
    prepareGeometryChange();
    area_ = chart_->plotArea();
    update();
}

QRectF TracePlot::boundingRect() const { return area_; }

void TracePlot::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const double timeSpan = timeAxis_->max() - timeAxis_->min();
    const double voltsSpan = voltsAxis_->max() - voltsAxis_->min();
    if (!(timeSpan > 0.0) || !(voltsSpan > 0.0) || area_.isEmpty()) return;
    const double xScale = area_.width() / timeSpan;
    const double yScale = area_.height() / voltsSpan;
    const double xOrigin = area_.left() - timeAxis_->min() * xScale;
    const double yOrigin = area_.bottom() + voltsAxis_->min() * yScale;
    painter->setClipRect(area_);
    for (std::size_t i = 0; i < traces_.size(); ++i) {
        const QList<QPointF>& trace = traces_[i];
        if (trace.isEmpty() || !entries_[i]->isVisible()) continue;
        const auto pixel = [&](const QPointF& point) {
            return QPointF(xOrigin + point.x() * xScale, yOrigin - point.y() * yScale);
        };
        // Each segment twice, the second a pixel across: a line two pixels wide for the price of two
        // one pixel wide, which the painter draws directly. A wider pen goes through the stroker,
        // which works out the outline and the angle of every join, several times the cost.
        segments_.clear();
        QPointF from = pixel(trace.front());
        for (qsizetype p = std::min<qsizetype>(1, trace.size() - 1); p < trace.size(); ++p) {
            const QPointF to = pixel(trace[p]);
            const QLineF segment(from, to);
            const QPointF across = std::abs(segment.dx()) >= std::abs(segment.dy()) ? QPointF(0, 1) : QPointF(1, 0);
            segments_.push_back(segment);
            segments_.push_back(segment.translated(across));
            from = to;
        }
        QPen pen(entries_[i]->color(), 1);
        pen.setCosmetic(true);
        painter->setPen(pen);
        painter->drawLines(segments_.data(), static_cast<int>(segments_.size()));
    }
}
