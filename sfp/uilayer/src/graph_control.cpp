/*
 * A widget that draws one line of values against their 1-based index, plus an optional dashed
 * vertical marker, on a chart with a bottom and a left value axis. plot and setMarker store their
 * input and then call fitAxes, which resets both axes from the current points and stretches the
 * marker line across the whole y range. The constructor calls fitAxes too, so an empty graph
 * already shows axes. The getters read the values back from the plotted series.
 */
#include "graph_control.h"

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "ui_axis_ticks.h"
#include "value_axes.h"

GraphControl::GraphControl(QWidget* parent)
    : QWidget(parent),
      chart_(new QChart),
      view_(new QChartView(chart_, this)),
      values_(new QLineSeries(chart_)),
      marker_(new QLineSeries(chart_)),
      xAxis_(new QValueAxis(chart_)),
      yAxis_(new QValueAxis(chart_)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setFocusPolicy(Qt::NoFocus);
    chart_->legend()->setVisible(false);
    chart_->setMargins(QMargins(4, 4, 4, 4));
    chart_->addSeries(values_);
    chart_->addSeries(marker_);
    chart_->addAxis(xAxis_, Qt::AlignBottom);
    chart_->addAxis(yAxis_, Qt::AlignLeft);
    // Both series share both axes, so the marker's x lines up with the value indices.
    for (QLineSeries* series : {values_, marker_}) {
        series->attachAxis(xAxis_);
        series->attachAxis(yAxis_);
    }
    QPen markerPen(QColor(0xC0, 0x30, 0x30));
    markerPen.setStyle(Qt::DashLine);
    markerPen.setWidth(2);
    marker_->setPen(markerPen);
    fitAxes();
}

QString GraphControl::xTitle() const { return xAxis_->titleText(); }
void GraphControl::setXTitle(const QString& title) { xAxis_->setTitleText(title); }
QString GraphControl::yTitle() const { return yAxis_->titleText(); }
void GraphControl::setYTitle(const QString& title) { yAxis_->setTitleText(title); }

// Non-finite values are skipped, but the rest keep their own index: {1.0, NaN, 3.0} plots (1, 1)
// and (3, 3). pointCount and pointValue then count and index the plotted points only, here 2 of
// them.
void GraphControl::plot(std::span<const double> values) {
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        if (std::isfinite(values[i])) points.append(QPointF(static_cast<double>(i + 1), values[i]));
    values_->replace(points);
    fitAxes();
}

void GraphControl::setMarker(double x, const QString& label) {
    // An x that is not finite or not above 0 becomes 0, which fitAxes treats as no marker and
    // clears the line.
    markerX_ = std::isfinite(x) && x > 0.0 ? x : 0.0;
    marker_->setName(label);
    fitAxes();
}

int GraphControl::pointCount() const { return static_cast<int>(values_->count()); }
double GraphControl::pointValue(int index) const { return values_->at(index).y(); }
double GraphControl::markerPosition() const { return markerX_; }

QSize GraphControl::sizeHint() const { return {320, 220}; }

void GraphControl::fitAxes() {
    const QList<QPointF> points = values_->points();
    // 0 V stays in sight, so levels read against it.
    double low = 0.0;
    double high = 0.0;
    for (const QPointF& point : points) {
        low = std::min(low, point.y());
        high = std::max(high, point.y());
    }
    sfpui::showIndexAxis(xAxis_, 1.0, static_cast<double>(points.size()));
    sfpui::showTicks(yAxis_, readableTicks(low, high));
    // The marker is drawn after the y axis is set, so it runs from the axis's final minimum to its
    // final maximum.
    if (markerX_ > 0.0)
        marker_->replace({QPointF(markerX_, yAxis_->min()), QPointF(markerX_, yAxis_->max())});
    else
        marker_->clear();
}
