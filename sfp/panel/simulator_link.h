// Whether the front panel runs on the simulated VISA library, and the simulator's accessors when it
// does. Asked of the VISA library the driver has loaded, never linked: on any other VISA there is
// nothing to find.
#pragma once

#include <optional>
#include <string>

#include "kqsim/output_monitor.h"

struct SimulatorLink {
    KqsimReadChannelTraceFunction readChannelTrace = nullptr;
    KqsimChassisTimeFunction chassisTime = nullptr;
    KqsimServedChassisFunction servedChassis = nullptr;
    KqsimReadChannelLevelsFunction readChannelLevels = nullptr;  // null on a simulator without it
    // Null on a simulator without it: the traces are then read channel by channel.
    KqsimReadModuleTracesFunction readModuleTraces = nullptr;
};

// The accessors of the loaded simulated VISA library, or nothing when the VISA in use is another
// (or none is loaded yet).
std::optional<SimulatorLink> simulatorLink();

// What the main panel says about the chassis: "Simulated chassis", with the host of the module on the
// network that is open (`host`), else with the server's socket when one serves it; "" on any other VISA.
std::string simulatedChassisNote(const std::string& host = {});

// The socket of the chassis server serving the simulated chassis, or "" when none does (on any other
// VISA too).
std::string servingSocket(const SimulatorLink& link);
