/*
 * Finds the simulated VISA library by walking the shared objects already loaded in the process,
 * re-opening each one without loading it and taking the simulator's accessors from the first that
 * exports the VISA entry point and all three required accessors. The two optional accessors may
 * stay null in the link returned. servingSocket asks the link for the server's socket, and
 * simulatedChassisNote builds the main panel's note from a fresh lookup, preferring a given host
 * over that socket.
 */
#include "simulator_link.h"

#include <dlfcn.h>
#include <link.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Paths of the shared objects loaded in the process.
std::vector<std::string> loadedObjects() {
    std::vector<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            // Entries with no name are skipped, since dlopen needs a path to find the object
            // again.
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
            // Returning 0 keeps the walk going over every loaded object.
            return 0;
        },
        &paths);
    return paths;
}

template <typename Function>
Function symbol(void* library, const char* name) {
    return reinterpret_cast<Function>(dlsym(library, name));
}

}  // namespace

std::optional<SimulatorLink> simulatorLink() {
    for (const std::string& path : loadedObjects()) {
        // Only an object already loaded is asked; the reference taken here is given back at once
        // and the object stays loaded by whoever loaded it.
        void* library = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (library == nullptr) continue;
        SimulatorLink link;
        // Only a library exporting the VISA resource-manager entry point is searched for simulator
        // accessors; any other object leaves the link all null.
        const bool isVisa = dlsym(library, "viOpenDefaultRM") != nullptr;
        if (isVisa) {
            link.readChannelTrace =
                symbol<KqsimReadChannelTraceFunction>(library, KQSIM_READ_CHANNEL_TRACE_SYMBOL);
            link.chassisTime = symbol<KqsimChassisTimeFunction>(library, KQSIM_CHASSIS_TIME_SYMBOL);
            link.servedChassis = symbol<KqsimServedChassisFunction>(library, KQSIM_SERVED_CHASSIS_SYMBOL);
            link.readChannelLevels =
                symbol<KqsimReadChannelLevelsFunction>(library, KQSIM_READ_CHANNEL_LEVELS_SYMBOL);
            link.readModuleTraces =
                symbol<KqsimReadModuleTracesFunction>(library, KQSIM_READ_MODULE_TRACES_SYMBOL);
        }
        dlclose(library);
        // A VISA library lacking any of these three is passed over and the search goes on with the
        // next object.
        if (link.readChannelTrace != nullptr && link.chassisTime != nullptr && link.servedChassis != nullptr)
            return link;
    }
    return std::nullopt;
}

std::string servingSocket(const SimulatorLink& link) {
    std::array<char, 512> socketPath{};
    // Any result but 1 means no server serves the chassis; the zeroed buffer keeps the copied text
    // terminated.
    if (link.servedChassis(socketPath.data(), static_cast<int>(socketPath.size())) != 1) return {};
    return socketPath.data();
}

std::string simulatedChassisNote(const std::string& host) {
    const auto link = simulatorLink();
    if (!link) return {};
    // A given host wins over the socket: host "lab" gives "Simulated chassis (host lab)" without
    // asking the server.
    if (!host.empty()) return "Simulated chassis (host " + host + ")";
    const std::string socket = servingSocket(*link);
    return socket.empty() ? "Simulated chassis" : "Simulated chassis (server " + socket + ")";
}
