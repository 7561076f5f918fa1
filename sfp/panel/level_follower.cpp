#include "level_follower.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "error_log.h"
#include "front_panel_state.h"
#include "instrument_controls.h"
#include "lost_connection.h"
#include "panel_layout.h"
#include "simulator_link.h"
#include "user_interface.h"

namespace {

constexpr int kFollowMilliseconds = 200;
// The channel fields show five decimals: a level within half their last digit is shown already.
constexpr double kShownResolution = 0.5e-5;

struct Follower {
    std::optional<SimulatorLink> link;
    std::string socket;  // of the chassis server the session was opened on; "" for a chassis of the process
    QPointer<QTimer> timer;
};

Follower& follower() {
    static Follower kept;
    return kept;
}

void startTimer() {
    Follower& state = follower();
    if (!state.timer.isNull()) return;
    QWidget* mainControl = GetCtrlWidget(frontPanel().mainPanel, layout::kExitButton);
    if (mainControl == nullptr) return;
    state.timer = new QTimer(mainControl->window());
    QObject::connect(state.timer, &QTimer::timeout, state.timer, [] { FollowModuleNow(); });
    state.timer->start(kFollowMilliseconds);
}

bool showsLevel(int channelIndex, float level) {
    const FrontPanelState& state = frontPanel();
    double shown = 0.0;
    int colour = UI_COLOR_BLACK;
    GetCtrlVal(state.mainPanel, state.channelControl[channelIndex], &shown);
    GetCtrlAttribute(state.mainPanel, state.channelControl[channelIndex], UI_ATTR_TEXT_COLOR, &colour);
    return std::abs(shown - static_cast<double>(level)) <= kShownResolution &&
           colour == (level != 0.0F ? UI_COLOR_BLUE : UI_COLOR_BLACK);
}

}  // namespace

void FollowConnectedModule() {
    Follower& state = follower();
    const auto link = simulatorLink();
    state.link = link && link->readChannelLevels != nullptr ? link : std::nullopt;
    if (!state.link) return;
    state.socket = servingSocket(*state.link);
    startTimer();
}

void FollowModuleNow() {
    const Follower& kept = follower();
    const FrontPanelState& state = frontPanel();
    if (!kept.link || state.instrConnected == 0 || state.selectedModule < 0 ||
        state.selectedModule >= state.moduleCount)
        return;
    const bool served = !kept.socket.empty();
    // A served session dies with its server's connection; the simulator then serves another chassis
    // (or the same socket's new server), which is not the module the session was open on.
    const auto lose = [] {
        const OperationScope operation("Following the simulated module");
        HandleLostConnection(VI_ERROR_CONN_LOST);
    };
    if (served && servingSocket(*kept.link) != kept.socket) return lose();
    std::array<double, kChannelControlCount> levels{};
    std::array<int, kChannelControlCount> ranges{};
    const auto module = static_cast<std::size_t>(state.selectedModule);
    const int channels =
        kept.link->readChannelLevels(static_cast<unsigned>(state.moduleInterfaceNumber[module]),
                                     static_cast<unsigned>(state.moduleLogicalAddress[module]), levels.data(),
                                     ranges.data(), std::min<int>(state.channelCount, kChannelControlCount));
    // The connected module is there: on a served chassis only a broken connection fails the read.
    if (channels < 0 && served) return lose();
    for (int i = 0; i < channels; ++i) {
        const ViInt32 range =
            ranges[static_cast<std::size_t>(i)] == 10 ? kq7120_10VOLT_RANGE : kq7120_20VOLT_RANGE;
        if (state.channelRange[static_cast<std::size_t>(i)] != range) ShowChannelRange(i, range);
        // As the driver's read-back gives it.
        const auto level = static_cast<ViReal32>(levels[static_cast<std::size_t>(i)]);
        if (!showsLevel(i, level)) ShowChannelLevel(i, level);
    }
}
