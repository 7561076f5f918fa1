/*
 * Reads a file's whole contents through open and read in 16 KiB blocks, retrying any read a signal
 * interrupts.
 */
#include "file_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace kqsim {

std::optional<std::string> readFileText(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    std::string text;
    std::array<char, 16384> block{};
    for (;;) {
        const ssize_t count = ::read(descriptor, block.data(), block.size());
        if (count > 0) {
            text.append(block.data(), static_cast<std::size_t>(count));
        } else if (count == 0) {
            break;
        } else if (errno != EINTR) {
            ::close(descriptor);
            // Any other read error closes the descriptor and returns nothing, so a partly read
            // file is never passed on as text.
            return std::nullopt;
        }
    }
    ::close(descriptor);
    return text;
}

}  // namespace kqsim
