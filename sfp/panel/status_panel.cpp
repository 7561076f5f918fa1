/*
 * Runs the Status dialog on the open session: StatusPanel loads it, dims the main panel, shows
 * every bit clear and reads the three enable masks from the module. A single poll reads the status
 * byte and event register and colours their bits; continuous polling loops, taking events itself,
 * until its switch goes off, a query fails or the panel is gone. The mask commands write or reread
 * the masks, ErrorQuery shows one entry of the module's error queue, and StatusDone discards the
 * dialog and clears the stored panel.
 */
#include "status_panel.h"

#include <string>

#include "decimal_text.h"
#include "dialog_lifecycle.h"
#include "driver_status.h"
#include "error_log.h"
#include "front_panel_state.h"
#include "user_interface.h"

namespace sp = status_panel;

namespace {

// The status dialog last loaded, 0 after Done; statusDialogPanel checks it is still loaded before
// handing it out.
int dialogPanel = 0;

// True on success; on failure reportedFailure shows the pop-up and the value is left unused.
[[nodiscard]] bool queryRegister(ViInt16 which, ViInt32* value) {
    return !reportedFailure(kq7120_queryDeviceStatusReg(frontPanel().instrHandle, which, value),
                            ThenPopup{"ERROR", "Error querying device status register"});
}

// Reads both registers and shows them; false after a failure (its pop-up shown).
bool pollOnce(int panel) {
    ViInt32 statusByte = 0;
    ViInt32 eventRegister = 0;
    // The event register is not asked once the status byte fails, and the controls keep their last
    // values.
    if (!queryRegister(kq7120_STATUS_BYTE, &statusByte) || !queryRegister(kq7120_EVENT_REG, &eventRegister))
        return false;
    SetCtrlVal(panel, sp::kStatusByteValue, static_cast<int>(statusByte));
    SetCtrlVal(panel, sp::kEventRegisterValue, static_cast<int>(eventRegister));
    ShowStatusBits(panel, statusByte, eventRegister);
    return true;
}

// The three enable masks as the module holds them.
void showModuleMasks(int panel) {
    struct Mask {
        ViInt16 which;
        const char* control;
    };
    for (const Mask& mask : {Mask{kq7120_SERVICE_REQUEST_ENABLE, sp::kServiceRequestEnable},
                             Mask{kq7120_EVENT_STATUS_ENABLE, sp::kEventStatusEnable},
                             Mask{kq7120_OPERATION_ENABLE, sp::kOperationEnable}}) {
        ViInt32 value = 0;
        // A failed query ends the loop, so the later masks keep what they showed before.
        if (!queryRegister(mask.which, &value)) return;
        SetCtrlVal(panel, mask.control, static_cast<int>(value));
    }
}

void dimPollCommands(int panel, int dim) {
    for (const char* control : sp::kPollDimmed) SetCtrlAttribute(panel, control, UI_ATTR_DIMMED, dim);
}

// Polls until the switch is turned off, a query fails or the panel is closed. Events are taken in
// between, so the window repaints and its switch and close command work meanwhile.
void pollContinuously(int panel) {
    dimPollCommands(panel, 1);
    for (;;) {
        int eventPanel = 0;
        std::string control;
        const int event = GetUserEvent(0, &eventPanel, &control);
        // Checked straight after each event so a Done handled meanwhile ends the loop before
        // pollOnce touches the discarded panel.
        if (IsPanelLoaded(panel) == 0) {
            DiscardUserEvents();
            return;
        }
        // Only a commit of this panel's switch is looked at; turning it off ends the loop before
        // another poll.
        if (event == UI_EVENT_COMMIT && eventPanel == panel && control == sp::kContinuousPoll) {
            int on = 0;
            GetCtrlVal(panel, sp::kContinuousPoll, &on);
            if (on == 0) break;
        }
        if (!pollOnce(panel)) {
            // Not left dimmed: the panel stays usable after the failure it reported.
            SetCtrlVal(panel, sp::kContinuousPoll, 0);
            break;
        }
    }
    // Events still queued when polling stops are dropped.
    DiscardUserEvents();
    dimPollCommands(panel, 0);
}

}  // namespace

void ShowStatusBits(int panel, int statusByte, int eventRegister) {
    for (int bit = 0; bit < 8; ++bit) {
        // Bit 0 is the lowest: a status byte of 68 colours bits 2 and 6 as set and the rest as
        // clear.
        const int mask = 1 << bit;
        SetCtrlAttribute(panel, sp::kStatusBit[bit], UI_ATTR_TEXT_COLOR,
                         (statusByte & mask) != 0 ? sp::kSetBitColor : sp::kClearBitColor);
        SetCtrlAttribute(panel, sp::kEventBit[bit], UI_ATTR_TEXT_COLOR,
                         (eventRegister & mask) != 0 ? sp::kSetBitColor : sp::kClearBitColor);
    }
}

// The menu entry runs the button's callback as a commit.
void mnuStatusPanel(int, const char*, int) { StatusPanel(0, nullptr, UI_EVENT_COMMIT, 0, nullptr); }

int StatusPanel(int, const char*, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    const int panel = loadDialog(sp::kForm, sp::kDoneButton, "Error loading the Status Panel");
    // A negative panel means the load failed; the main panel is not dimmed then.
    if (panel < 0) return 0;
    dialogPanel = panel;
    dimMainPanel(1);
    ShowStatusBits(panel, 0, 0);
    DisplayPanel(panel);
    // The masks are read after the dialog is shown, so a failing query's pop-up comes with the
    // dialog already up.
    showModuleMasks(panel);
    return 0;
}

int PollStatusQuery(int panel, const char*, int event, int, int*) {
    if (event == UI_EVENT_COMMIT) pollOnce(panel);
    return 0;
}

int CpollStatusQuery(int panel, const char*, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    int on = 0;
    GetCtrlVal(panel, sp::kContinuousPoll, &on);
    // Only turning the switch on starts polling here; the loop itself handles turning it off.
    if (on == 1) pollContinuously(panel);
    return 0;
}

int ErrorQuery(int panel, const char*, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    ViInt32 errorNumber = 0;
    ViChar errorText[256] = {};
    if (reportedFailure(kq7120_errorQuery(frontPanel().instrHandle, &errorNumber, errorText),
                        ThenPopup{"ERROR", "Error querying the System Error Queue"})) {
        return 0;
    }
    // Terminated in case the driver filled all 256 bytes.
    errorText[sizeof errorText - 1] = '\0';
    std::string shown = decimalText(errorNumber) + ", " + errorText;
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
    SetCtrlVal(panel, sp::kErrorText, shown.c_str());
    // Number 0 means an empty queue and is not logged.
    if (errorNumber != 0) LogFailure("Module error " + shown);
    return 0;
}

int Default(int panel, const char*, int event, int, int*) {
    // Rereads the module's masks, replacing any values typed but not sent.
    if (event == UI_EVENT_COMMIT) showModuleMasks(panel);
    return 0;
}

int MaskClear(int panel, const char*, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    if (reportedFailure(kq7120_setStatusMask(frontPanel().instrHandle, 0, 0, 0),
                        ThenPopup{"ERROR", "Error setting the Status Mask"})) {
        return 0;
    }
    // The boxes are zeroed only after the module accepted the zero masks.
    for (const char* mask : {sp::kServiceRequestEnable, sp::kEventStatusEnable, sp::kOperationEnable})
        SetCtrlVal(panel, mask, 0);
    return 0;
}

int MaskUpdate(int panel, const char*, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    int serviceRequest = 0;
    int eventStatus = 0;
    int operation = 0;
    GetCtrlVal(panel, sp::kServiceRequestEnable, &serviceRequest);
    GetCtrlVal(panel, sp::kEventStatusEnable, &eventStatus);
    GetCtrlVal(panel, sp::kOperationEnable, &operation);
    // The pop-up is the only report of a failure; the boxes keep what was typed.
    static_cast<void>(reportedFailure(
        kq7120_setStatusMask(frontPanel().instrHandle, static_cast<ViInt16>(serviceRequest),
                             static_cast<ViInt16>(eventStatus), static_cast<ViInt16>(operation)),
        ThenPopup{"ERROR", "Error Setting the Status Mask"}));
    return 0;
}

int StatusDone(int panel, const char*, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    // A running poll sees its panel gone and ends before it touches the panel again.
    dismissDialog(panel);
    // Cleared so statusDialogPanel reports no dialog even before the panel check.
    dialogPanel = 0;
    return 0;
}

int statusDialogPanel() { return IsPanelLoaded(dialogPanel) == 1 ? dialogPanel : 0; }
