/*
 * The About callback loads the About dialog on commit, dims the main panel and fills in the
 * revisions it queries from the module. AboutPanel unloads the dialog on a click or close and
 * clears the stored handle. aboutDialogPanel reports that handle only while the panel is loaded.
 */
#include "about_panel.h"

#include "dialog_lifecycle.h"
#include "driver_status.h"
#include "front_panel_state.h"
#include "panel_layout.h"
#include "user_interface.h"

namespace {

// 0 means no About dialog is open.
int aboutPanel = 0;

}  // namespace

int About(int, const char*, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    const FrontPanelState& state = frontPanel();
    // The panel's own callback closes it: a click anywhere on it or its close box.
    const int panel = loadDialog(layout::kAboutPanelForm, nullptr, "Error loading the About Panel");
    if (panel < 0) return 0;
    aboutPanel = panel;
    dimMainPanel(1);
    DisplayPanel(aboutPanel);

    ViChar instrumentRevision[256] = {};
    ViChar driverRevision[256] = {};
    // If the query fails, the dialog stays open with its revision fields unfilled.
    if (reportedFailure(kq7120_revisionQuery(state.instrHandle, instrumentRevision, driverRevision),
                        ThenPopup{"Error", "Error querying revision information"})) {
        return 0;
    }
    // The last byte is forced to a terminator, so SetCtrlVal reads a bounded string even if the
    // driver filled all 256 bytes.
    instrumentRevision[sizeof instrumentRevision - 1] = '\0';
    driverRevision[sizeof driverRevision - 1] = '\0';
    SetCtrlVal(aboutPanel, layout::kDriverRevision, driverRevision);
    SetCtrlVal(aboutPanel, layout::kVisaRevision, "VISA 1.0");
    SetCtrlVal(aboutPanel, layout::kHardwareRevision, "Not Available");
    SetCtrlVal(aboutPanel, layout::kInstrumentRevision, instrumentRevision);
    return 0;
}

int AboutPanel(int panel, int event) {
    if (event == UI_EVENT_LEFT_CLICK || event == UI_EVENT_CLOSE) {
        dismissDialog(panel);
        aboutPanel = 0;
    }
    return 0;
}

int aboutDialogPanel() { return IsPanelLoaded(aboutPanel) == 1 ? aboutPanel : 0; }
