/*
 * Reads a chassis description from a JSON file into a ChassisConfig, or builds a built-in default.
 * loadChassisFile reads and parses the text, then parseChassis checks the root keys and passes
 * each entry of the modules array to parseModule. One Validator goes along that path and keeps the
 * first error message, which the caller receives prefixed with the file path. Parsing stops at the
 * first problem. A module whose logical address or slot repeats one already used on the same
 * interface number is refused.
 */
#include "kqsim/chassis_config.h"

#include <charconv>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "file_text.h"

namespace kqsim {
namespace {

using Json = nlohmann::json;

// Pairs the text accepted in "model" with its ModuleKind.
struct ModelName {
    const char* text;
    ModuleKind kind;
};
constexpr ModelName kModelNames[] = {
    {"KQ7120", ModuleKind::KQ7120},
    {"KQ7110", ModuleKind::KQ7110},
    {"foreign", ModuleKind::Foreign},
};

// Pairs the text accepted in "interface" with its Interface value.
struct InterfaceName {
    const char* text;
    Interface interface;
};
constexpr InterfaceName kInterfaceNames[] = {
    {"VXI", Interface::Vxi},
    {"GPIB-VXI", Interface::GpibVxi},
};

// Inclusive bounds for an integer field.
struct IntegerLimits {
    long long lowest;
    long long highest;
};
constexpr IntegerLimits kLogicalAddressLimits{0, 255};
constexpr IntegerLimits kSlotLimits{0, 12};
constexpr IntegerLimits kInterfaceNumberLimits{0, 255};
// Identity codes are limited to 12 bits, 0 to 0x0FFF.
constexpr IntegerLimits kIdentityCodeLimits{0, 0x0FFF};

// The only keys accepted in the root object; onlyKnownKeys rejects any other.
const char* const kRootKeys[] = {"interface", "stateDirectory", "modules"};
const char* const kModuleKeys[] = {"model",          "logicalAddress", "slot",    "interfaceNumber",
                                   "manufacturerId", "modelCode",      "idnModel"};

// Carries the first problem found; every check returns false once it is set.
class Validator {
public:
    // Keeping only the first message makes the reported error the earliest problem; returning
    // false lets callers write return check.fail(...).
    bool fail(const std::string& where, const std::string& what) {
        if (error_.empty()) error_ = where + ": " + what;
        return false;
    }
    const std::string& error() const { return error_; }

    template <std::size_t N>
    bool onlyKnownKeys(const Json& object, const char* const (&keys)[N], const std::string& where) {
        // Each key is compared with every allowed name, and the first unknown key fails.
        for (const auto& [key, value] : object.items()) {
            bool known = false;
            for (const char* k : keys) known = known || key == k;
            if (!known) return fail(where, "unknown key \"" + key + "\"");
        }
        return true;
    }

    // hexTextAllowed lets identity codes be written as "0x..." text, since JSON has no hexadecimal
    // numbers.
    std::optional<long long> integer(const Json& value, IntegerLimits limits, const std::string& where,
                                     bool hexTextAllowed) {
        long long number = 0;
        if (value.is_number_integer()) {
            number = value.get<long long>();
        } else if (hexTextAllowed && value.is_string()) {
            const auto text = value.get<std::string>();
            // The text needs "0x" or "0X" plus at least one more character, so "0x" alone fails
            // here.
            if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
                fail(where, "expected a number or a hexadecimal text such as \"0xA5D\"");
                return std::nullopt;
            }
            const char* first = text.data() + 2;
            const char* last = text.data() + text.size();
            // from_chars must consume the whole rest of the text: "0x12Z" stops before Z and
            // fails, and a value too large for long long sets ec.
            const auto [end, ec] = std::from_chars(first, last, number, 16);
            if (ec != std::errc() || end != last) {
                fail(where, "\"" + text + "\" is not a hexadecimal number");
                return std::nullopt;
            }
        } else {
            fail(where, "expected an integer");
            return std::nullopt;
        }
        // Hexadecimal text is range-checked like a plain number: a slot of 13 gives "13 is outside
        // 0-12".
        if (number < limits.lowest || number > limits.highest) {
            fail(where, std::to_string(number) + " is outside " + std::to_string(limits.lowest) + "-" +
                            std::to_string(limits.highest));
            return std::nullopt;
        }
        return number;
    }

private:
    std::string error_;
};

bool validIdnModel(const std::string& text) {
    // Lengths from 1 to 32 are accepted; comma, semicolon, control characters below 0x20 and DEL
    // are refused.
    if (text.empty() || text.size() > 32) return false;
    for (char c : text) {
        if (c == ',' || c == ';' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    }
    return true;
}

std::optional<ModuleConfig> parseModule(const Json& entry, const std::string& where, Validator& check) {
    if (!entry.is_object()) {
        check.fail(where, "expected an object");
        return std::nullopt;
    }
    if (!check.onlyKnownKeys(entry, kModuleKeys, where)) return std::nullopt;
    ModuleConfig module;

    // "model" is required and must be a string.
    if (!entry.contains("model") || !entry["model"].is_string()) {
        check.fail(where, "\"model\" missing (KQ7120, KQ7110 or foreign)");
        return std::nullopt;
    }
    const auto model = entry["model"].get<std::string>();
    bool knownModel = false;
    // The names differ from one another, so at most one matches even though the loop does not stop
    // early.
    for (const auto& name : kModelNames) {
        if (model == name.text) {
            module.kind = name.kind;
            knownModel = true;
        }
    }
    if (!knownModel) {
        check.fail(where + ".model", "\"" + model + "\" is not KQ7120, KQ7110 or foreign");
        return std::nullopt;
    }

    // Both required keys must be present before either value is checked.
    for (const char* required : {"logicalAddress", "slot"}) {
        if (!entry.contains(required)) {
            check.fail(where, std::string("\"") + required + "\" missing");
            return std::nullopt;
        }
    }
    // Both values are checked before either failure returns, so an address error is reported ahead
    // of a slot error.
    const auto address =
        check.integer(entry["logicalAddress"], kLogicalAddressLimits, where + ".logicalAddress", false);
    const auto slot = check.integer(entry["slot"], kSlotLimits, where + ".slot", false);
    if (!address || !slot) return std::nullopt;
    module.logicalAddress = static_cast<std::uint16_t>(*address);
    module.slot = static_cast<std::uint16_t>(*slot);

    // Optional fields that are absent keep the defaults of ModuleConfig.
    if (entry.contains("interfaceNumber")) {
        const auto number = check.integer(entry["interfaceNumber"], kInterfaceNumberLimits,
                                          where + ".interfaceNumber", false);
        if (!number) return std::nullopt;
        module.interfaceNumber = static_cast<std::uint16_t>(*number);
    }
    if (entry.contains("manufacturerId")) {
        const auto id =
            check.integer(entry["manufacturerId"], kIdentityCodeLimits, where + ".manufacturerId", true);
        if (!id) return std::nullopt;
        module.manufacturerId = static_cast<std::uint16_t>(*id);
    }
    if (entry.contains("modelCode")) {
        const auto code = check.integer(entry["modelCode"], kIdentityCodeLimits, where + ".modelCode", true);
        if (!code) return std::nullopt;
        module.modelCode = static_cast<std::uint16_t>(*code);
    }
    if (entry.contains("idnModel")) {
        const auto& value = entry["idnModel"];
        if (!value.is_string() || !validIdnModel(value.get<std::string>())) {
            check.fail(where + ".idnModel", "expected 1-32 printable characters without ',' or ';'");
            return std::nullopt;
        }
        module.idnModel = value.get<std::string>();
    }
    return module;
}

std::optional<ChassisConfig> parseChassis(const Json& root, Validator& check) {
    if (!root.is_object()) {
        check.fail("chassis", "expected a JSON object");
        return std::nullopt;
    }
    if (!check.onlyKnownKeys(root, kRootKeys, "chassis")) return std::nullopt;
    ChassisConfig chassis;

    // "interface" is optional; when absent, the ChassisConfig default stays.
    if (root.contains("interface")) {
        const auto& value = root["interface"];
        bool known = false;
        for (const auto& name : kInterfaceNames) {
            // A value that is not a string matches no name and fails with the same message.
            if (value.is_string() && value.get<std::string>() == name.text) {
                chassis.interface = name.interface;
                known = true;
            }
        }
        if (!known) {
            check.fail("interface", "expected \"VXI\" or \"GPIB-VXI\"");
            return std::nullopt;
        }
    }
    if (root.contains("stateDirectory")) {
        if (!root["stateDirectory"].is_string()) {
            check.fail("stateDirectory", "expected a text");
            return std::nullopt;
        }
        chassis.stateDirectory = root["stateDirectory"].get<std::string>();
    }
    // "modules" is required; an empty array passes and yields a chassis without modules.
    if (!root.contains("modules") || !root["modules"].is_array()) {
        check.fail("modules", "expected an array of modules");
        return std::nullopt;
    }

    // Keyed by interface number and value, so the same address or slot may appear on different
    // interfaces.
    std::set<std::pair<std::uint16_t, std::uint16_t>> addressesInUse;
    std::set<std::pair<std::uint16_t, std::uint16_t>> slotsInUse;
    const auto& modules = root["modules"];
    for (std::size_t i = 0; i < modules.size(); ++i) {
        const std::string where = "modules[" + std::to_string(i) + "]";
        auto module = parseModule(modules[i], where, check);
        if (!module) return std::nullopt;
        // emplace reports false in .second when the pair is already in the set.
        if (!addressesInUse.emplace(module->interfaceNumber, module->logicalAddress).second) {
            check.fail(where + ".logicalAddress",
                       "logical address " + std::to_string(module->logicalAddress) +
                           " is already used on interface " + std::to_string(module->interfaceNumber));
            return std::nullopt;
        }
        if (!slotsInUse.emplace(module->interfaceNumber, module->slot).second) {
            check.fail(where + ".slot", "slot " + std::to_string(module->slot) +
                                            " is already used on interface " +
                                            std::to_string(module->interfaceNumber));
            return std::nullopt;
        }
        chassis.modules.push_back(*module);
    }
    return chassis;
}

}  // namespace

// The default chassis on VXI holds a KQ7120 at logical address 24 in slot 2, a foreign module at
// 32 in slot 3, and a KQ7110 at 40 in slot 4; every other field keeps its default.
ChassisConfig defaultChassis() {
    ChassisConfig chassis;
    chassis.interface = Interface::Vxi;
    const auto module = [](ModuleKind kind, std::uint16_t logicalAddress, std::uint16_t slot) {
        ModuleConfig config;
        config.kind = kind;
        config.logicalAddress = logicalAddress;
        config.slot = slot;
        return config;
    };
    chassis.modules = {module(ModuleKind::KQ7120, 24, 2), module(ModuleKind::Foreign, 32, 3),
                       module(ModuleKind::KQ7110, 40, 4)};
    return chassis;
}

std::optional<ChassisConfig> loadChassisFile(const std::string& path, std::string& error) {
    const auto text = readFileText(path);
    if (!text) {
        error = path + ": cannot be opened";
        return std::nullopt;
    }
    // Passing false for allow_exceptions makes a syntax error return a discarded value instead of
    // throwing.
    const Json root = Json::parse(*text, nullptr, false);
    if (root.is_discarded()) {
        error = path + ": not valid JSON";
        return std::nullopt;
    }
    Validator check;
    auto chassis = parseChassis(root, check);
    if (!chassis) {
        error = path + ": " + check.error();
        return std::nullopt;
    }
    // A relative state folder belongs next to the chassis file, wherever the program runs from.
    const std::filesystem::path stateDirectory(chassis->stateDirectory);
    // For a file "conf/chassis.json" with "state", the folder becomes "conf/state"; an empty or
    // absolute folder is left unchanged.
    if (!stateDirectory.empty() && stateDirectory.is_relative()) {
        chassis->stateDirectory =
            (std::filesystem::path(path).parent_path() / stateDirectory).lexically_normal().string();
    }
    return chassis;
}

}  // namespace kqsim
