// The chart of the "Simulated outputs" window: a legend entry per channel (a line series with no
// points, which gives the trace its colour and visibility) and the traces, drawn by a TracePlot in
// the chart's plot area.
#pragma once

#include <QChartView>
#include <vector>

#include "chart_parts.h"

class QValueAxis;
class QLineSeries;
class TracePlot;

class OutputChartView : public QChartView, public OutputChart {
public:
    OutputChartView(const std::vector<QString>& traceNames, QWidget* parent);

    QWidget* widget() override { return this; }
    int plotWidth() const override;
    void setTrace(std::size_t index, QList<QPointF> points) override;
    void showTrace(std::size_t index, bool shown) override;
    bool setTimeAxis(const AxisTicks& ticks, const QString& title) override;
    bool setVoltsAxis(const AxisTicks& ticks) override;
    void cacheGridLines() override;

private:
    QValueAxis* timeAxis_;
    QValueAxis* voltsAxis_;
    std::vector<QLineSeries*> entries_;
    TracePlot* traces_;
};
