// The library's way to one module: every session on a module of this process talks through the
// same port, which serialises access to the module and stands in for it where a test scripted a
// reply. Each call goes through the calling session's link, which first waits (until `deadline`)
// while another session's lock keeps the module; a served session's link has a port of its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "kqsim/deadline.h"
#include "kqsim/module_link.h"
#include "kqsim/pending_reply.h"

namespace kqvisa {

class ModulePort {
public:
    // The port of the module `link` reaches, shared by all sessions open on it.
    static std::shared_ptr<ModulePort> of(const kqsim::ModuleLink& link);

    // Bytes for the module; `end` completes the message. `resource` is the writing session's
    // descriptor, for scripted replies.
    void write(kqsim::ModuleLink& link, std::string_view bytes, bool end, std::string_view resource,
               const kqsim::Deadline& deadline);
    // At most `max` reply bytes; with `stopAfter`, none past that byte.
    kqsim::ReplyChunk read(kqsim::ModuleLink& link, char* into, std::size_t max,
                           std::optional<char> stopAfter, const kqsim::Deadline& deadline);
    void deviceClear(kqsim::ModuleLink& link, const kqsim::Deadline& deadline);
    std::uint8_t statusByte(kqsim::ModuleLink& link, const kqsim::Deadline& deadline);

    std::uint16_t readRegister(kqsim::ModuleLink& link, std::uint16_t offset,
                               const kqsim::Deadline& deadline);
    void writeRegister(kqsim::ModuleLink& link, std::uint16_t offset, std::uint16_t value,
                       const kqsim::Deadline& deadline);
    std::size_t writeRegisterBlock(kqsim::ModuleLink& link, std::uint16_t offset, const std::uint16_t* words,
                                   std::size_t count, bool increment, const kqsim::Deadline& deadline);
    void readRegisterBlock(kqsim::ModuleLink& link, std::uint16_t offset, std::uint16_t* into,
                           std::size_t count, bool increment, const kqsim::Deadline& deadline);
    // When a destination that took fewer words expects room for `words` more (simulated time).
    std::optional<std::chrono::nanoseconds> timeUntilRoom(kqsim::ModuleLink& link, std::uint16_t offset,
                                                          std::size_t words, const kqsim::Deadline& deadline);

private:
    void drainModuleReply(kqsim::ModuleLink& link, const kqsim::Deadline& deadline);

    std::mutex mutex_;
    // The message being written, kept only as long as a scripted command could still match it.
    std::string message_;
    bool messageTooLong_ = false;
    kqsim::PendingReply scriptedReply_;
};

}  // namespace kqvisa
