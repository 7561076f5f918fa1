/*
 * Keeps the main panel's sixteen channel fields, its connection indicators and its title in step
 * with the module's session. The channel fields are dimmed or coloured together. Each channel's
 * range is recorded in frontPanel().channelRange, and that record sets the field's limits, its
 * tooltip and the shared range hint. Levels are read back through the driver. InitChannelTables
 * fills channelControl, the table the channel functions take their control names from.
 * ShowOpenFailure and ShowSessionClosed both end in ShowUnconnected, so either path leaves the
 * title plain and the slot blank.
 */
#include "instrument_controls.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "decimal_text.h"
#include "driver_status.h"
#include "front_panel_state.h"
#include "menu_groups.h"
#include "panel_layout.h"
#include "user_interface.h"

namespace {

// A range's display name, the minimum and maximum its level field admits, and the limits text used
// in both the tooltip and the hint.
struct RangeLimits {
    const char* name;
    double minimum;
    double maximum;
    const char* limitsText;
};

constexpr RangeLimits kTwentyVolts = {"\u00b120 V", kq7120_VOLT_LEVEL_VALUE_MIN, kq7120_VOLT_LEVEL_VALUE_MAX,
                                      "\u221220.00000 V \u2026 +19.99969 V"};
constexpr RangeLimits kTenVolts = {"\u00b110 V", kq7120_10VOLT_LEVEL_VALUE_MIN, kq7120_10VOLT_LEVEL_VALUE_MAX,
                                   "\u221210.00000 V \u2026 +9.99984 V"};

// Only kq7120_10VOLT_RANGE selects the ±10 V limits; every other value falls to the ±20 V ones.
const RangeLimits& limitsOf(ViInt32 range) { return range == kq7120_10VOLT_RANGE ? kTenVolts : kTwentyVolts; }

// The hint below the channels: the range of every channel the module has, the channels of the less
// common range named when they differ.
void showRangeHint() {
    const FrontPanelState& state = frontPanel();
    // Clamped to the sixteen controls, so a larger channelCount never indexes past channelRange.
    const int channels = std::min<int>(state.channelCount, kChannelControlCount);
    std::string tenVoltChannels;
    int tenVoltCount = 0;
    for (int i = 0; i < channels; ++i) {
        if (state.channelRange[i] != kq7120_10VOLT_RANGE) continue;
        // Collects 1-based channel numbers separated by commas: ±10 V on indexes 2 and 5 gives "3,
        // 6".
        tenVoltChannels += (tenVoltCount++ == 0 ? "" : ", ") + decimalText(i + 1);
    }
    std::string ranges;
    const auto rangeText = [](const RangeLimits& limits) {
        return std::string("Range ") + limits.name + ": " + limits.limitsText;
    };
    // Example: on an eight-channel module with two ±10 V channels, the count 2 is neither 0 nor 8,
    // so the third branch names ±20 V first, then the ±10 V limits for the listed channels. A
    // module with no channels takes the first branch.
    if (tenVoltCount == 0)
        ranges = rangeText(kTwentyVolts);
    else if (tenVoltCount == channels)
        ranges = rangeText(kTenVolts);
    else
        ranges = rangeText(kTwentyVolts) + "; " + kTenVolts.name + " on CH " + tenVoltChannels + ": " +
                 kTenVolts.limitsText;
    const std::string hint = ranges + ".  Enter applies a level; the read-back shows blue when not 0 V.";
    SetCtrlVal(state.mainPanel, layout::kRangeHint, hint.c_str());
}

}  // namespace

// Undimming also enables channels 9-16; DimUpperChannels dims them again. With no module
// connected, DimModuleMenuEntries keeps the module entries dimmed even on 0.
void DimInstrumentControls(int dim) {
    const FrontPanelState& state = frontPanel();
    for (const char* control : state.channelControl)
        SetCtrlAttribute(state.mainPanel, control, UI_ATTR_DIMMED, dim);
    for (const char* control : layout::kInstrumentCommands)
        SetCtrlAttribute(state.mainPanel, control, UI_ATTR_DIMMED, dim);
    for (const char* control : layout::kSessionCommands)
        SetCtrlAttribute(state.mainPanel, control, UI_ATTR_DIMMED, dim);
    DimModuleMenuEntries(dim);
}

void DimUpperChannels(int dim) {
    const FrontPanelState& state = frontPanel();
    // The loop starts at the index equal to kq7120_CHANNEL_LIST_KQ7110_MAX, which is the first
    // control past a KQ7110's channels.
    for (int i = kq7120_CHANNEL_LIST_KQ7110_MAX; i < kChannelControlCount; ++i)
        SetCtrlAttribute(state.mainPanel, state.channelControl[i], UI_ATTR_DIMMED, dim);
}

void SetChannelColor(int color) {
    const FrontPanelState& state = frontPanel();
    for (const char* control : state.channelControl)
        SetCtrlAttribute(state.mainPanel, control, UI_ATTR_TEXT_COLOR, color);
}

void KeepIndicatorsAsDefaults() {
    const int panel = frontPanel().mainPanel;
    // Once these values are defaults, a later DefaultPanel (Reset) leaves the lamp and the slot as
    // they are.
    for (const char* indicator : {layout::kSlotDisplay, layout::kConnectedIndicator}) {
        int value = 0;
        GetCtrlVal(panel, indicator, &value);
        SetCtrlAttribute(panel, indicator, UI_ATTR_DEFAULT_VALUE, value);
    }
}

void InitChannelTables() {
    FrontPanelState& state = frontPanel();
    for (int i = 0; i < kChannelControlCount; ++i) {
        state.channelControl[i] = layout::kChannelVoltage[i];
        // channelRange holds 0 until a read-back or the range dialog records the module's range.
        state.channelRange[i] = 0;
    }
}

void ShowOpenFailure(const char* message) {
    FrontPanelState& state = frontPanel();
    // ShowUnconnected does not touch the error lamp, so it stays lit after the panel shows itself
    // unconnected.
    SetCtrlVal(state.mainPanel, layout::kErrorIndicator, 1);
    state.instrConnected = 0;
    ShowUnconnected();
    MessagePopup("ERROR", message);
    DimInstrumentControls(1);
}

void ShowConnected(int slot, int model, const std::string& descriptor) {
    const int panel = frontPanel().mainPanel;
    SetCtrlVal(panel, layout::kConnectedIndicator, 1);
    SetCtrlVal(panel, layout::kSlotDisplay, slot);
    // Any model value other than kq7120_KQ7120 is labelled KQ7110.
    const std::string title = std::string(layout::kMainPanelTitle) + " \u2014 " +
                              (model == kq7120_KQ7120 ? "KQ7120" : "KQ7110") + " at " + descriptor;
    SetPanelAttribute(panel, UI_ATTR_TITLE, title.c_str());
}

void ShowUnconnected() {
    const int panel = frontPanel().mainPanel;
    SetCtrlVal(panel, layout::kConnectedIndicator, 0);
    SetCtrlVal(panel, layout::kSlotDisplay, std::nan(""));
    SetPanelAttribute(panel, UI_ATTR_TITLE, layout::kMainPanelTitle);
}

void ShowSessionClosed() {
    FrontPanelState& state = frontPanel();
    state.instrConnected = 0;
    // With the handle zeroed, closeAndQuit does not close the session a second time on exit.
    state.instrHandle = 0;
    DimInstrumentControls(1);
    SetChannelColor(UI_COLOR_BLACK);
    DefaultPanel(state.mainPanel);
    // Defaults kept by a reset may show a connection; the panel shows the closed one.
    ShowUnconnected();
}

void ShowChannelLevel(int channelIndex, ViReal32 level) {
    const FrontPanelState& state = frontPanel();
    const char* control = state.channelControl[channelIndex];
    // The float is widened for the numeric field. The colour test is an exact comparison, so a
    // level of 1e-7 V still shows blue.
    SetCtrlVal(state.mainPanel, control, static_cast<double>(level));
    SetCtrlAttribute(state.mainPanel, control, UI_ATTR_TEXT_COLOR,
                     level != 0.0F ? UI_COLOR_BLUE : UI_COLOR_BLACK);
}

void ShowChannelRange(int channelIndex, ViInt32 range) {
    FrontPanelState& state = frontPanel();
    // An index outside 0-15 changes nothing, neither the record nor the panel.
    if (channelIndex < 0 || channelIndex >= kChannelControlCount) return;
    state.channelRange[channelIndex] = range;
    const char* control = state.channelControl[channelIndex];
    const RangeLimits& limits = limitsOf(range);
    SetCtrlAttribute(state.mainPanel, control, UI_ATTR_MIN_VALUE, limits.minimum);
    SetCtrlAttribute(state.mainPanel, control, UI_ATTR_MAX_VALUE, limits.maximum);
    const std::string tip = "Channel " + decimalText(channelIndex + 1) + " output level, " +
                            limits.limitsText + " (" + limits.name + " range). Type a level and press Enter.";
    SetCtrlAttribute(state.mainPanel, control, UI_ATTR_TOOLTIP, tip.c_str());
    // The hint is rebuilt from the whole channelRange table, so a change on one channel can change
    // how the others are listed.
    showRangeHint();
}

void ReadBackChannelLevels() {
    const FrontPanelState& state = frontPanel();
    // Fields past the module's channels go back to their defaults in black, so they show no
    // earlier level.
    for (int i = state.channelCount; i < kChannelControlCount; ++i) {
        DefaultCtrl(state.mainPanel, state.channelControl[i]);
        SetCtrlAttribute(state.mainPanel, state.channelControl[i], UI_ATTR_TEXT_COLOR, UI_COLOR_BLACK);
    }
    for (int i = 0; i < state.channelCount && i < kChannelControlCount; ++i) {
        const auto channel = static_cast<ViInt16>(i + 1);
        // The range first: the field's limits must admit the level.
        ViInt16 range = kq7120_20VOLT_RANGE;
        // reportedFailure has already shown the status when it returns true. Returning at that
        // point leaves the later channels as they were.
        if (reportedFailure(kq7120_queryVoltageRange(state.instrHandle, channel, &range),
                            ThenPopup{"ERROR", "Error Querying the Voltage Range"}))
            return;
        ShowChannelRange(i, range);
        ViReal32 level = 0.0F;
        if (reportedFailure(kq7120_queryVoltage(state.instrHandle, channel, &level),
                            ThenPopup{"ERROR", "Error Querying the Voltage Level"}))
            return;
        ShowChannelLevel(i, level);
    }
}

void ReadBackAfterChange() {
    // Without a connection the driver is not asked, and the fields keep what they show.
    if (frontPanel().instrConnected != 0) ReadBackChannelLevels();
}

void ReadBackChannelQuietly(int channelIndex) {
    const FrontPanelState& state = frontPanel();
    ViReal32 level = 0.0F;
    // Any status at or above VI_SUCCESS, warnings included, counts as read. On a failure the field
    // keeps the value that was typed.
    if (state.instrConnected != 0 &&
        kq7120_queryVoltage(state.instrHandle, static_cast<ViInt16>(channelIndex + 1), &level) >= VI_SUCCESS)
        ShowChannelLevel(channelIndex, level);
}
