// Reporting the status of a driver call, and whether the caller goes on.
#pragma once

#include "kq7120.h"

// A pop-up shown after the main panel's report of a failure.
struct ThenPopup {
    const char* title;
    const char* message;
};

// The waveform panels' report of a failure: the module's own error text for an instrument error, else
// `otherwise`, in a pop-up titled "ERROR". The main panel's indicator is left as it is.
struct ModuleErrorOr {
    const char* otherwise;
};

// Reports `status` and says whether the caller stops: true for a failure (a negative status).
// The first form is the main panel's report (ShowDriverStatus); the second adds a pop-up of the
// caller's own after it; the third is the waveform panels' report.
[[nodiscard]] bool reportedFailure(ViStatus status);
[[nodiscard]] bool reportedFailure(ViStatus status, ThenPopup then);
[[nodiscard]] bool reportedFailure(ViStatus status, ModuleErrorOr report);

// The main panel's report. Lights the main panel's error indicator for a negative status and clears
// it otherwise. For an instrument error or a device that is not ready it reads the module's error
// queue and shows the error in a pop-up. Returns the status it was given.
// A status saying the connected session is gone puts the panel in its unconnected state
// (lost_connection.h). Every failure goes to the error log: the module's error (through its pop-up) or
// the status and its text.
[[nodiscard]] ViStatus ShowDriverStatus(ViStatus status);

// Logs why a driver call failed: the status and the driver's text for it.
void LogDriverStatus(ViStatus status);

// The module's error number the last ShowDriverStatus read from the error queue; 0 when it read none.
ViInt32 LastModuleError();

// The module's error for a calibration write, or a security code it did not take, while calibration
// security is on.
inline constexpr ViInt32 kModuleCommandProtected = -203;
