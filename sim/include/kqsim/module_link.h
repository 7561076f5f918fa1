// One session's way to a module of the mainframe (Mainframe::openLink): the module's operations on
// behalf of that session, and the session's locks on the module. Another session's lock holds the
// operations off until it goes; once `deadline` has passed they are refused with ModuleLocked.
// Destroying the link ends the session: its locks are released.
//
// On a module of this process the wait for another session's lock is admit(), which the caller
// makes before it takes any lock of its own on the module; the operations themselves do not wait.
// On a module of the chassis server the server makes that wait with each operation, and every
// operation is bounded by its deadline (kqsim::ChassisTimeout when the server does not answer).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "kqsim/deadline.h"
#include "kqsim/instrument.h"
#include "kqsim/module_lock.h"

namespace kqsim {

class ModuleLink {
public:
    virtual ~ModuleLink() = default;

    // Links on the same module of this process share this key; a served link is a key of its own.
    virtual const void* moduleKey() const = 0;

    virtual void admit(const Deadline& deadline) = 0;

    // As Instrument's operations; a read given `stopAfter` ends once it has given that byte.
    virtual void writeMessage(std::string_view bytes, bool end, const Deadline& deadline) = 0;
    virtual bool replyPending(const Deadline& deadline) = 0;
    virtual ReplyChunk readReply(char* into, std::size_t max, std::optional<char> stopAfter,
                                 const Deadline& deadline) = 0;
    virtual void deviceClear(const Deadline& deadline) = 0;
    virtual std::uint8_t statusByte(const Deadline& deadline) = 0;
    virtual std::uint16_t readRegister(std::uint16_t offset, const Deadline& deadline) = 0;
    virtual void writeRegister(std::uint16_t offset, std::uint16_t value, const Deadline& deadline) = 0;
    virtual std::size_t writeRegisterBlock(std::uint16_t offset, const std::uint16_t* words,
                                           std::size_t count, bool increment, const Deadline& deadline) = 0;
    // `count` register reads, each at the next register when `increment`, else all at `offset`.
    virtual void readRegisterBlock(std::uint16_t offset, std::uint16_t* into, std::size_t count,
                                   bool increment, const Deadline& deadline) = 0;
    virtual std::optional<std::chrono::nanoseconds> timeUntilRoom(std::uint16_t offset, std::size_t words,
                                                                  const Deadline& deadline) = 0;

    // As ModuleLock's, for this session; `deadline` bounds the wait for the lock.
    virtual LockGrant lock(LockType type, std::string_view key, const Deadline& deadline) = 0;
    virtual LockOutcome unlock(const Deadline& deadline) = 0;
    virtual LockType lockState(const Deadline& deadline) = 0;
};

}  // namespace kqsim
