// On the simulated chassis the main panel follows the connected module's levels and ranges as they
// change, whoever changes them (a dialog, the console, another program on a shared chassis), through
// the simulator's monitor: nothing goes over the module's bus. It also notices a chassis server that
// has gone. On any other VISA nothing is followed; the read-backs keep the panel true there.
#pragma once

// Follows the module connected now, from start-up and after each Connect, about five times a second;
// nothing while no module is connected.
void FollowConnectedModule();
// One look at the module, as the timer takes.
void FollowModuleNow();
