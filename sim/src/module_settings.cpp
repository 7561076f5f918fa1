/*
 * Resets settings by building fresh defaults, moving the old scan tables and memory arrays into
 * them, then assigning the result over this object.
 */
#include "module_settings.h"

#include <utility>

namespace kqsim {

void ModuleSettings::reset() {
    ModuleSettings fresh;
    for (std::size_t i = 0; i < channels.size(); ++i)
        fresh.channels[i].scanTable = std::move(channels[i].scanTable);
    fresh.memoryArrays = std::move(memoryArrays);
    *this = std::move(fresh);
}

}  // namespace kqsim
