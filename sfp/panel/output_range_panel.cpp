/*
 * The range dialog opens from the menu or a main panel command, with one selector per channel set
 * from channelRange. Each selector change is recorded and sent at once through setChannelRange.
 * Done dismisses the dialog and reads every level and range back. While the dialog is up, the main
 * panel is dimmed and the configuration menu group is too. rangePanel holds the dialog until Done.
 */
#include "output_range_panel.h"

#include <algorithm>
#include <cstring>

#include "dialog_lifecycle.h"
#include "front_panel_state.h"
#include "instrument_controls.h"
#include "menu_groups.h"
#include "user_interface.h"

namespace orp = output_range;

namespace {

int rangePanel = 0;

void openDialog() {
    const FrontPanelState& state = frontPanel();
    const int panel = loadDialog(orp::kForm, orp::kDoneButton, "Error loading the Voltage Range Panel");
    if (panel < 0) return;
    rangePanel = panel;
    // On a KQ7110, selectors 9-16 are dimmed, since the module has only eight channels.
    if (state.modelNumber == kq7120_KQ7110)
        for (int i = kq7120_CHANNEL_LIST_KQ7110_MAX; i < kChannelControlCount; ++i)
            SetCtrlAttribute(panel, orp::kChannelRangeSelector[i], UI_ATTR_DIMMED, 1);
    dimMainPanel(1);
    for (int i = 0; i < kChannelControlCount; ++i)
        SetCtrlVal(panel, orp::kChannelRangeSelector[i], static_cast<int>(state.channelRange[i]));
    DisplayPanel(panel);
    DisableCfgMenu();
}

}  // namespace

void mnuSetVRange(int, const char*, int) { openDialog(); }

int SetVRange(int, const char*, int event, int, int*) {
    if (event == UI_EVENT_COMMIT) openDialog();
    return 0;
}

int ChVoltageRange(int panel, const char* control, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    const auto found = std::find_if(orp::kChannelRangeSelector.begin(), orp::kChannelRangeSelector.end(),
                                    [control](const char* name) { return std::strcmp(name, control) == 0; });
    if (found == orp::kChannelRangeSelector.end()) return 0;
    const auto index = static_cast<int>(found - orp::kChannelRangeSelector.begin());
    int range = 0;
    GetCtrlVal(panel, control, &range);
    // The chosen range is recorded even when the module refuses it; the read-back at Done replaces
    // it with what the module holds.
    frontPanel().channelRange[index] = range;
    // The range writes are not reported one by one: Done reads every level and range back, which
    // shows what the module took.
    static_cast<void>(setChannelRange(index, range));
    return 0;
}

ViStatus setChannelRange(int channelIndex, ViInt32 range) {
    // The index is checked before the panel or the module is touched.
    if (channelIndex < 0 || channelIndex >= kChannelControlCount) return VI_ERROR_PARAMETER1;
    ShowChannelRange(channelIndex, range);
    const ViInt16 channel[1] = {static_cast<ViInt16>(channelIndex + 1)};
    return kq7120_setupVoltageRange(frontPanel().instrHandle, static_cast<ViInt16>(range), channel, 1);
}

int vrDone(int panel, const char*, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    dismissDialog(panel);
    rangePanel = 0;
    EnableCfgMenu();
    // A range change moves a level beyond the new range to its end.
    ReadBackAfterChange();
    return 0;
}

// IsPanelLoaded guards against a panel discarded other than through Done.
int outputRangeDialogPanel() { return IsPanelLoaded(rangePanel) == 1 ? rangePanel : 0; }
