/*
 * Handles the menu entries that save the shared ARB definition to a JSON file or replace it from
 * one. Both do nothing while the main panel is dimmed. Opening reads at most one byte past the
 * size limit and has parseArbSetup check the text into a local definition. It copies that into the
 * shared definition only on success, and otherwise shows the reason.
 */
#include "arb_setup_menu.h"

#include <fstream>
#include <string>

#include "arb_definition.h"
#include "arb_setup_file.h"
#include "front_panel_state.h"
#include "menu_groups.h"
#include "user_interface.h"

namespace {

constexpr const char* kSetupPattern = "*.json";
// No set-up comes near this; a bigger file is not one.
constexpr std::streamsize kSetupFileMax = 1 << 20;

// The main panel is dimmed while a dialog is up; the set-up is not changed under an open panel.
bool mainPanelFree() {
    int dimmed = 0;
    GetPanelAttribute(frontPanel().mainPanel, UI_ATTR_DIMMED, &dimmed);
    return dimmed == 0;
}

}  // namespace

void mnuSaveArbSetup(int, const char*, int) {
    if (!mainPanelFree()) return;
    std::string path;
    if (FileSavePopup("", "arb-setup.json", kSetupPattern, "Save ARB Set-up", &path) == 0) return;
    // Truncation replaces an existing file. Closing before the state test lets a failed final
    // write count as failure.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << arbSetupText(arbDefinition());
    file.close();
    if (!file) MessagePopup("ERROR", ("Cannot write the ARB set-up " + path).c_str());
}

void mnuOpenArbSetup(int, const char*, int) {
    if (!mainPanelFree()) return;
    std::string path;
    if (FileSelectPopup("", kSetupPattern, "", "Open ARB Set-up", "Open", 1, &path) == 0) return;
    std::ifstream file(path, std::ios::binary);
    // Reading one byte past the limit tells an exactly full file from a larger one: more than
    // kSetupFileMax bytes read means too big.
    std::string text(static_cast<std::size_t>(kSetupFileMax) + 1, '\0');
    file.read(text.data(), kSetupFileMax + 1);
    text.resize(static_cast<std::size_t>(file.gcount()));
    std::string reason;
    // A file that did not open reads zero bytes, so its reason is set here, before any size test.
    if (!file.is_open())
        reason = "it cannot be read";
    else if (static_cast<std::streamsize>(text.size()) > kSetupFileMax)
        reason = "it is too big";
    ArbDefinition opened;
    if (reason.empty() && parseArbSetup(text, &opened, &reason)) {
        arbDefinition() = opened;
        DisableArbMenuItems();
        EnableArbMenuItems();
        return;
    }
    MessagePopup("ERROR", ("Cannot open the ARB set-up " + path + ": " + reason + ".").c_str());
}
