// The panels' look.
#pragma once

// Gives the application the panels' style (Fusion); once the application exists, before any panel is
// loaded.
void UsePanelStyle();
