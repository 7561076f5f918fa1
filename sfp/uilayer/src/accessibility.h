// What a screen reader is told about panels and controls: a panel opened over another is a dialog,
// and a control that a label names carries the label's text as its name.
#pragma once

class QString;
class QWidget;

namespace sfpui {

// Announces the panel's window as a dialog (a plain widget shown as a window is announced as a
// filler otherwise). Call before the window is first shown.
void announceAsDialog(QWidget* root);

// Gives every control of the panel that a label names, and that has no name of its own in the
// form, the label's text as its accessible name (item views take no name from a label otherwise).
void nameControlsByLabels(QWidget* root);
// The label naming `control` now reads `label` (as shown, "&" marking the access key).
void renameByLabel(QWidget* control, const QString& label);

}  // namespace sfpui
