/*
 * Callbacks for the main panel's events. Each control callback acts only on UI_EVENT_COMMIT and
 * returns 0. VoltLevel finds the channel by looking up the control's name in channelControl, sends
 * the level, and then shows the driver's read-back rather than the typed value. Exit and the
 * menu's exit share closeAndQuit.
 */
#include "main_panel.h"

#include <algorithm>
#include <cstring>

#include "driver_status.h"
#include "front_panel_state.h"
#include "instrument_controls.h"
#include "user_interface.h"

namespace {

void closeAndQuit() {
    FrontPanelState& state = frontPanel();
    // Only an open handle is closed; the panel is discarded and the program quits in every case.
    if (state.instrHandle != 0) {
        // The program ends either way.
        static_cast<void>(reportedFailure(kq7120_close(state.instrHandle),
                                          ThenPopup{"ERROR", "Error closing the instrument"}));
        state.instrHandle = 0;
        state.instrConnected = 0;
    }
    DiscardPanel(state.mainPanel);
    QuitUserInterface(0);
}

}  // namespace

int VoltLevel(int panel, const char* control, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    const FrontPanelState& state = frontPanel();
    const auto entry = std::find_if(
        state.channelControl.begin(), state.channelControl.end(),
        [control](const char* name) { return name != nullptr && std::strcmp(name, control) == 0; });
    if (entry == state.channelControl.end()) return 0;
    // Example: the fourth entry, index 3, gives channel 4. The driver takes a channel list here,
    // with a single element.
    const ViInt16 channel[1] = {static_cast<ViInt16>(entry - state.channelControl.begin() + 1)};

    double value = 0.0;
    GetCtrlVal(panel, control, &value);
    // The field's double is narrowed to the driver's float before it is sent.
    const ViReal32 volts = static_cast<ViReal32>(value);
    if (reportedFailure(kq7120_setupVoltage(state.instrHandle, volts, channel, 1),
                        ThenPopup{"ERROR", "Error Configuring the Voltage Level"})) {
        // The field shows what the module holds, not the level it refused.
        ReadBackChannelQuietly(channel[0] - 1);
        return 0;
    }
    ViReal32 readBack = 0.0F;
    // If the query fails, the field keeps the typed level in its previous colour.
    if (reportedFailure(kq7120_queryVoltage(state.instrHandle, channel[0], &readBack),
                        ThenPopup{"ERROR", "Error Querying the Voltage Level"})) {
        return 0;
    }
    ShowChannelLevel(channel[0] - 1, readBack);
    return 0;
}

int Reset(int, const char*, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    const FrontPanelState& state = frontPanel();
    if (state.instrConnected == 0) {
        MessagePopup("ERROR", "Device not open");
        return 0;
    }
    if (reportedFailure(kq7120_reset(state.instrHandle),
                        ThenPopup{"ERROR", "Error resetting the instrument"})) {
        return 0;
    }
    // The indicators must become defaults before DefaultPanel, or the reset would clear the slot
    // and the connected lamp.
    KeepIndicatorsAsDefaults();
    SetChannelColor(UI_COLOR_BLACK);
    DefaultPanel(state.mainPanel);
    // The reset state, as the module has it.
    ReadBackAfterChange();
    return 0;
}

int Close(int, const char*, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    FrontPanelState& state = frontPanel();
    // If the close fails, nothing on the panel changes and it still shows connected.
    if (reportedFailure(kq7120_close(state.instrHandle),
                        ThenPopup{"ERROR", "Error closing the instrument"})) {
        return 0;
    }
    ShowSessionClosed();
    return 0;
}

int Exit(int, const char*, int event, int, int*) {
    if (event == UI_EVENT_COMMIT) closeAndQuit();
    return 0;
}

void mnuExit(int, const char*, int) { closeAndQuit(); }

void mnuRefresh(int, const char*, int) { ReadBackAfterChange(); }
