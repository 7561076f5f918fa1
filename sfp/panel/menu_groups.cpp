/*
 * Dims and enables entries of the main menu bar through SetMenuEntryDimmed. That function skips
 * entries the bar does not have and keeps an entry that needs a module dimmed while none is
 * connected, whatever the caller asks. The groups are the module entries, the configuration group
 * and the ARB entries; the ARB entries are enabled only as far as arbDefinition's segment and step
 * counts allow.
 */
#include "menu_groups.h"

#include <algorithm>
#include <cstring>

#include "arb_definition.h"
#include "front_panel_state.h"
#include "panel_layout.h"
#include "user_interface.h"

namespace {

bool needsModule(const char* entry) {
    return std::any_of(layout::kModuleMenuEntries.begin(), layout::kModuleMenuEntries.end(),
                       [entry](const char* name) { return std::strcmp(name, entry) == 0; });
}

}  // namespace

void SetMenuEntryDimmed(const char* entry, int dim) {
    const FrontPanelState& state = frontPanel();
    if (HasMenuItem(state.mainMenuBar, entry) != 1) return;
    // Example: asking to enable an entry listed in kModuleMenuEntries while instrConnected is 0
    // turns the dim value into 1.
    if (dim == 0 && state.instrConnected == 0 && needsModule(entry)) dim = 1;
    SetMenuBarAttribute(state.mainMenuBar, entry, UI_ATTR_DIMMED, dim);
}

void DimModuleMenuEntries(int dim) {
    for (const char* entry : layout::kModuleMenuEntries) {
        // The run entry also needs a sequence step to run.
        if (dim == 0 && std::strcmp(entry, layout::kArbRunEntry) == 0 && arbDefinition().stepCount == 0)
            continue;
        SetMenuEntryDimmed(entry, dim);
    }
}

void DisableCfgMenu() {
    for (const char* entry : layout::kConfigurationMenuGroup) SetMenuEntryDimmed(entry, 1);
}

void EnableCfgMenu() {
    for (const char* entry : layout::kConfigurationMenuGroup) SetMenuEntryDimmed(entry, 0);
}

void DisableArbMenuItems() {
    for (const char* entry : {layout::kArbSegmentsEntry, layout::kArbSequenceEntry, layout::kArbRunEntry,
                              layout::kSharedMenuEntry})
        SetMenuEntryDimmed(entry, 1);
}

void EnableArbMenuItems() {
    SetMenuEntryDimmed(layout::kArbSegmentsEntry, 0);
    // Without segments or steps, the sequence and run entries are left untouched, so they stay
    // dimmed after DisableArbMenuItems.
    if (arbDefinition().segmentCount != 0) SetMenuEntryDimmed(layout::kArbSequenceEntry, 0);
    if (arbDefinition().stepCount != 0) SetMenuEntryDimmed(layout::kArbRunEntry, 0);
    SetMenuEntryDimmed(layout::kSharedMenuEntry, 0);
}
