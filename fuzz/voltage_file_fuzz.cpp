// The front panel's voltage list reader (scan lists and memory arrays): the input is the file. What
// it accepts is a list of numbers within the asked count and the range, and writing that list and
// reading it back gives the same values.
#include <sys/mman.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "voltage_file.h"

namespace {

struct Limits {
    std::size_t minimum;
    std::size_t maximum;
    const char* what;
};

// As the memory and scan list panel asks: one value per channel of either model, or a scan list.
constexpr Limits kLimits[] = {{16, 16, "a memory array"}, {8, 8, "a memory array"}, {1, 512, "a scan list"}};

// The 20 V range, as the panel checks an import: a value outside it is refused with a message.
constexpr ViReal32 kLowest = -20.0F;
constexpr ViReal32 kHighest = 19.99969F;

std::string outsideRange(std::size_t, ViReal32 value) {
    return value >= kLowest && value <= kHighest ? std::string() : std::string("the 20 V range");
}

// The reader takes a path: the files live in memory only, so no run, not even one that crashes,
// leaves a file behind.
std::string memoryFilePath(const char* name) {
    const int descriptor = memfd_create(name, 0);
    if (descriptor < 0) std::abort();
    return "/proc/self/fd/" + std::to_string(descriptor);
}

const std::string& inputPath() {
    static const std::string path = memoryFilePath("kq7120-fuzz-voltages");
    return path;
}

const std::string& rewrittenPath() {
    static const std::string path = memoryFilePath("kq7120-fuzz-voltages-rewritten");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(inputPath().c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);

    for (const Limits& limits : kLimits) {
        const VoltageFileResult read =
            readVoltageFile(inputPath(), limits.minimum, limits.maximum, limits.what, outsideRange);
        if (!read.error.empty()) continue;
        if (read.values.size() < limits.minimum || read.values.size() > limits.maximum) std::abort();
        for (const ViReal32 value : read.values)
            if (!std::isfinite(value) || !outsideRange(0, value).empty()) std::abort();
        if (!writeVoltageFile(rewrittenPath(), "fuzz", read.values.data(), read.values.size())) std::abort();
        const VoltageFileResult again =
            readVoltageFile(rewrittenPath(), limits.minimum, limits.maximum, limits.what, outsideRange);
        if (!again.error.empty() || again.values != read.values) std::abort();
    }
    return 0;
}
