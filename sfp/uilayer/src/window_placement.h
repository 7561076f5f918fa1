// Where windows of the layer appear: over the panel they belong to.
#pragma once

class QWidget;

namespace sfpui {

// Keeps `window` above `over` (its transient parent) and centres it, at its present size, on `over`,
// within the screen.
void placeOver(QWidget* window, QWidget* over);

// The panel a pop-up belongs over: the active panel window, else the last loaded one on screen; null
// when no panel is shown.
QWidget* panelForPopups();

}  // namespace sfpui
