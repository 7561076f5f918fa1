/*
 * Shows a driver failure. A lost session goes to HandleLostConnection, which handles it once. An
 * instrument error shows the module's own error text from kq7120_errorQuery. Any other status is
 * logged and shown as `otherwise`.
 */
#include "module_error.h"

#include <array>

#include "driver_status.h"
#include "front_panel_state.h"
#include "lost_connection.h"
#include "user_interface.h"

void showModuleError(ViStatus status, const char* otherwise) {
    if (HandleLostConnection(status)) return;
    if (status != kq7120_INSTRUMENT_ERROR) {
        LogDriverStatus(status);
        MessagePopup("ERROR", otherwise);
        return;
    }
    ViInt32 code = 0;
    std::array<ViChar, 256> text{};
    kq7120_errorQuery(frontPanel().instrHandle, &code, text.data());
    MessagePopup("ERROR", text.data());
}
