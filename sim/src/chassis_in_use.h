// The mainframe in use with where it comes from, for the accessors that must know whether a server
// serves it. Defined with currentMainframe() in mainframe_in_use.cpp.
#pragma once

#include "served_chassis.h"

namespace kqsim {

ChassisChoice currentChassis();

}  // namespace kqsim
