// Memory two processes share for the chassis server's block moves: a memory file (memfd) the
// program creates, sealed so that it can neither shrink nor grow, passed to the server over the
// connection and mapped by both. The server maps only what it can trust not to change size under
// it, so no access within the area can fault.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "unix_socket.h"

namespace kqsim {

class SharedMemory {
public:
    // New memory of `size` bytes for this process to share; nothing, with why in `error`, when the
    // system cannot make it.
    static std::optional<SharedMemory> create(std::size_t size, std::string& error);
    // Maps the memory another process passed as `file`, which must be a sealed memory file of
    // exactly `size` bytes, at most `largest`; nothing, with why in `error`, otherwise.
    static std::optional<SharedMemory> adopt(FileDescriptor file, std::size_t size, std::size_t largest,
                                             std::string& error);

    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;
    ~SharedMemory();

    std::span<std::byte> bytes() const { return {address_, size_}; }
    // The memory file, to pass to the other process; invalid once adopted.
    const FileDescriptor& file() const { return file_; }

private:
    SharedMemory(std::byte* address, std::size_t size, FileDescriptor file)
        : address_(address), size_(size), file_(std::move(file)) {}

    std::byte* address_ = nullptr;
    std::size_t size_ = 0;
    FileDescriptor file_;
};

// The part of `memory` that `byteOffset` and `words` name, when it lies wholly inside and starts on
// a word; nothing otherwise.
std::optional<std::span<std::uint16_t>> sharedWords(std::span<std::byte> memory, std::uint64_t byteOffset,
                                                    std::uint64_t words);

}  // namespace kqsim
