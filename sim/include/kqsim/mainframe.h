// A simulated mainframe: its modules, looked up by interface and address. Which one the VISA library
// serves is kqsim/mainframe_in_use.h.
#pragma once

#include <memory>
#include <vector>

#include "kqsim/chassis_config.h"
#include "kqsim/instrument.h"
#include "kqsim/module_link.h"
#include "kqsim/module_lock.h"

namespace kqsim {

struct MountedModule {
    ModuleConfig config;  // with manufacturerId/modelCode/idnModel filled in
    std::uint16_t manufacturerId = 0;
    std::uint16_t modelCode = 0;
    // The module and its lock; a module of the chassis server has neither here (the server has them).
    std::shared_ptr<Instrument> instrument;  // shared: an open session keeps its module alive
    std::shared_ptr<ModuleLock> lock;        // shared by every way into the chassis that reaches it
};

class Mainframe {
public:
    // Builds every module the configuration names (KQ7120/KQ7110 modules or a module of another maker).
    explicit Mainframe(ChassisConfig config);
    // Mounts ready-made instruments, for tools and tests that bring their own; a module without a
    // lock gets one.
    Mainframe(Interface interface, std::vector<MountedModule> modules);
    virtual ~Mainframe() = default;

    Interface interface() const { return config_.interface; }
    const ChassisConfig& config() const { return config_; }
    // Modules in the order the resource search lists them (the configuration's order).
    const std::vector<MountedModule>& modules() const { return modules_; }
    const MountedModule* find(std::uint16_t interfaceNumber, std::uint16_t logicalAddress) const;

    // A new session's link to `module`, one of this mainframe's. Throws ChassisConnectionLost or
    // ChassisServerBusy (kqsim/chassis_link.h) when a served module cannot be reached.
    virtual std::shared_ptr<ModuleLink> openLink(const MountedModule& module) const;

private:
    ChassisConfig config_;
    std::vector<MountedModule> modules_;
};

}  // namespace kqsim
