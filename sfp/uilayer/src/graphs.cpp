/*
 * C-style calls that plot on, mark and read back a graph control of a panel. Each one resolves the
 * panel and control through lookUpGraph and returns its negative status unchanged before touching
 * anything. A control that exists but is not a graph, or any control while the charts library is
 * not loaded, gives UI_ERR_WRONG_TYPE.
 */
#include <span>
#include <vector>

#include "panel_registry.h"
#include "ui_charts.h"
#include "ui_codes.h"
#include "ui_graphs.h"

namespace {

// `operation` is only passed on to lookUpControl. On UI_SUCCESS `*graph` is set to a graph; on
// UI_ERR_WRONG_TYPE it is set to null; on a negative lookup status it is left untouched.
int lookUpGraph(const char* operation, int panel, const char* control, GraphControl** graph) {
    QWidget* widget = nullptr;
    if (const int status = sfpui::lookUpControl(operation, panel, control, &widget); status < 0)
        return status;
    // Before the charts library is loaded no control is a graph.
    const ChartParts* charts = loadedChartParts();
    *graph = charts != nullptr ? charts->graphControl(widget) : nullptr;
    return *graph != nullptr ? UI_SUCCESS : UI_ERR_WRONG_TYPE;
}

}  // namespace

int PlotValues(int panel, const char* control, const double* values, int count) {
    GraphControl* graph = nullptr;
    if (const int status = lookUpGraph("PlotValues", panel, control, &graph); status < 0) return status;
    // A count of 0 with null values is allowed and clears the graph, since an empty span plots no
    // points.
    if (count < 0 || (count > 0 && values == nullptr)) return UI_ERR_INDEX_OUT_OF_RANGE;
    graph->plot(std::span<const double>(values, static_cast<std::size_t>(count)));
    return UI_SUCCESS;
}

int SetGraphMarker(int panel, const char* control, double x, const char* label) {
    GraphControl* graph = nullptr;
    if (const int status = lookUpGraph("SetGraphMarker", panel, control, &graph); status < 0) return status;
    // A null label is taken as an empty one.
    graph->setMarker(x, QString::fromUtf8(label != nullptr ? label : ""));
    return UI_SUCCESS;
}

int GetGraphPointCount(int panel, const char* control, int* count) {
    GraphControl* graph = nullptr;
    if (const int status = lookUpGraph("GetGraphPointCount", panel, control, &graph); status < 0)
        return status;
    *count = graph->pointCount();
    return UI_SUCCESS;
}

int GetGraphPoint(int panel, const char* control, int index, double* value) {
    GraphControl* graph = nullptr;
    if (const int status = lookUpGraph("GetGraphPoint", panel, control, &graph); status < 0) return status;
    // The index is checked against the plotted points, which leave out the non-finite values given
    // to PlotValues.
    if (index < 0 || index >= graph->pointCount()) return UI_ERR_INDEX_OUT_OF_RANGE;
    *value = graph->pointValue(index);
    return UI_SUCCESS;
}

int GetGraphMarker(int panel, const char* control, double* x) {
    GraphControl* graph = nullptr;
    if (const int status = lookUpGraph("GetGraphMarker", panel, control, &graph); status < 0) return status;
    *x = graph->markerPosition();
    return UI_SUCCESS;
}

int GetPlotValues(int panel, const char* control, std::vector<double>* values) {
    GraphControl* graph = nullptr;
    if (const int status = lookUpGraph("GetPlotValues", panel, control, &graph); status < 0) return status;
    *values = graph->values();
    return UI_SUCCESS;
}
