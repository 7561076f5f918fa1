// Opening and closing the dialogs of the front panel: every dialog opens and closes through these.
#pragma once

// Loads `form` as a child of `parent`, with `closeControl` committed by the window's close box and Esc
// (none when null). When the form cannot be loaded it shows `failure` in a pop-up titled "ERROR" and
// returns a negative handle; nothing is dimmed then.
[[nodiscard]] int loadDialog(int parent, const char* form, const char* closeControl, const char* failure);
// As above, a child of the main panel.
[[nodiscard]] int loadDialog(const char* form, const char* closeControl, const char* failure);

// Dims or undims `opener`, the panel a dialog was opened over, while the dialog is up.
void dimOpener(int opener, int dim);
void dimMainPanel(int dim);

// Discards the dialog and gives `opener` back: active and undimmed.
void dismissDialog(int panel, int opener);
// As above, back to the main panel.
void dismissDialog(int panel);
