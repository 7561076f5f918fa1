/*
 * Maps a create_link device name to the index of a module in the mainframe's list. The name is
 * lowercased first. "inst0" picks the first module that is not Foreign. Otherwise the name must be
 * "vxi", a decimal interface number, a comma and a decimal logical address, and it picks the first
 * module with both values.
 */
#include "vxi11_device_name.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

namespace kqsim {
namespace {

// Only ASCII A to Z are changed, whatever the locale; other bytes pass through as they are.
std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

// A whole decimal number of at most 0xFFFF, digits only.
std::optional<std::uint16_t> decimal(std::string_view text) {
    // The digit check rejects signs, spaces and the empty text, so "007" gives 7 but " 7" gives
    // nothing.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint16_t value = 0;
    // from_chars fails with result_out_of_range above 65535, so "65536" gives nothing rather than
    // wrapping.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::size_t> moduleOfDeviceName(const Mainframe& mainframe, std::string_view name) {
    const std::string lower = lowerCase(name);
    const auto& modules = mainframe.modules();
    if (lower == "inst0") {
        const auto first = std::find_if(modules.begin(), modules.end(), [](const MountedModule& module) {
            return module.config.kind != ModuleKind::Foreign;
        });
        if (first == modules.end()) return std::nullopt;
        return static_cast<std::size_t>(first - modules.begin());
    }
    constexpr std::string_view kPrefix = "vxi";
    const std::size_t comma = lower.find(',');
    // Since the name starts with "vxi", any comma lies at index 3 or later, so the length comma -
    // 3 below cannot underflow; "vxi,5" leaves an empty interface part, which decimal rejects.
    if (!lower.starts_with(kPrefix) || comma == std::string::npos) return std::nullopt;
    const auto interfaceNumber =
        decimal(std::string_view(lower).substr(kPrefix.size(), comma - kPrefix.size()));
    // Everything after the first comma must be digits, so "vxi0,8" gives interface 0 and address
    // 8, while "vxi0,8,1" gives nothing.
    const auto logicalAddress = decimal(std::string_view(lower).substr(comma + 1));
    if (!interfaceNumber || !logicalAddress) return std::nullopt;
    const auto found = std::find_if(modules.begin(), modules.end(), [&](const MountedModule& module) {
        return module.config.interfaceNumber == *interfaceNumber &&
               module.config.logicalAddress == *logicalAddress;
    });
    if (found == modules.end()) return std::nullopt;
    return static_cast<std::size_t>(found - modules.begin());
}

}  // namespace kqsim
