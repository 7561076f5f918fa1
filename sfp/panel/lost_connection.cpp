/*
 * Decides whether a driver status means the instrument session is gone and, if it does, takes the
 * panel's session down once: it closes the session, calls ShowSessionClosed, lights the error lamp
 * and shows a single pop-up with the driver's text. Because ShowSessionClosed clears
 * instrConnected, a second call for the same loss returns false.
 */
#include "lost_connection.h"

#include <array>
#include <string>

#include "error_log.h"
#include "front_panel_state.h"
#include "instrument_controls.h"
#include "panel_layout.h"
#include "user_interface.h"

bool sessionGone(ViStatus status) {
    return status == VI_ERROR_CONN_LOST || status == VI_ERROR_INV_OBJECT || status == VI_ERROR_RSRC_NFOUND;
}

bool HandleLostConnection(ViStatus status) {
    FrontPanelState& state = frontPanel();
    if (state.instrConnected == 0 || !sessionGone(status)) return false;
    // Whatever is left of the session goes; its status says nothing new.
    kq7120_close(state.instrHandle);
    ShowSessionClosed();
    SetCtrlVal(state.mainPanel, layout::kErrorIndicator, 1);

    std::array<ViChar, 256> reason{};
    kq7120_error_message(VI_NULL, status, reason.data());
    // Terminates the text at the buffer's last byte, in case the message fills all 256.
    reason.back() = '\0';
    const std::string message = std::string("The connection to the module is lost.\n") + reason.data() +
                                "\nThe panel is not connected now. Choose Connect... when the module can be "
                                "reached again.";
    MessagePopup("ERROR", message.c_str());
    QuietFailuresOfThisAction();
    return true;
}
