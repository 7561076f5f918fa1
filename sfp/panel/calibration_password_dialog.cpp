/*
 * A password prompt, opened over the calibration dialog, that either sends the edited gain and
 * offset block to the module or stores it in the module's non-volatile memory. CalibChannelApply
 * and saveCalibrateData open the prompt and record the pending action in passwordAction.
 * Committing the masked entry in Password runs sendConstants or storeConstants, which pass the
 * typed password to the driver. On failure they report the error and clear the entry; on success
 * they show Done and close the prompt. calStored tells leave whether a store finished, so an
 * unfinished one gives the Save button back.
 */
#include "calibration_password_dialog.h"

#include <string>

#include "calibration_dialog.h"
#include "dialog_lifecycle.h"
#include "driver_status.h"
#include "front_panel_state.h"
#include "masked_entry.h"
#include "user_interface.h"

namespace cal = calibration_layout;
namespace pw = password_layout;

namespace {

// None means no action is pending, and a commit in the entry then does nothing.
enum class PasswordAction { None, Calibrate, Store };

// A store beyond this many cycles is past what the non-volatile memory is guaranteed for.
constexpr ViInt32 kGuaranteedStoreCycles = 10000;

int pwPanel = 0;
PasswordAction passwordAction = PasswordAction::None;
// True only after a successful store; leave reads it to decide whether Save is undimmed.
bool calStored = false;

int calPanel() { return calibrationDialogPanel(); }

// The text set just before is on screen while the driver call that follows blocks.
void redisplay() {
    DisplayPanel(pwPanel);
    ProcessDrawEvents();
}

// Returns false when the form fails to load, and pwPanel and passwordAction then keep their old
// values.
bool openPasswordDialog(PasswordAction action) {
    const int panel =
        loadDialog(calPanel(), pw::kForm, pw::kCancelButton, "Error loading the Password Panel");
    if (panel < 0) return false;
    pwPanel = panel;
    dimOpener(calPanel(), 1);
    DisplayPanel(panel);
    SetActiveCtrl(panel, pw::kEntry);
    // The shared password buffer starts empty, so nothing typed for another dialog is sent.
    passwordText().clear();
    passwordAction = action;
    return true;
}

void closePasswordDialog() {
    dismissDialog(pwPanel, calPanel());  // the keyboard goes back to the calibration dialog
    pwPanel = 0;
    passwordText().clear();
}

void clearEntry() {
    SetCtrlVal(pwPanel, pw::kEntry, "");
    passwordText().clear();
}

void setSaveDimmed(int dimmed) { SetCtrlAttribute(calPanel(), cal::kSaveButton, UI_ATTR_DIMMED, dimmed); }

void showDone(const char* message) {
    SetCtrlVal(pwPanel, pw::kStatusText, message);
    SetCtrlAttribute(pwPanel, pw::kEntry, UI_ATTR_DIMMED, 1);
    SetCtrlAttribute(pwPanel, pw::kCancelButton, UI_ATTR_LABEL_TEXT, "__Done");
    SetActiveCtrl(pwPanel, pw::kCancelButton);
}

// The module's error alone does not say that the password was wrong.
std::string withPasswordHint(const std::string& message) {
    if (LastModuleError() != kModuleCommandProtected) return message;
    return message + "\nThe module did not take the calibration password: type it again.";
}

void sendConstants() {
    SetCtrlVal(pwPanel, pw::kStatusText, "    Calibration in progress...");
    redisplay();
    const auto block = calibrationBlock(calibrationTables());
    const ViStatus status =
        kq7120_calibrationDataBlock(frontPanel().instrHandle, passwordText().text, block.data());
    // On failure the entry is cleared, so the password has to be typed again. VI_ERROR_PARAMETER2
    // is the password argument and VI_ERROR_PARAMETER3 the constants block.
    if (reportedFailure(status)) {
        clearEntry();
        SetCtrlVal(pwPanel, pw::kStatusText, "");
        redisplay();
        if (status == VI_ERROR_PARAMETER2)
            MessagePopup("ERROR", "Invalid password string");
        else if (status == VI_ERROR_PARAMETER3)
            MessagePopup("ERROR", "Calibration constant out of range");
        else
            MessagePopup("Error", withPasswordHint("Error calibrating gain and offset").c_str());
        return;
    }
    showDone("      Calibration complete");
    redisplay();
    clearEntry();
    // Save is undimmed only after constants were sent successfully.
    setSaveDimmed(0);
    SetCtrlAttribute(calPanel(), cal::kCalibrateButton, UI_ATTR_DIMMED, 0);
    closePasswordDialog();
    passwordAction = PasswordAction::None;
}

void storeConstants() {
    SetCtrlVal(pwPanel, pw::kStatusText, "Storing to NVRAM in progress...");
    redisplay();
    // Cleared before the call, so a failed store leaves calStored false and leave gives Save back.
    calStored = false;
    ViInt32 count = 0;
    const ViStatus status =
        kq7120_storeCalibrationData(frontPanel().instrHandle, passwordText().text, &count);
    const bool failed = reportedFailure(status);
    clearEntry();
    if (failed) {
        SetCtrlVal(pwPanel, pw::kStatusText, "");
        redisplay();
        if (status == VI_ERROR_PARAMETER2)
            MessagePopup("ERROR", "Invalid password string");
        else
            MessagePopup("Error", withPasswordHint("Error saving calibrated data").c_str());
        setSaveDimmed(0);
        return;
    }
    // The calibration dialog stays dimmed while this prompt is up (closing it undims): were it
    // usable beside a prompt kept open by the cycle warning, Calibrate could open a second prompt.
    setSaveDimmed(1);
    showDone("Storing to NVRAM complete");
    calStored = true;
    redisplay();
    // For example, a count of 10001 shows the warning and returns with the prompt still open in
    // its Done state. The count display is not updated, passwordAction stays Store, and calStored
    // is true, so the Done button keeps Save dimmed.
    if (count > kGuaranteedStoreCycles) {
        MessagePopup("Error", "Guaranteed minimum of 10K cycles exceeded");
        return;
    }
    SetCtrlVal(calPanel(), cal::kCountDisplay, static_cast<double>(count));
    closePasswordDialog();
    passwordAction = PasswordAction::None;
}

// Escape in the entry, the Cancel / Done button and the window's close box: an unfinished store
// gives the Save command back.
void leave(bool byButton) {
    // An unfinished store undims Save. A finished store or a calibrate undims it nothing by
    // Escape, and dims it by the button.
    if (passwordAction == PasswordAction::Store && !calStored)
        setSaveDimmed(0);
    else if (byButton)
        setSaveDimmed(1);
    closePasswordDialog();
}

}  // namespace

int CalibChannelApply(int, const char*, int event, int, int*) {
    if (event == UI_EVENT_COMMIT) openPasswordDialog(PasswordAction::Calibrate);
    return 0;
}

int saveCalibrateData(int panel, const char*, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    SetCtrlAttribute(panel, cal::kSaveButton, UI_ATTR_DIMMED, 1);
    // Save was dimmed before the open, so a prompt that fails to load gives it back here.
    if (!openPasswordDialog(PasswordAction::Store)) {
        SetCtrlAttribute(panel, cal::kSaveButton, UI_ATTR_DIMMED, 0);
        return 0;
    }
    // A store finished earlier must not count for this prompt when leave checks it.
    calStored = false;
    return 0;
}

int Password(int panel, const char* control, int event, int eventData1, int* eventData2) {
    // Non-commit events go to the masked entry, which collects the hidden text in passwordText.
    // Escape leaves as if not by the button.
    if (event != UI_EVENT_COMMIT) {
        const MaskedEntryResult result =
            maskedEntryEvent(panel, control, event, eventData1, eventData2, passwordText());
        if (result.escape) leave(false);
        return result.callbackResult;
    }
    switch (passwordAction) {
        case PasswordAction::Calibrate:
            sendConstants();
            break;
        case PasswordAction::Store:
            storeConstants();
            break;
        case PasswordAction::None:
            break;
    }
    return 0;
}

int PasswordCancel(int, const char*, int event, int, int*) {
    if (event == UI_EVENT_COMMIT) leave(true);
    return 0;
}

// Gives 0 once the panel is unloaded, even while pwPanel still holds its old handle.
int passwordDialogPanel() { return IsPanelLoaded(pwPanel) == 1 ? pwPanel : 0; }
