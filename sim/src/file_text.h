// Reading a whole small file (a chassis description, a module's non-volatile memory) with plain
// system calls: the library keeps clear of the C++ streams, whose first use sets up every facet of
// the locale in each program that loads it.
#pragma once

#include <optional>
#include <string>

#include "internal_symbol.h"

namespace kqsim {

// The file's bytes; nothing when it cannot be opened or read.
KQSIM_INTERNAL std::optional<std::string> readFileText(const std::string& path);

}  // namespace kqsim
