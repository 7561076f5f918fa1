// Text files of voltages, one per line, for importing and exporting a scan list or a memory array.
// '#' starts a comment; blank lines are skipped. Numbers are read and written the same way in every
// locale.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kq7120.h"

struct VoltageFileResult {
    std::vector<ViReal32> values;
    std::string error;  // empty on success; otherwise a message naming the line at fault
};

// Where a value cannot go: the limits it lies outside of (for the message "Line 7: "25" is outside
// ..."), or an empty text when the value at `index` (0-based) is within them.
using VoltageCheck = std::function<std::string(std::size_t index, ViReal32 value)>;

// Reads between `minimum` and `maximum` values, each within the limits `check` gives. `what` names
// the data in messages ("a scan list").
VoltageFileResult readVoltageFile(const std::filesystem::path& path, std::size_t minimum, std::size_t maximum,
                                  const std::string& what, const VoltageCheck& check);

// Writes `heading` as a comment line, then the values; false when the file cannot be written.
[[nodiscard]] bool writeVoltageFile(const std::filesystem::path& path, const std::string& heading,
                                    const ViReal32* values, std::size_t count);
