// The charts of the panels, from the library that holds them (chart_parts.h): lib/kq7120-panel beside
// the program's bin folder (the build tree has the same layout as an installation), loaded once, when
// the first chart is made.
#pragma once

#include "chart_parts.h"

// The library's parts, loaded at the first call; nullptr when it cannot be loaded (standard error
// hears why, once).
const ChartParts* chartParts();
// The parts once the library is loaded, else nullptr: no chart exists before then.
const ChartParts* loadedChartParts();
