// The VISA operations the front panel calls itself: the slot attribute and the I/O timeout. VISA is
// found at run time, as the driver finds it, so the program runs on whichever VISA the system
// provides.
#pragma once

#include <string>

#include "visa.h"

// The VISA library the driver loads, so that the panel's calls reach the same sessions: the path in
// KQ7120_VISA_LIBRARY when it is set, else "libvisa.so" through the loader's search.
std::string visaLibraryName();

// viGetAttribute and viSetAttribute; VI_ERROR_LIBRARY_NFOUND when no VISA library can be loaded.
[[nodiscard]] ViStatus getVisaAttribute(ViObject object, ViAttr attribute, void* value);
[[nodiscard]] ViStatus setVisaAttribute(ViObject object, ViAttr attribute, ViAttrState value);
