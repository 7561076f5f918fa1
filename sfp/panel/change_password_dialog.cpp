/*
 * Changes the module's calibration password in a dialog over the calibration dialog. Each of the
 * two entries is unlocked only by committing the one before: the current password undims the
 * new-password entry, and that undims Apply. Apply passes both shared buffers, passwordText and
 * newPasswordText, to the driver. Both buffers are cleared when the dialog opens and when it
 * closes by Escape, Cancel or a successful change.
 */
#include "change_password_dialog.h"

#include "calibration_dialog.h"
#include "dialog_lifecycle.h"
#include "driver_status.h"
#include "front_panel_state.h"
#include "masked_entry.h"
#include "user_interface.h"

namespace cpw = change_password_layout;

namespace {

int pwChangePanel = 0;

// Back to the calibration dialog; the typed passwords go with the dialog.
void closeDialog() {
    dismissDialog(pwChangePanel, calibrationDialogPanel());
    pwChangePanel = 0;
    passwordText().clear();
    newPasswordText().clear();
}

// Shared by both entries. Escape in either one closes the whole dialog and discards both
// passwords.
int maskedEntry(int panel, const char* control, int event, int eventData1, int* eventData2,
                PasswordBuffer& buffer) {
    const MaskedEntryResult result = maskedEntryEvent(panel, control, event, eventData1, eventData2, buffer);
    if (result.escape) closeDialog();
    return result.callbackResult;
}

}  // namespace

int ChangePasswordPanel(int, const char*, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    const int panel = loadDialog(cpw::kForm, cpw::kCancelButton, "Error loading the Change Password Panel");
    if (panel < 0) return 0;
    pwChangePanel = panel;
    dimOpener(calibrationDialogPanel(), 1);
    // Dimmed until the current password is committed, which enforces the order current, then new,
    // then Apply.
    SetCtrlAttribute(panel, cpw::kNewEntry, UI_ATTR_DIMMED, 1);
    DisplayPanel(panel);
    SetActiveCtrl(panel, cpw::kCurrentEntry);
    passwordText().clear();
    newPasswordText().clear();
    return 0;
}

int CurrentPassword(int panel, const char* control, int event, int eventData1, int* eventData2) {
    if (event != UI_EVENT_COMMIT)
        return maskedEntry(panel, control, event, eventData1, eventData2, passwordText());
    SetCtrlAttribute(panel, cpw::kNewEntry, UI_ATTR_DIMMED, 0);
    SetActiveCtrl(panel, cpw::kNewEntry);
    return 0;
}

int NewPass(int panel, const char* control, int event, int eventData1, int* eventData2) {
    if (event != UI_EVENT_COMMIT)
        return maskedEntry(panel, control, event, eventData1, eventData2, newPasswordText());
    SetCtrlAttribute(panel, cpw::kApplyButton, UI_ATTR_DIMMED, 0);
    SetActiveCtrl(panel, cpw::kApplyButton);
    return 0;
}

int PasswordApply(int panel, const char*, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    const ViStatus status =
        kq7120_changeSecurityCode(frontPanel().instrHandle, passwordText().text, newPasswordText().text);
    if (reportedFailure(status)) {
        // Both typed passwords stay, so Apply tries the same pair again.
        if (status == VI_ERROR_PARAMETER2 || status == VI_ERROR_PARAMETER3)
            MessagePopup("Error", "Invalid password string");
        else if (LastModuleError() == kModuleCommandProtected)
            MessagePopup("Error",
                         "Error changing the password\nThe module did not take the current password.");
        else
            MessagePopup("Error", "Error changing the password");
        SetCtrlVal(panel, cpw::kNewEntry, " ");
        return 0;
    }
    MessagePopup("Message", "Password has been changed");
    // Closing also clears both password buffers after a successful change.
    closeDialog();
    return 0;
}

int PassCancel(int, const char*, int event, int, int*) {
    if (event == UI_EVENT_COMMIT) closeDialog();
    return 0;
}

// Gives 0 once the panel is unloaded, even while pwChangePanel keeps its old handle.
int changePasswordDialogPanel() { return IsPanelLoaded(pwChangePanel) == 1 ? pwChangePanel : 0; }
