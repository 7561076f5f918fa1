/*
 * PlotControl keeps every plotted value in values_ and the finite ones in finite_. drawValues
 * turns values_ into the series' points, reduced to each column's extremes for the viewport's
 * width. fitAxes sets the index axis from the count of finite values, sets the value axis from
 * their range and stretches the marker over it. plot and setFirstIndex run both steps; a resize
 * redraws only the values, and setZeroInSight and setMarker refit only the axes.
 */
#include "plot_control.h"

#include <QChart>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "plot_columns.h"
#include "ui_axis_ticks.h"
#include "value_axes.h"

namespace {

// What the axes and their labels leave of the view's width for the plot, about.
constexpr int kAxesWidth = 70;
// For a viewport 150 wide, 150 - 70 gives 80 columns, which is raised to 100.
constexpr int kFewestColumns = 100;

}  // namespace

// The view is made with its chart: a chart given later replaces one the view would release, not delete.
PlotControl::PlotControl(QWidget* parent)
    : QChartView(new QChart, parent),
      series_(new QLineSeries),
      marker_(new QLineSeries),
      xAxis_(new QValueAxis),
      yAxis_(new QValueAxis) {
    QChart* chart = this->chart();
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->addSeries(series_);
    chart->addSeries(marker_);
    chart->addAxis(xAxis_, Qt::AlignBottom);
    chart->addAxis(yAxis_, Qt::AlignLeft);
    // Both series use both axes, so the marker's x is in index units and its line can span the
    // value axis.
    for (QLineSeries* series : {series_, marker_}) {
        series->attachAxis(xAxis_);
        series->attachAxis(yAxis_);
    }
    QPen markerPen(QColor(0xC0, 0x30, 0x30));
    markerPen.setStyle(Qt::DashLine);
    markerPen.setWidth(2);
    marker_->setPen(markerPen);
    setRenderHint(QPainter::Antialiasing);
    setFocusPolicy(Qt::NoFocus);
    // With no values yet, the index axis runs from 0 to 1 and the value range is 0 to 0.
    fitAxes();
}

QString PlotControl::xTitle() const { return xAxis_->titleText(); }
void PlotControl::setXTitle(const QString& title) { xAxis_->setTitleText(title); }
QString PlotControl::yTitle() const { return yAxis_->titleText(); }
void PlotControl::setYTitle(const QString& title) { yAxis_->setTitleText(title); }

void PlotControl::setFirstIndex(int first) {
    firstIndex_ = first;
    drawValues();
    fitAxes();
}

void PlotControl::setZeroInSight(bool keep) {
    zeroInSight_ = keep;
    fitAxes();
}

void PlotControl::plot(std::span<const double> values) {
    // values() returns values_ unchanged, while the axes and pointValue work only from finite_.
    values_.assign(values.begin(), values.end());
    finite_.clear();
    std::copy_if(values_.begin(), values_.end(), std::back_inserter(finite_),
                 [](double value) { return std::isfinite(value); });
    drawValues();
    fitAxes();
}

void PlotControl::setMarker(double x, const QString& label) {
    // A marker position that is not finite, or not above 0, becomes 0, which fitAxes takes as no
    // marker.
    markerX_ = std::isfinite(x) && x > 0.0 ? x : 0.0;
    marker_->setName(label);
    fitAxes();
}

void PlotControl::resizeEvent(QResizeEvent* event) {
    // The axes keep their ranges; only the per-column reduction is redone for the new width.
    QChartView::resizeEvent(event);
    drawValues();
}

void PlotControl::drawValues() {
    const int columns = std::max(viewport()->width() - kAxesWidth, kFewestColumns);
    QList<QPointF> points;
    for (const QPointF& point : sfpui::columnExtremes(values_, columns))
        if (std::isfinite(point.y())) points.append({point.x() + firstIndex_, point.y()});
    series_->replace(points);
}

void PlotControl::fitAxes() {
    const auto count = static_cast<double>(finite_.size());
    // With firstIndex 10 and 5 finite values, the axis spans 10 to 14. With none, it spans 10 to
    // 9, which showIndexAxis widens to 10 to 11.
    sfpui::showIndexAxis(xAxis_, firstIndex_, firstIndex_ + count - 1);
    double low = 0.0;
    double high = 0.0;
    // With no finite values, low and high both stay 0.
    if (!finite_.empty()) {
        const auto [lowest, highest] = std::minmax_element(finite_.begin(), finite_.end());
        low = *lowest;
        high = *highest;
    }
    // Levels read against 0 V keep it in sight.
    if (zeroInSight_) {
        low = std::min(low, 0.0);
        high = std::max(high, 0.0);
    }
    sfpui::showTicks(yAxis_, readableTicks(low, high));
    // This must come after showTicks, because the marker runs between the value axis's new minimum
    // and maximum.
    if (markerX_ > 0.0)
        marker_->replace({QPointF(markerX_, yAxis_->min()), QPointF(markerX_, yAxis_->max())});
    else
        marker_->clear();
}
