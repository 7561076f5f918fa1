// The front panel's ARB set-up reader: the input is the file's contents. A refused file leaves the
// set-up as it was and says why; an accepted one stays within the set-up record and comes back the
// same through the writer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "arb_setup_file.h"
#include "kq7120.h"

namespace {

// A value no reading produces, to see that a refusal leaves the record alone.
constexpr int kUntouched = -7;

bool withinRecord(const ArbDefinition& definition) {
    if (definition.segmentCount < 0 || definition.segmentCount > kArbMaxSegments) return false;
    if (definition.stepCount < 0 || definition.stepCount > kArbMaxSteps) return false;
    for (int s = 0; s < definition.segmentCount; ++s) {
        const ArbSegment& segment = definition.segments[static_cast<std::size_t>(s)];
        if (segment.segmentNumber < 0 || segment.segmentNumber > kq7120_MAX_SEGMENT) return false;
        if (segment.entryCount < 0 || segment.entryCount > kArbChannels) return false;
        for (int e = 0; e < segment.entryCount; ++e) {
            const int channel = segment.entries[static_cast<std::size_t>(e)].channel;
            if (channel < 1 || channel > kArbChannels) return false;
        }
    }
    for (int i = 0; i < definition.stepCount; ++i) {
        const ArbStep& step = definition.steps[static_cast<std::size_t>(i)];
        if (step.repeat < 0 || step.repeat > 32767) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ArbDefinition definition;
    definition.stepCount = kUntouched;
    std::string error;
    if (!parseArbSetup(text, &definition, &error)) {
        if (error.empty() || definition.stepCount != kUntouched) std::abort();
        return 0;
    }
    if (!withinRecord(definition)) std::abort();
    const std::string written = arbSetupText(definition);
    ArbDefinition again;
    if (!parseArbSetup(written, &again, &error) || arbSetupText(again) != written) std::abort();
    return 0;
}
