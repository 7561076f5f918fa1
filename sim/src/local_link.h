// A session's link to a module of this process: the module's own operations, after waiting for
// other sessions' locks on the module's lock.
#pragma once

#include <memory>

#include "kqsim/instrument.h"
#include "kqsim/module_link.h"
#include "kqsim/module_lock.h"

namespace kqsim {

class LocalLink final : public ModuleLink {
public:
    LocalLink(std::shared_ptr<Instrument> instrument, std::shared_ptr<ModuleLock> lock);
    // Releasing in the destructor wakes sessions waiting in admit or lock on this module.
    ~LocalLink() override;
    // A copy would share the owner number, and the first copy destroyed would release the locks of
    // the other.
    LocalLink(const LocalLink&) = delete;
    LocalLink& operator=(const LocalLink&) = delete;

    // The key is the instrument's address, so links to one mounted module share it while each
    // keeps its own owner.
    const void* moduleKey() const override { return instrument_.get(); }
    void admit(const Deadline& deadline) override;

    void writeMessage(std::string_view bytes, bool end, const Deadline& deadline) override;
    bool replyPending(const Deadline& deadline) override;
    ReplyChunk readReply(char* into, std::size_t max, std::optional<char> stopAfter,
                         const Deadline& deadline) override;
    void deviceClear(const Deadline& deadline) override;
    std::uint8_t statusByte(const Deadline& deadline) override;
    std::uint16_t readRegister(std::uint16_t offset, const Deadline& deadline) override;
    void writeRegister(std::uint16_t offset, std::uint16_t value, const Deadline& deadline) override;
    std::size_t writeRegisterBlock(std::uint16_t offset, const std::uint16_t* words, std::size_t count,
                                   bool increment, const Deadline& deadline) override;
    void readRegisterBlock(std::uint16_t offset, std::uint16_t* into, std::size_t count, bool increment,
                           const Deadline& deadline) override;
    std::optional<std::chrono::nanoseconds> timeUntilRoom(std::uint16_t offset, std::size_t words,
                                                          const Deadline& deadline) override;

    LockGrant lock(LockType type, std::string_view key, const Deadline& deadline) override;
    LockOutcome unlock(const Deadline& deadline) override;
    LockType lockState(const Deadline& deadline) override;

private:
    // Both pointers are shared with the mounted module, so every link to that module drives one
    // instrument and one lock.
    std::shared_ptr<Instrument> instrument_;
    std::shared_ptr<ModuleLock> lock_;
    // The number under which all of this link's lock and admit requests are made.
    LockOwner owner_;
};

}  // namespace kqsim
