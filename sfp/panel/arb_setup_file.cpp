/*
 * Converts an ARB definition to and from versioned JSON text. arbSetupText writes each counted
 * field under fixed keys. parseArbSetup parses the text without exceptions, then readSetup checks
 * it field by field. Small helpers throw SetupError at the first bad value, and this becomes a
 * false result with a reason. The definition is built in a local value and assigned to the caller
 * only after every check passes.
 */
#include "arb_setup_file.h"

#include <nlohmann/json.hpp>

#include "kq7120.h"
#include "waveform_files.h"

namespace {

using nlohmann::json;

// Written into every file; readSetup rejects text with another format value or a different
// version.
constexpr const char* kFormat = "kq7120-arb-setup";
constexpr int kVersion = 1;

// Reading fails with the first reason found.
struct SetupError {
    std::string reason;
};

// Also fails for a value that is not an object, so a list entry that is not an object gets the
// same "missing" message.
const json& member(const json& object, const char* key) {
    if (!object.is_object() || !object.contains(key))
        throw SetupError{std::string("\"") + key + "\" is missing"};
    return object.at(key);
}

// Read as long long before the range check, so values beyond int are rejected rather than cut
// short; 70000 for "repeat" fails with the range 0 to 32767.
int integer(const json& object, const char* key, int low, int high) {
    const json& value = member(object, key);
    if (!value.is_number_integer() || value.get<long long>() < low || value.get<long long>() > high)
        throw SetupError{std::string("\"") + key + "\" must be a whole number from " + std::to_string(low) +
                         " to " + std::to_string(high)};
    return static_cast<int>(value.get<long long>());
}

// The size is checked before any loop writes into the fixed arrays, so an overlong list fails
// before the first write.
const json& array(const json& object, const char* key, std::size_t maxSize) {
    const json& value = member(object, key);
    if (!value.is_array() || value.size() > maxSize)
        throw SetupError{std::string("\"") + key + "\" must be a list of at most " + std::to_string(maxSize) +
                         " entries"};
    return value;
}

ArbDefinition readSetup(const json& root) {
    if (!root.is_object() || !root.contains("format") || root.at("format") != kFormat)
        throw SetupError{"it is not an ARB set-up"};
    if (integer(root, "version", 0, 1000000) != kVersion)
        throw SetupError{"its version is not " + std::to_string(kVersion)};

    ArbDefinition definition;
    // Channels are 1-based in the file and 0-based in channelEnabled; a channel listed twice just
    // sets the same flag again.
    for (const json& channel : array(root, "channels", kArbChannels)) {
        if (!channel.is_number_integer() || channel.get<long long>() < 1 ||
            channel.get<long long>() > kArbChannels)
            throw SetupError{"\"channels\" must hold channel numbers from 1 to 16"};
        definition.channelEnabled[channel.get<std::size_t>() - 1] = 1;
    }
    for (const json& entry : array(root, "segments", kArbMaxSegments)) {
        // The slot at segmentCount is filled first and counted only after its checks pass, so a
        // thrown error never counts a half-read segment.
        ArbSegment& segment = definition.segments[static_cast<std::size_t>(definition.segmentCount)];
        segment.segmentNumber = integer(entry, "segment", 0, kq7120_MAX_SEGMENT);
        // Only segments already counted are compared, so the list 3, 5, 3 fails at the third
        // entry.
        for (int i = 0; i < definition.segmentCount; ++i)
            if (definition.segments[static_cast<std::size_t>(i)].segmentNumber == segment.segmentNumber)
                throw SetupError{"segment " + std::to_string(segment.segmentNumber) + " is there twice"};
        for (const json& file : array(entry, "files", kArbChannels)) {
            ArbSegmentEntry& added = segment.entries[static_cast<std::size_t>(segment.entryCount)];
            added.channel = integer(file, "channel", 1, kArbChannels);
            const json& path = member(file, "path");
            if (!path.is_string() || path.get<std::string>().size() > kWaveformPathMax)
                throw SetupError{"a \"path\" must be a text of at most 259 characters"};
            added.path = path.get<std::string>();
            // The same rule holds for channels within one segment: a second file for a channel
            // fails.
            for (int i = 0; i < segment.entryCount; ++i)
                if (segment.entries[static_cast<std::size_t>(i)].channel == added.channel)
                    throw SetupError{"segment " + std::to_string(segment.segmentNumber) + " has channel " +
                                     std::to_string(added.channel) + " twice"};
            ++segment.entryCount;
        }
        ++definition.segmentCount;
    }
    // Steps are read after segments because each step must play a segment that is already defined.
    for (const json& entry : array(root, "steps", kArbMaxSteps)) {
        ArbStep& step = definition.steps[static_cast<std::size_t>(definition.stepCount)];
        step.segmentNumber = integer(entry, "segment", 0, kq7120_MAX_SEGMENT);
        bool defined = false;
        for (int i = 0; i < definition.segmentCount; ++i)
            defined = defined ||
                      definition.segments[static_cast<std::size_t>(i)].segmentNumber == step.segmentNumber;
        if (!defined)
            throw SetupError{"a step plays segment " + std::to_string(step.segmentNumber) +
                             ", which is not defined"};
        step.start = integer(entry, "start", 0, 1);
        step.advance = integer(entry, "advance", 0, 1);
        step.marker = integer(entry, "marker", 0, 1);
        step.repeat = integer(entry, "repeat", 0, 32767);
        ++definition.stepCount;
    }
    definition.dataFormat = integer(root, "dataFormat", 0, 1);
    definition.markerState = integer(root, "markerState", 0, 1);
    definition.markerSlope = integer(root, "markerSlope", 0, 1);
    return definition;
}

}  // namespace

// Enabled flags are written as 1-based channel numbers, so flags at indices 0 and 3 give [1, 4].
// Only counted segments, entries and steps are written, in the key layout that readSetup reads.
std::string arbSetupText(const ArbDefinition& definition) {
    json root = {{"format", kFormat}, {"version", kVersion}};
    json channels = json::array();
    for (int i = 0; i < kArbChannels; ++i)
        if (definition.channelEnabled[static_cast<std::size_t>(i)] != 0) channels.push_back(i + 1);
    root["channels"] = channels;
    json segments = json::array();
    for (int s = 0; s < definition.segmentCount; ++s) {
        const ArbSegment& segment = definition.segments[static_cast<std::size_t>(s)];
        json files = json::array();
        for (int e = 0; e < segment.entryCount; ++e) {
            const ArbSegmentEntry& entry = segment.entries[static_cast<std::size_t>(e)];
            files.push_back({{"channel", entry.channel}, {"path", entry.path}});
        }
        segments.push_back({{"segment", segment.segmentNumber}, {"files", files}});
    }
    root["segments"] = segments;
    json steps = json::array();
    for (int i = 0; i < definition.stepCount; ++i) {
        const ArbStep& step = definition.steps[static_cast<std::size_t>(i)];
        steps.push_back({{"segment", step.segmentNumber},
                         {"start", step.start},
                         {"advance", step.advance},
                         {"marker", step.marker},
                         {"repeat", step.repeat}});
    }
    root["steps"] = steps;
    root["dataFormat"] = definition.dataFormat;
    root["markerState"] = definition.markerState;
    root["markerSlope"] = definition.markerSlope;
    return root.dump(2) + "\n";
}

// With allow_exceptions false, malformed JSON gives a discarded value instead of an exception, so
// only SetupError needs catching.
[[nodiscard]] bool parseArbSetup(const std::string& text, ArbDefinition* definition, std::string* error) {
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded()) {
        *error = "it is not a JSON file";
        return false;
    }
    try {
        *definition = readSetup(root);
        return true;
    } catch (const SetupError& fault) {
        *error = fault.reason;
        return false;
    }
}
