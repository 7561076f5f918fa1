#include "waveform_graph.h"

#include <QChart>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>

#include "plot_columns.h"
#include "ui_axis_ticks.h"
#include "value_axes.h"

namespace {

// What the axes and their labels leave of the view's width for the plot, about.
constexpr int kAxesWidth = 70;
constexpr int kFewestColumns = 100;

}  // namespace

// The view is made with its chart: a chart given later replaces one the view would release, not delete.
WaveformGraph::WaveformGraph(QWidget* parent)
    : QChartView(new QChart, parent),
      series_(new QLineSeries),
      xAxis_(new QValueAxis),
      yAxis_(new QValueAxis) {
    QChart* chart = this->chart();
    chart->legend()->hide();
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->addSeries(series_);
    chart->addAxis(xAxis_, Qt::AlignBottom);
    chart->addAxis(yAxis_, Qt::AlignLeft);
    series_->attachAxis(xAxis_);
    series_->attachAxis(yAxis_);
    setRenderHint(QPainter::Antialiasing);
    setFocusPolicy(Qt::NoFocus);
    plot({});
}

void WaveformGraph::plot(const std::vector<double>& values) {
    values_ = values;
    drawValues();
    sfpui::showIndexAxis(xAxis_, 0, static_cast<double>(values.size()) - 1);
    if (values.empty()) {
        sfpui::showTicks(yAxis_, readableTicks(0, 0));
        return;
    }
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    sfpui::showTicks(yAxis_, readableTicks(*low, *high));
}

QList<QPointF> WaveformGraph::drawnPoints() const { return series_->points(); }

void WaveformGraph::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    drawValues();
}

void WaveformGraph::drawValues() {
    const int columns = std::max(viewport()->width() - kAxesWidth, kFewestColumns);
    series_->replace(sfpui::columnExtremes(values_, columns));
}
