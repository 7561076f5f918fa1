#include "kqsim/mainframe_in_use.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "chassis_in_use.h"

namespace kqsim {

namespace {

struct MainframeSlot {
    std::mutex mutex;
    ChassisChoice chassis;
};

MainframeSlot& mainframeSlot() {
    static MainframeSlot slot;
    return slot;
}

}  // namespace

std::shared_ptr<Mainframe> mainframeFromEnvironment() {
    const char* path = std::getenv(kChassisFileVariable);
    if (path == nullptr || *path == '\0') return std::make_shared<Mainframe>(defaultChassis());
    std::string error;
    auto chassis = loadChassisFile(path, error);
    if (!chassis) {
        std::fprintf(stderr, "kq7120-sim: %s; the mainframe is empty\n", error.c_str());
        ChassisConfig empty;
        return std::make_shared<Mainframe>(empty);
    }
    return std::make_shared<Mainframe>(*chassis);
}

ChassisChoice currentChassis() {
    MainframeSlot& slot = mainframeSlot();
    std::lock_guard lock(slot.mutex);
    // A server that went away or was not there yet is looked for again, so a restarted server is
    // found by the next search; so is the server of a child process after fork(), which must have
    // connections of its own. A process that a server served keeps to that server: while it is away
    // there are no modules, rather than a chassis of the process's own with other state in it.
    const bool stale = !slot.chassis.mainframe || slot.chassis.serverMissing ||
                       (slot.chassis.connection && !slot.chassis.connection->usable());
    if (stale) {
        if (auto served = servedChassis(slot.chassis.keptServer)) {
            slot.chassis = std::move(*served);
        } else {
            slot.chassis = {mainframeFromEnvironment(), nullptr, false, {}};
        }
    }
    return slot.chassis;
}

std::shared_ptr<Mainframe> currentMainframe() { return currentChassis().mainframe; }

void installChassis(const ChassisConfig& config) { installMainframe(std::make_shared<Mainframe>(config)); }

void installMainframe(std::shared_ptr<Mainframe> mainframe) {
    MainframeSlot& slot = mainframeSlot();
    std::lock_guard lock(slot.mutex);
    slot.chassis = {std::move(mainframe), nullptr, false, {}};
}

}  // namespace kqsim
