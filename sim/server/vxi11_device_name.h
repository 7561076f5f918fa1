// The device names of create_link: which module of the mainframe a VXI-11 client names.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "kqsim/mainframe.h"

namespace kqsim {

// "inst0" is the first KQ7120/KQ7110 of the chassis (what LAN tools open by default); "vxi<N>,<LA>"
// is the module at logical address LA on interface number N, both decimal. Case is ignored. The
// module's index in mainframe.modules(), or nothing for any other name or a module not there.
std::optional<std::size_t> moduleOfDeviceName(const Mainframe& mainframe, std::string_view name);

}  // namespace kqsim
