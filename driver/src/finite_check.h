// Reals the module judges itself still have to be numbers: NaN and the infinities have no command
// text a module reads as a value, so they are refused like any value out of range.
#pragma once

#include <limits>

#include "kq7120.h"

namespace kq7120 {

// `code` for a NaN or an infinity, else VI_SUCCESS.
inline ViStatus checkFinite(ViReal64 value, ViStatus code) {
    return kq7120_invalidRealRange(value, std::numeric_limits<ViReal64>::lowest(),
                                   std::numeric_limits<ViReal64>::max(), code);
}

}  // namespace kq7120
