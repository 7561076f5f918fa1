// Menu entries of the main menu bar that are dimmed and enabled together.
#pragma once

// Dims (1) or enables (0) one entry of the main menu bar, once the menu bar has it. An entry that
// needs a module stays dimmed while none is connected.
void SetMenuEntryDimmed(const char* entry, int dim);

// The entries that need a module: dimmed (1), or enabled (0), the ARB run entry only once the ARB
// set-up has a sequence step. Called when a session opens or ends, while no dialog is up.
void DimModuleMenuEntries(int dim);

// The configuration group: dimmed while a configuration dialog opened from the menu is up.
void DisableCfgMenu();
void EnableCfgMenu();

// The ARB entries: dimmed while an ARB panel is up. Enabling keeps the order segments, sequence,
// run: the sequence entry needs a segment, the run entry a sequence step.
void DisableArbMenuItems();
void EnableArbMenuItems();
