// Callbacks of the main panel's channel controls and commands, and of its File and Instrument menus.
#pragma once

int VoltLevel(int panel, const char* control, int event, int eventData1, int* eventData2);
int Reset(int panel, const char* control, int event, int eventData1, int* eventData2);
int Close(int panel, const char* control, int event, int eventData1, int* eventData2);
int Exit(int panel, const char* control, int event, int eventData1, int* eventData2);
void mnuExit(int menuBar, const char* menuItem, int panel);
// Instrument menu: reads the module's levels and ranges back into the channel fields.
void mnuRefresh(int menuBar, const char* menuItem, int panel);
