// The front panel's charts live in a library of their own, loaded when the first chart is made: the
// main panel shows none, and a program linked with Qt Charts would load and relocate it, and the
// OpenGL libraries it brings, at every start. What the program asks of a chart is declared here, as
// virtual calls across the library's boundary; the library gives its parts through one entry point.
#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <cstddef>
#include <span>
#include <vector>

#include "ui_axis_ticks.h"

class QWidget;

// A plot control of a form (PlotControl): values against their index.
class GraphControl {
public:
    // Replaces the plot; an empty set clears it.
    virtual void plot(std::span<const double> values) = 0;
    // Marker at index `x` named `label`; x <= 0 removes it.
    virtual void setMarker(double x, const QString& label) = 0;
    // The values as given, finite or not.
    virtual const std::vector<double>& values() const = 0;
    // The finite values: how many, and value `index` (0-based) of them.
    virtual int pointCount() const = 0;
    virtual double pointValue(int index) const = 0;
    virtual double markerPosition() const = 0;  // 0 without a marker

protected:
    ~GraphControl() = default;
};

// The chart of the "Simulated outputs" window: one trace per legend entry against time.
class OutputChart {
public:
    // The chart's widget, which its parent owns.
    virtual QWidget* widget() = 0;
    // Pixels across the plot area.
    virtual int plotWidth() const = 0;
    // Trace `index`'s points (time and volts in the axes' units); drawn again only when they changed.
    virtual void setTrace(std::size_t index, QList<QPointF> points) = 0;
    virtual void showTrace(std::size_t index, bool shown) = 0;
    // Each axis changes only when its ticks or title differ: every change lays the chart out again.
    // Whether it changed.
    virtual bool setTimeAxis(const AxisTicks& ticks, const QString& title) = 0;
    virtual bool setVoltsAxis(const AxisTicks& ticks) = 0;
    // The grid and axis lines, which lie under the traces, are drawn once into pixmaps of their own;
    // lines come and go as the ticks change, once the chart is laid out anew after a change of the
    // axes, so this follows the refreshes after one.
    virtual void cacheGridLines() = 0;

protected:
    ~OutputChart() = default;
};

struct ChartParts {
    // A plot control for a form, a child of `parent`.
    QWidget* (*makePlotControl)(QWidget* parent);
    // `widget` as a plot control; nullptr when it is none.
    GraphControl* (*graphControl)(QWidget* widget);
    // The outputs chart, added to the layout of `plot`, with one legend entry per name.
    OutputChart* (*makeOutputChart)(QWidget* plot, const std::vector<QString>& traceNames);
};

// The library's entry point, found by this name: it returns the library's parts.
inline constexpr const char* kChartPartsEntry = "sfp_chart_parts";
using ChartPartsEntry = const ChartParts* (*)();
