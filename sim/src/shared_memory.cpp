/*
 * Creates and adopts memory shared with another process through a memory file whose size is
 * sealed, mapped read-write and shared. create makes, sizes, seals and maps a new file and keeps
 * its descriptor so that it can be passed on. adopt checks a received descriptor's kind, size and
 * seals before mapping it, then lets the descriptor close. Each SharedMemory owns one mapping:
 * moving hands it over and destruction unmaps it. sharedWords cuts a bounded, word-aligned span
 * out of such a mapping.
 */
#include "shared_memory.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace kqsim {

namespace {

// Neither end can then change the file's size, so a mapping of it never faults.
constexpr int kSizeSeals = F_SEAL_SHRINK | F_SEAL_GROW;

// Reads errno, so it is called straight after the failing call, before anything else can change
// errno.
std::string systemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// MAP_SHARED makes writes by either process visible to the other; MAP_FAILED becomes nullptr so
// callers test a single value.
std::byte* mapShared(int fd, std::size_t size) {
    void* address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return address == MAP_FAILED ? nullptr : static_cast<std::byte*>(address);
}

}  // namespace

// The order matters: the size is set before the size seals are added, because once F_SEAL_SHRINK
// and F_SEAL_GROW are in place ftruncate would be refused. F_SEAL_SEAL then stops any holder of
// the file, including the server, from removing them. On every early return the FileDescriptor
// closes the file. A size of 0 passes ftruncate, but mmap refuses a zero length, so it ends as an
// "mmap" error.
std::optional<SharedMemory> SharedMemory::create(std::size_t size, std::string& error) {
    // MFD_ALLOW_SEALING is required, or F_ADD_SEALS below fails; MFD_CLOEXEC keeps the descriptor
    // out of programs this process executes.
    FileDescriptor file(::memfd_create("kq7120-block-moves", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!file.valid()) {
        error = systemError("memfd_create");
        return std::nullopt;
    }
    if (::ftruncate(file.get(), static_cast<off_t>(size)) != 0) {
        error = systemError("ftruncate");
        return std::nullopt;
    }
    if (::fcntl(file.get(), F_ADD_SEALS, kSizeSeals | F_SEAL_SEAL) != 0) {
        error = systemError("sealing the memory file");
        return std::nullopt;
    }
    std::byte* address = mapShared(file.get(), size);
    if (address == nullptr) {
        error = systemError("mmap");
        return std::nullopt;
    }
    return SharedMemory(address, size, std::move(file));
}

std::optional<SharedMemory> SharedMemory::adopt(FileDescriptor file, std::size_t size, std::size_t largest,
                                                std::string& error) {
    // A size of 0 is refused before any system call, and `largest` caps how much a peer can make
    // this process map.
    if (size == 0 || size > largest) {
        error = "shared memory of " + std::to_string(size) + " bytes (at most " + std::to_string(largest) +
                " are taken)";
        return std::nullopt;
    }
    struct stat status {};
    // The file must be regular and exactly `size` bytes long, so mapping `size` bytes covers only
    // the file and nothing past its end.
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) != size) {
        error = "shared memory that is not a memory file of the size given";
        return std::nullopt;
    }
    const int seals = ::fcntl(file.get(), F_GET_SEALS);
    // Both size seals must be present; F_SEAL_SEAL is not required here. Without the shrink seal
    // the other end could truncate the file, and touching the lost pages would raise SIGBUS.
    if (seals < 0 || (seals & kSizeSeals) != kSizeSeals) {
        error = "shared memory whose size is not sealed";
        return std::nullopt;
    }
    std::byte* address = mapShared(file.get(), size);
    if (address == nullptr) {
        error = systemError("mapping shared memory");
        return std::nullopt;
    }
    // The mapping keeps the memory; the descriptor is not needed any more.
    return SharedMemory(address, size, FileDescriptor());
}

// The moved-from object is left with a null address, so its destructor unmaps nothing.
SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : address_(std::exchange(other.address_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      file_(std::move(other.file_)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
    if (this != &other) {
        // It drops its own mapping before taking over the other's. The self-check keeps it from
        // unmapping memory it is about to keep.
        if (address_ != nullptr) ::munmap(address_, size_);
        address_ = std::exchange(other.address_, nullptr);
        size_ = std::exchange(other.size_, 0);
        file_ = std::move(other.file_);
    }
    return *this;
}

SharedMemory::~SharedMemory() {
    if (address_ != nullptr) ::munmap(address_, size_);
}

std::optional<std::span<std::uint16_t>> sharedWords(std::span<std::byte> memory, std::uint64_t byteOffset,
                                                    std::uint64_t words) {
    // The offset is tested against the size first, so the subtraction never wraps. Dividing the
    // remainder avoids multiplying `words` by 2, which could overflow. Example: with 4096 bytes
    // and an offset of 4094, one word fits and two are refused; an offset of 4096 gives room for 0
    // words, so an empty span at the end is accepted.
    if (byteOffset % sizeof(std::uint16_t) != 0 || byteOffset > memory.size() ||
        words > (memory.size() - byteOffset) / sizeof(std::uint16_t))
        return std::nullopt;
    // The mapping starts on a page, so an even offset is a word's place.
    return std::span(reinterpret_cast<std::uint16_t*>(memory.data() + byteOffset),
                     static_cast<std::size_t>(words));
}

}  // namespace kqsim
