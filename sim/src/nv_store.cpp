/*
 * Keeps a module's non-volatile contents (calibration constants, store count, auto-store and
 * security settings) as a JSON file. save writes the text to a locked temporary beside the file,
 * flushes it, renames it over the file and syncs the folder, so the file is replaced in one
 * rename. load parses the file back with every field checked. When the file exists but cannot be
 * read, load returns defaults and sets lost_. Both first sweep away temporaries left by stores
 * that were killed. An empty path turns storage off: load gives defaults and save reports success.
 */
#include "nv_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>

#include "file_text.h"

namespace kqsim {

namespace {

using Json = nlohmann::json;

// parse accepts only this exact number, and a file with any other format number counts as
// unreadable.
constexpr int kFormatVersion = 1;

// The security code may hold any bytes; JSON text must be UTF-8, so it is kept as byte values.
Json bytesOf(const std::string& text) {
    Json bytes = Json::array();
    // Example: a code made of the bytes 0x41 and 0xFF is stored as [65, 255].
    for (unsigned char c : text) bytes.push_back(static_cast<int>(c));
    return bytes;
}

bool writeAll(int descriptor, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        // write may take fewer bytes than asked, so the loop resumes after the part already
        // written. An EINTR interruption just retries.
        const ssize_t n = ::write(descriptor, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// An integer within [low, high], whichever JSON number type holds it: a large unsigned value must not
// wrap into range.
std::optional<long long> integerIn(const Json& value, long long low, long long high) {
    long long number = 0;
    if (value.is_number_unsigned()) {
        const auto unsignedNumber = value.get<std::uint64_t>();
        if (unsignedNumber > static_cast<std::uint64_t>(std::numeric_limits<long long>::max()))
            return std::nullopt;
        number = static_cast<long long>(unsignedNumber);
    } else if (value.is_number_integer()) {
        number = value.get<std::int64_t>();
    } else {
        return std::nullopt;
    }
    if (number < low || number > high) return std::nullopt;
    return number;
}

// The temporary files a store writes are "<state file>.XXXXXX", six letters or digits.
bool isTemporaryOf(const std::string& name, const std::string& stateFileName) {
    constexpr std::size_t kSuffixLength = 6;
    // Example: for the state file "nv.json", "nv.json.a1B2c3" matches. "nv.json.tmp" fails on
    // length and "nv.json.a1-2c3" fails on its characters.
    if (name.size() != stateFileName.size() + 1 + kSuffixLength ||
        name.compare(0, stateFileName.size(), stateFileName) != 0 || name[stateFileName.size()] != '.')
        return false;
    for (std::size_t i = stateFileName.size() + 1; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

// A store holds an exclusive lock on its temporary file until the rename, so a temporary that can
// be locked is one a killed store left behind, never one another process is writing.
void removeIfStale(const std::filesystem::path& temporary) {
    const int descriptor = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return;
    // LOCK_NB makes this a test: when the lock cannot be had at once, a live store holds it and
    // the file is left alone.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) ::unlink(temporary.c_str());
    ::close(descriptor);
}

// Creates and locks the temporary file of a store; -1 when it cannot. A cleaner may remove the file
// between its creation and the lock: then it is created again.
int createLockedTemporary(const std::filesystem::path& target, std::string& name) {
    constexpr int kAttempts = 8;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string pattern = target.string() + ".XXXXXX";
        // mkstemp fills in the six X's and creates the file exclusively. Its failure ends all
        // attempts at once.
        const int descriptor = ::mkstemp(pattern.data());
        if (descriptor < 0) return -1;
        struct stat opened {};
        struct stat named {};
        // Where the file system has no locks the store goes ahead unlocked.
        if (::flock(descriptor, LOCK_EX) != 0 ||
            (::fstat(descriptor, &opened) == 0 && ::stat(pattern.c_str(), &named) == 0 &&
             opened.st_ino == named.st_ino && opened.st_dev == named.st_dev)) {
            name = pattern;
            return descriptor;
        }
        ::close(descriptor);
    }
    return -1;
}

// Makes the rename itself durable.
void syncDirectory(const std::filesystem::path& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    // Errors here are ignored, because save has already succeeded once the rename is done.
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
}

}  // namespace

NvStore::NvStore(std::string path) : path_(std::move(path)) {}

std::string NvStore::serialise(const NvContents& contents) {
    Json constants = Json::array();
    // Constants are written as signed numbers, and parse checks them against the int8 range.
    for (std::int8_t value : contents.constants) constants.push_back(static_cast<int>(value));
    const Json root = {
        {"format", kFormatVersion},          {"calibrationConstants", constants},
        {"storeCount", contents.storeCount}, {"autoStore", contents.autoStore},
        {"securityOn", contents.securityOn}, {"securityCode", bytesOf(contents.securityCode)},
    };
    return root.dump(2) + "\n";
}

std::optional<NvContents> NvStore::parse(const std::string& text) {
    // With exceptions off, malformed text yields a discarded value, which then fails the object
    // check.
    const Json root = Json::parse(text, nullptr, false);
    if (!root.is_object()) return std::nullopt;
    const auto field = [&root](const char* name) -> const Json* {
        const auto found = root.find(name);
        return found == root.end() ? nullptr : &*found;
    };
    const Json* format = field("format");
    const Json* constants = field("calibrationConstants");
    const Json* count = field("storeCount");
    const Json* autoStore = field("autoStore");
    const Json* securityOn = field("securityOn");
    const Json* code = field("securityCode");
    // Every field is required. One missing field makes the whole file unreadable instead of
    // defaulting that field.
    if (!format || !constants || !count || !autoStore || !securityOn || !code) return std::nullopt;
    if (!integerIn(*format, kFormatVersion, kFormatVersion)) return std::nullopt;

    NvContents contents;
    // The constants array must have exactly as many entries as NvContents holds, and each must fit
    // in int8.
    if (!constants->is_array() || constants->size() != contents.constants.size()) return std::nullopt;
    for (std::size_t i = 0; i < contents.constants.size(); ++i) {
        const auto number = integerIn((*constants)[i], INT8_MIN, INT8_MAX);
        if (!number) return std::nullopt;
        contents.constants[i] = static_cast<std::int8_t>(*number);
    }
    const auto stores = integerIn(*count, 0, INT32_MAX);
    if (!stores) return std::nullopt;
    contents.storeCount = static_cast<std::int32_t>(*stores);
    if (!autoStore->is_boolean() || !securityOn->is_boolean()) return std::nullopt;
    contents.autoStore = autoStore->get<bool>();
    contents.securityOn = securityOn->get<bool>();
    // The security code must have from 1 to kSecurityCodeMaxLength bytes, each from 0 to 255. An
    // empty array is refused.
    if (!code->is_array() || code->empty() || code->size() > kSecurityCodeMaxLength) return std::nullopt;
    contents.securityCode.clear();
    for (const Json& byte : *code) {
        const auto value = integerIn(byte, 0, UINT8_MAX);
        if (!value) return std::nullopt;
        contents.securityCode.push_back(static_cast<char>(*value));
    }
    return contents;
}

void NvStore::removeStaleTemporaries() const {
    const std::filesystem::path target(path_);
    const std::string stateFileName = target.filename().string();
    std::error_code error;
    // A bare file name means the current directory is swept. Any listing error simply stops the
    // sweep.
    std::filesystem::directory_iterator entries(target.has_parent_path() ? target.parent_path() : ".", error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (isTemporaryOf(entries->path().filename().string(), stateFileName)) removeIfStale(entries->path());
    }
}

NvContents NvStore::load() {
    // lost_ is cleared first, so it reflects only this load.
    lost_ = false;
    if (path_.empty()) return {};
    removeStaleTemporaries();
    std::error_code error;
    // A missing file is a new store, not a loss, so defaults come back with lost_ still false.
    if (!std::filesystem::exists(path_, error)) return {};
    if (const auto text = readFileText(path_)) {
        if (auto contents = parse(*text)) return *contents;
    }
    lost_ = true;
    std::fprintf(stderr,
                 "kq7120-sim: the non-volatile memory in %s cannot be read; the module starts with factory "
                 "calibration\n",
                 path_.c_str());
    return {};
}

bool NvStore::save(const NvContents& contents) {
    if (path_.empty()) return true;
    const std::filesystem::path target(path_);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::error_code error;
    // Errors creating the folder are ignored here; they show up when the temporary cannot be
    // created.
    std::filesystem::create_directories(folder, error);
    removeStaleTemporaries();

    std::string temporary;
    // The temporary sits in the target's folder, so the rename stays within one directory.
    const int descriptor = createLockedTemporary(folder / target.filename(), temporary);
    if (descriptor < 0) return false;
    // The data is flushed to disk before the rename, so the new name never points at content that
    // is not yet written.
    const bool written = writeAll(descriptor, serialise(contents)) && ::fsync(descriptor) == 0;
    const bool closed = ::close(descriptor) == 0;
    // On any failure the temporary is removed and the existing state file is left untouched.
    if (!written || !closed || std::rename(temporary.c_str(), path_.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    syncDirectory(folder);
    return true;
}

}  // namespace kqsim
