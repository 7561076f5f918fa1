#include "output_view.h"

#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "decimal_text.h"
#include "front_panel_state.h"
#include "panel_layout.h"
#include "simulator_link.h"
#include "typed_module.h"
#include "ui_charts.h"
#include "user_interface.h"

namespace {

// About 20 refreshes a second.
constexpr int kRefreshMilliseconds = 50;
// The status line follows the simulated time five times a second: nobody reads it faster, and each
// change of its text lays the window out again.
constexpr auto kStatusInterval = std::chrono::milliseconds(200);
// Entries of the window ring, in its order.
constexpr std::array<double, 13> kWindowSeconds = {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1,
                                                   0.2,   0.5,   1.0,   2.0,  5.0,  10.0};

struct OutputView {
    int panel = 0;
    SimulatorLink link;
    // The chart, a trace per channel; valid while its widget lives.
    OutputChart* chart = nullptr;
    QPointer<QWidget> chartWidget;
    // The channel count the channel boxes were last dimmed for.
    int channelsOffered = 0;
    // Refreshes that still look for new lines to cache: the chart lays out a change of the axes later.
    int linesUnsettled = 0;
    // When the status line last showed the simulated time (never, after it said something else).
    std::optional<std::chrono::steady_clock::time_point> timeShown;
    // The traces as the simulator gives them: channel c's points (at most 2 * columns + 3) from
    // (c - 1) * (2 * columns + 3) on, their number in counts[c - 1].
    std::vector<double> times;
    std::vector<double> volts;
    std::array<int, kChannelControlCount> counts{};
};

OutputView view;

std::string secondsText(double seconds) {
    std::array<char, 32> text{};
    const auto end =
        std::to_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed, 3).ptr;
    return std::string(text.data(), end);
}

std::string channelName(int channel) { return std::string("CH ") + decimalText(channel); }

// The chosen module's place in the last chassis scan.
std::optional<int> chosenModule() {
    int index = -1;
    if (GetCtrlVal(view.panel, layout::kOutputViewModule, &index) < 0 || index < 0 ||
        index >= frontPanel().moduleCount)
        return std::nullopt;
    return index;
}

double chosenWindow() {
    int index = 0;
    GetCtrlVal(view.panel, layout::kOutputViewWindow, &index);
    return kWindowSeconds[static_cast<std::size_t>(std::clamp<int>(index, 0, kWindowSeconds.size() - 1))];
}

void fillModuleRing() {
    const FrontPanelState& state = frontPanel();
    ClearListCtrl(view.panel, layout::kOutputViewModule);
    for (int i = 0; i < state.moduleCount; ++i) {
        const char* model = state.moduleModel[i] == kq7120_KQ7110 ? "KQ7110" : "KQ7120";
        const std::string label = std::string(model) + " - LA " + decimalText(state.moduleLogicalAddress[i]) +
                                  ", slot " + decimalText(state.moduleSlot[i]);
        InsertListItem(view.panel, layout::kOutputViewModule, -1, label.c_str(), i);
    }
    const int connected =
        state.selectedModule >= 0 && state.selectedModule < state.moduleCount ? state.selectedModule : 0;
    if (state.moduleCount > 0) SetCtrlVal(view.panel, layout::kOutputViewModule, connected);
}

// False when the charts library cannot be loaded: the window is not opened then.
bool buildChart() {
    QWidget* plot = GetCtrlWidget(view.panel, layout::kOutputViewPlot);
    const ChartParts* charts = chartParts();
    if (plot == nullptr || charts == nullptr) return false;
    std::vector<QString> names;
    for (int channel = 1; channel <= kChannelControlCount; ++channel)
        names.push_back(QString::fromStdString(channelName(channel)));
    view.chart = charts->makeOutputChart(plot, names);
    view.chartWidget = view.chart->widget();

    auto* timer = new QTimer(plot);
    QObject::connect(timer, &QTimer::timeout, plot, [plot] {
        if (plot->isVisible() && !plot->window()->isMinimized()) RefreshOutputView();
    });
    timer->start(kRefreshMilliseconds);
    return true;
}

// Beside the main panel when the screen has room, so the window hides none of its controls.
void placeBesideMainPanel() {
    QWidget* mainControl = GetCtrlWidget(frontPanel().mainPanel, layout::kExitButton);
    QWidget* plot = GetCtrlWidget(view.panel, layout::kOutputViewPlot);
    if (mainControl == nullptr || plot == nullptr || plot->window()->screen() == nullptr) return;
    const QRect mainFrame = mainControl->window()->frameGeometry();
    QWidget* window = plot->window();
    const QRect room = window->screen()->availableGeometry();
    const QPoint beside(mainFrame.right() + 8, mainFrame.top());
    if (room.contains(QRect(beside, window->frameGeometry().size()))) window->move(beside);
}

// The traces of the shown channels of the module, over the window and thinned to the columns, into
// the view's buffers: in one call where the simulator offers it, else channel by channel.
void readTraces(unsigned interfaceNumber, unsigned logicalAddress,
                const std::array<bool, kChannelControlCount>& shown, double start, double end, int columns,
                int mostPoints) {
    view.counts.fill(0);
    const auto last = std::find(shown.rbegin(), shown.rend(), true);
    const int channels = static_cast<int>(shown.rend() - last);
    if (channels == 0) return;
    if (view.link.readModuleTraces != nullptr) {
        if (view.link.readModuleTraces(interfaceNumber, logicalAddress, start, end, columns, channels,
                                       view.times.data(), view.volts.data(), mostPoints,
                                       view.counts.data()) < 0)
            view.counts.fill(0);
        return;
    }
    for (int channel = 1; channel <= channels; ++channel) {
        if (!shown[static_cast<std::size_t>(channel - 1)]) continue;
        const std::size_t first =
            static_cast<std::size_t>(channel - 1) * static_cast<std::size_t>(mostPoints);
        view.counts[static_cast<std::size_t>(channel - 1)] = std::max(
            view.link.readChannelTrace(interfaceNumber, logicalAddress, channel, start, end, columns,
                                       view.times.data() + first, view.volts.data() + first, mostPoints),
            0);
    }
}

void closeView() {
    DiscardPanel(view.panel);
    view = OutputView{};
}

}  // namespace

void mnuSimulatedOutputs(int, const char*, int) {
    if (outputViewPanel() != 0) {
        SetActivePanel(view.panel);
        return;
    }
    const auto link = simulatorLink();
    if (!link) return;
    const int panel = LoadPanel(frontPanel().mainPanel, layout::kOutputViewForm);
    if (panel < 0) {
        MessagePopup("ERROR", "Error loading the Simulated Outputs Panel");
        return;
    }
    view.panel = panel;
    view.link = *link;
    SetPanelAttribute(panel, UI_ATTR_CLOSE_CTRL, layout::kOutputViewCloseButton);
    fillModuleRing();
    if (!buildChart()) {
        closeView();
        MessagePopup("ERROR", "Error loading the Simulated Outputs Panel");
        return;
    }
    DisplayPanel(panel);
    placeBesideMainPanel();
    RefreshOutputView();
}

int OutputViewPanel(int, int event) {
    if (event == UI_EVENT_CLOSE) closeView();
    return 0;
}

int OutputViewClose(int, const char*, int event, int, int*) {
    if (event == UI_EVENT_COMMIT) closeView();
    return 0;
}

int OutputViewSettings(int, const char*, int event, int, int*) {
    if (event == UI_EVENT_COMMIT) RefreshOutputView();
    return 0;
}

int outputViewPanel() { return IsPanelLoaded(view.panel) == 1 ? view.panel : 0; }

void RefreshOutputView() {
    if (outputViewPanel() == 0 || view.chartWidget.isNull()) return;
    const FrontPanelState& state = frontPanel();
    const auto module = chosenModule();
    const double now = view.link.chassisTime();
    if (!module || now < 0.0) {
        for (int channel = 1; channel <= kChannelControlCount; ++channel)
            view.chart->setTrace(static_cast<std::size_t>(channel - 1), {});
        SetCtrlVal(view.panel, layout::kOutputViewStatus,
                   !module ? "No module to show" : "No chassis answers");
        view.timeShown.reset();
        return;
    }
    const int channels = state.moduleModel[static_cast<std::size_t>(*module)] == kq7120_KQ7110 ? 8 : 16;
    const double window = chosenWindow();
    // Milliseconds up to a second, seconds beyond; 0 is now.
    const double scale = window < 1.0 ? 1000.0 : 1.0;
    // Columns two pixels wide: what the eye sees of a dense signal, at half the points to lay out.
    const int columns = std::max(view.chart->plotWidth() / 2, 50);
    const int mostPoints = 2 * columns + 3;
    if (const std::size_t room = kChannelControlCount * static_cast<std::size_t>(mostPoints);
        view.times.size() < room) {
        view.times.resize(room);
        view.volts.resize(room);
    }

    std::array<bool, kChannelControlCount> shown{};
    for (int channel = 1; channel <= kChannelControlCount; ++channel) {
        const std::string box = std::string(layout::kOutputViewChannelPrefix) + decimalText(channel);
        int chosen = 0;
        GetCtrlVal(view.panel, box.c_str(), &chosen);
        if (channels != view.channelsOffered)
            SetCtrlAttribute(view.panel, box.c_str(), UI_ATTR_DIMMED, channel > channels ? 1 : 0);
        shown[static_cast<std::size_t>(channel - 1)] = chosen != 0 && channel <= channels;
    }
    view.channelsOffered = channels;
    // The simulator thins the samples to the plot's columns: only what is drawn comes here.
    readTraces(static_cast<unsigned>(state.moduleInterfaceNumber[*module]),
               static_cast<unsigned>(state.moduleLogicalAddress[*module]), shown, now - window, now, columns,
               mostPoints);

    double low = 0.0;
    double high = 0.0;
    bool drawn = false;
    for (std::size_t index = 0; index < shown.size(); ++index) {
        const int count = shown[index] ? view.counts[index] : 0;
        const std::size_t first = index * static_cast<std::size_t>(mostPoints);
        QList<QPointF> points;
        points.reserve(count);
        for (std::size_t i = first; i < first + static_cast<std::size_t>(count); ++i) {
            const double volts = view.volts[i];
            points.append({(view.times[i] - now) * scale, volts});
            low = drawn ? std::min(low, volts) : volts;
            high = drawn ? std::max(high, volts) : volts;
            drawn = true;
        }
        // A trace that did not change (a DC level, a channel not shown) is not drawn again.
        view.chart->setTrace(index, std::move(points));
        view.chart->showTrace(index, shown[index]);
    }
    // Ten steps over the window, whose lengths are 1, 2 or 5 times a power of ten.
    const double timeStep = window * scale / 10;
    bool axesChanged = view.chart->setTimeAxis(
        {-window * scale, timeStep, 11,
         "%." + std::to_string(std::max(0, -static_cast<int>(std::floor(std::log10(timeStep) + 1e-9)))) +
             "f"},
        scale > 1.0 ? QStringLiteral("Time before now (ms)") : QStringLiteral("Time before now (s)"));
    axesChanged |= view.chart->setVoltsAxis(drawn ? readableTicks(low, high) : readableTicks(0.0, 0.0));
    if (axesChanged) view.linesUnsettled = 2;
    if (view.linesUnsettled > 0) {
        view.chart->cacheGridLines();
        --view.linesUnsettled;
    }
    if (const auto shownNow = std::chrono::steady_clock::now();
        !view.timeShown || shownNow - *view.timeShown >= kStatusInterval) {
        const std::string status = "Simulated time " + secondsText(now) + " s";
        SetCtrlVal(view.panel, layout::kOutputViewStatus, status.c_str());
        view.timeShown = shownNow;
    }
}

void ShowSimulatorPresence() {
    const FrontPanelState& state = frontPanel();
    const std::string note = simulatedChassisNote(connectedHost());
    SetCtrlVal(state.mainPanel, layout::kSimulatedChassisNote, note.c_str());
    // Resetting the main panel's controls keeps it: only another VISA changes it.
    SetCtrlAttribute(state.mainPanel, layout::kSimulatedChassisNote, UI_ATTR_DEFAULT_VALUE, note.c_str());
    SetMenuBarAttribute(state.mainMenuBar, layout::kSimulatedOutputsEntry, UI_ATTR_VISIBLE,
                        note.empty() ? 0 : 1);
}
