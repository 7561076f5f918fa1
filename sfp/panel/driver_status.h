// Reporting the status of a driver call on the main panel.
#pragma once

#include "kq7120.h"

// Lights the main panel's error indicator for a negative status and clears it otherwise. For an
// instrument error or a device that is not ready it reads the module's error queue and shows
// the error in a pop-up. Returns the status it was given.
// A status saying the connected session is gone puts the panel in its unconnected state
// (lost_connection.h). Every failure goes to the error log: the module's error (through its pop-up) or
// the status and its text.
ViStatus ShowDriverStatus(ViStatus status);

// Logs why a driver call failed: the status and the driver's text for it.
void LogDriverStatus(ViStatus status);

// The module's error number the last ShowDriverStatus read from the error queue; 0 when it read none.
ViInt32 LastModuleError();

// The module's error for a calibration write, or a security code it did not take, while calibration
// security is on.
inline constexpr ViInt32 kModuleCommandProtected = -203;
