#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "ui_charts.h"

namespace {

// The library's path, relative to the folder above the program's bin folder.
constexpr const char* kChartLibrary = KQ_CHART_LIBRARY;

const ChartParts* loaded = nullptr;

std::filesystem::path chartLibraryPath() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return kChartLibrary;
    return program.parent_path().parent_path() / kChartLibrary;
}

const ChartParts* loadChartParts() {
    const std::filesystem::path path = chartLibraryPath();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "sfp_ui: the charts cannot be shown: %s\n", dlerror());
        return nullptr;
    }
    const auto entry = reinterpret_cast<ChartPartsEntry>(dlsym(library, kChartPartsEntry));
    if (entry == nullptr) {
        std::fprintf(stderr, "sfp_ui: the charts cannot be shown: %s has no %s\n", path.c_str(),
                     kChartPartsEntry);
        return nullptr;
    }
    return entry();
}

}  // namespace

const ChartParts* chartParts() {
    // Tried once: a library that cannot be loaded is not looked for again.
    static const ChartParts* const parts = loadChartParts();
    loaded = parts;
    return parts;
}

const ChartParts* loadedChartParts() { return loaded; }
