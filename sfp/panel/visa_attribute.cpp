/*
 * Looks up viGetAttribute and viSetAttribute in a VISA shared library opened at run time, so no
 * VISA is needed at link time. The library is opened once and each function is looked up once;
 * when either is missing, the wrappers return VI_ERROR_LIBRARY_NFOUND.
 */
#include "visa_attribute.h"

#include <dlfcn.h>

#include <cstdlib>

std::string visaLibraryName() {
    const char* named = std::getenv("KQ7120_VISA_LIBRARY");
    return named != nullptr && *named != '\0' ? std::string(named) : std::string("libvisa.so");
}

namespace {

using GetAttribute = ViStatus (*)(ViObject, ViAttr, void*);
using SetAttribute = ViStatus (*)(ViObject, ViAttr, ViAttrState);

void* visaLibrary() {
    // A function-local static: the open happens on first use only, and a failed open stays null
    // for the rest of the run with no second attempt.
    static void* const library = dlopen(visaLibraryName().c_str(), RTLD_NOW | RTLD_LOCAL);
    return library;
}

template <typename Function>
Function bound(const char* name) {
    void* library = visaLibrary();
    return library != nullptr ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}

}  // namespace

ViStatus getVisaAttribute(ViObject object, ViAttr attribute, void* value) {
    // Resolved on the first call only; later calls reuse the pointer, null included.
    static const GetAttribute function = bound<GetAttribute>("viGetAttribute");
    return function != nullptr ? function(object, attribute, value) : VI_ERROR_LIBRARY_NFOUND;
}

ViStatus setVisaAttribute(ViObject object, ViAttr attribute, ViAttrState value) {
    static const SetAttribute function = bound<SetAttribute>("viSetAttribute");
    return function != nullptr ? function(object, attribute, value) : VI_ERROR_LIBRARY_NFOUND;
}
