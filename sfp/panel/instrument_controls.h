// Keeping the main panel's instrument controls in step with the connected module.
#pragma once

#include <string>

#include "kq7120.h"

// Dims (1) or undims (0) the sixteen channel controls and the instrument commands, and with them
// everything else that needs a module: the Reset and Close commands and the menu entries that open
// module dialogs.
void DimInstrumentControls(int dim);
// The same for channels 9-16 only (a KQ7110 has eight channels).
void DimUpperChannels(int dim);
// Text colour (0x00RRGGBB) of all sixteen channel controls.
void SetChannelColor(int color);
// The slot display's and connected indicator's current values become their defaults, so that
// resetting the main panel keeps them.
void KeepIndicatorsAsDefaults();
// Channel i+1's control into entry i of channelControl; every channelRange entry 0.
void InitChannelTables();
// The main panel after an instrument failed to open: error lamp lit, not connected, no slot,
// `message` in a pop-up, and the instrument controls dimmed.
void ShowOpenFailure(const char* message);
// Connected lamp on, the module's slot, and its model and descriptor in the title bar.
void ShowConnected(int slot, int model, const std::string& descriptor);
// Connected lamp off, the slot blank (0 is a slot), the plain title.
void ShowUnconnected();
// The panel with no session: not connected, no handle, the channels at their defaults in black, and
// everything that needs a module dimmed. The caller has closed the session.
void ShowSessionClosed();
// A channel's read-back level (channel index 0-15), blue when not 0 V, black at 0 V.
void ShowChannelLevel(int channelIndex, ViReal32 level);
// A channel's range (kq7120_20VOLT_RANGE or kq7120_10VOLT_RANGE; index 0-15): kept in channelRange,
// and the limits of its level field and the range hints on the main panel follow it.
void ShowChannelRange(int channelIndex, ViInt32 range);
// Shows the connected module's levels and ranges: channels 1 to channelCount read back, the others
// at their defaults. A failed query is shown (status, then "Error Querying the Voltage Level" or
// "Error Querying the Voltage Range") and ends the reading.
void ReadBackChannelLevels();
// After something that may have changed the module's levels (a dialog closing, a console command,
// Reset, Connect, Refresh): the levels and ranges read back, when a module is connected.
void ReadBackAfterChange();
// After a setting failed: the channel shows the module's level again, if it can be read; a failure
// here is not reported again.
void ReadBackChannelQuietly(int channelIndex);
