/*
 * Loads dialogs with their close control set and dims the panel they open over. On dismissal it
 * discards them and returns focus to that panel. The forms without a parent use the main panel as
 * both parent and opener.
 */
#include "dialog_lifecycle.h"

#include "front_panel_state.h"
#include "user_interface.h"

int loadDialog(int parent, const char* form, const char* closeControl, const char* failure) {
    const int panel = LoadPanel(parent, form);
    if (panel < 0) {
        MessagePopup("ERROR", failure);
        return panel;
    }
    if (closeControl != nullptr) SetPanelAttribute(panel, UI_ATTR_CLOSE_CTRL, closeControl);
    return panel;
}

int loadDialog(const char* form, const char* closeControl, const char* failure) {
    return loadDialog(frontPanel().mainPanel, form, closeControl, failure);
}

void dimOpener(int opener, int dim) { SetPanelAttribute(opener, UI_ATTR_DIMMED, dim); }

void dimMainPanel(int dim) { dimOpener(frontPanel().mainPanel, dim); }

void dismissDialog(int panel, int opener) {
    DiscardPanel(panel);
    SetActivePanel(opener);
    dimOpener(opener, 0);
}

void dismissDialog(int panel) { dismissDialog(panel, frontPanel().mainPanel); }
