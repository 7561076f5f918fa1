/*
 * Turns a driver status into the main panel's error indicator, the module's error pop-up or a log
 * entry, and records the last module error read. ShowDriverStatus is the core: a lost connection
 * goes to HandleLostConnection, an instrument-error or not-ready status reads the module's error
 * queue, and other failures are logged with the driver's text. The ThenPopup form adds a caller's
 * pop-up after that report. The ModuleErrorOr form leaves the indicator alone and pops up the
 * module's own text.
 */
#include "driver_status.h"

#include <array>
#include <string>

#include "decimal_text.h"
#include "error_log.h"
#include "front_panel_state.h"
#include "lost_connection.h"
#include "panel_layout.h"
#include "user_interface.h"

namespace {

// Set only by ShowDriverStatus, and back to 0 after every call that reads no error.
ViInt32 lastModuleError = 0;

}  // namespace

ViInt32 LastModuleError() { return lastModuleError; }

void LogDriverStatus(ViStatus status) {
    const FrontPanelState& state = frontPanel();
    // With no module connected, an invalid-object status is logged as such instead of asking the
    // driver for its text.
    if (state.instrConnected == 0 && status == VI_ERROR_INV_OBJECT) {
        LogFailure("No module is connected");
        return;
    }
    std::array<ViChar, 256> text{};
    kq7120_error_message(state.instrHandle, status, text.data());
    // Terminated in case the driver filled all 256 characters.
    text.back() = '\0';
    LogFailure("Status " + decimalText(status) + ": " + text.data());
}

ViStatus ShowDriverStatus(ViStatus status) {
    FrontPanelState& state = frontPanel();
    // Cleared at each call so LastModuleError describes only this call.
    lastModuleError = 0;
    if (status >= VI_SUCCESS) {
        SetCtrlVal(state.mainPanel, layout::kErrorIndicator, 0);
        return status;
    }
    SetCtrlVal(state.mainPanel, layout::kErrorIndicator, 1);
    if (HandleLostConnection(status)) return status;
    if (status != kq7120_INSTRUMENT_ERROR && status != kq7120_DEVICE_NOT_READY) {
        LogDriverStatus(status);
        return status;
    }

    ViInt32 errorCode = 0;
    ViChar errorText[256] = {};
    if (kq7120_errorQuery(state.instrHandle, &errorCode, errorText) < VI_SUCCESS) {
        MessagePopup("Error", "Error in querying System Error");
        return status;
    }
    errorText[sizeof errorText - 1] = '\0';
    lastModuleError = errorCode;
    // An empty error queue (code 0) leaves the status itself to be logged.
    if (errorCode != 0) {
        const std::string message = "Instrument Error : " + decimalText(errorCode) + ", " + errorText;
        MessagePopup("Error", message.c_str());
        SetCtrlVal(state.mainPanel, layout::kErrorIndicator, 1);
    } else {
        LogDriverStatus(status);
    }
    return status;
}

bool reportedFailure(ViStatus status) { return ShowDriverStatus(status) < VI_SUCCESS; }

bool reportedFailure(ViStatus status, ThenPopup then) {
    if (!reportedFailure(status)) return false;
    MessagePopup(then.title, then.message);
    return true;
}

bool reportedFailure(ViStatus status, ModuleErrorOr report) {
    if (status >= VI_SUCCESS) return false;
    if (HandleLostConnection(status)) return true;
    if (status != kq7120_INSTRUMENT_ERROR) {
        LogDriverStatus(status);
        MessagePopup("ERROR", report.otherwise);
        return true;
    }
    ViInt32 code = 0;
    std::array<ViChar, 256> text{};
    // A queue that cannot be read leaves the text empty: the pop-up still says the call failed.
    static_cast<void>(kq7120_errorQuery(frontPanel().instrHandle, &code, text.data()));
    text.back() = '\0';
    MessagePopup("ERROR", text.data());
    return true;
}
