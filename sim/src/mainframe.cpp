/*
 * Builds the chassis: each configured module gets an instrument made from its config and a new
 * ModuleLock. openLink gives each caller a new LocalLink over a module's shared instrument and
 * lock, and find looks a module up by interface number and logical address.
 */
#include "kqsim/mainframe.h"

#include "kqsim/module_factory.h"
#include "local_link.h"

namespace kqsim {

Mainframe::Mainframe(ChassisConfig config) : config_(std::move(config)) {
    // The state directory is resolved once and handed to every instrument made below.
    const std::string stateDirectory =
        config_.stateDirectory.empty() ? defaultStateDirectory() : config_.stateDirectory;
    for (const ModuleConfig& module : config_.modules) {
        const ModuleIdentity identity = identityOf(module);
        MountedModule mounted;
        mounted.config = module;
        // The resolved identity is written back into the stored config, so the config and the
        // mounted fields agree.
        mounted.config.manufacturerId = identity.manufacturerId;
        mounted.config.modelCode = identity.modelCode;
        mounted.config.idnModel = identity.idnModel;
        mounted.manufacturerId = identity.manufacturerId;
        mounted.modelCode = identity.modelCode;
        mounted.instrument = makeInstrument(module, config_.interface, stateDirectory);
        mounted.lock = std::make_shared<ModuleLock>();
        modules_.push_back(std::move(mounted));
    }
}

Mainframe::Mainframe(Interface interface, std::vector<MountedModule> modules) : modules_(std::move(modules)) {
    config_.interface = interface;
    for (MountedModule& module : modules_) {
        // Modules handed in may lack a lock, so one is made for each module that has an
        // instrument. config_ is rebuilt from the modules so that it matches modules_, as in the
        // other constructor.
        if (module.instrument && !module.lock) module.lock = std::make_shared<ModuleLock>();
        config_.modules.push_back(module.config);
    }
}

std::shared_ptr<ModuleLink> Mainframe::openLink(const MountedModule& module) const {
    return std::make_shared<LocalLink>(module.instrument, module.lock);
}

// Returns the first match. The pointer points into modules_ and is only valid while that vector is
// left unchanged.
const MountedModule* Mainframe::find(std::uint16_t interfaceNumber, std::uint16_t logicalAddress) const {
    for (const MountedModule& module : modules_) {
        if (module.config.interfaceNumber == interfaceNumber &&
            module.config.logicalAddress == logicalAddress) {
            return &module;
        }
    }
    return nullptr;
}

}  // namespace kqsim
