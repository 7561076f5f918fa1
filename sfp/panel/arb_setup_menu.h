// The ARB set-up file menu entries: save the program's set-up to a file, open one in its place.
#pragma once

void mnuSaveArbSetup(int menuBar, const char* menuItem, int panel);
void mnuOpenArbSetup(int menuBar, const char* menuItem, int panel);
