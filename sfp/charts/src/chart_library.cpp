// The charts library's entry point: its parts, for the program that loads it.
#include <QLayout>

#include "chart_parts.h"
#include "output_chart.h"
#include "plot_control.h"

namespace {

QWidget* makePlotControl(QWidget* parent) { return new PlotControl(parent); }

// qobject_cast gives null for any widget that is not a PlotControl, so the caller gets null rather
// than a wrong GraphControl.
GraphControl* graphControl(QWidget* widget) { return qobject_cast<PlotControl*>(widget); }

OutputChart* makeOutputChart(QWidget* plot, const std::vector<QString>& traceNames) {
    auto* chart = new OutputChartView(traceNames, plot);
    // Added to the plot widget's layout only when it has one; otherwise the chart is just a child
    // of that widget.
    if (plot->layout() != nullptr) plot->layout()->addWidget(chart);
    return chart;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const ChartParts* sfp_chart_parts() {
    // Built once, on the first call, and the pointer it returns stays valid from then on.
    static const ChartParts parts{makePlotControl, graphControl, makeOutputChart};
    return &parts;
}
