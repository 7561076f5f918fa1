/*
 * Gives all sessions on one module a single shared port. The port serialises access to the module
 * and can answer a finished message with a scripted reply in place of the module's own. A registry
 * keyed by the link's module key holds weak pointers, so a port lives only while some session
 * holds it. write collects a message until `end`, then asks takeScriptedReply for a reply. When
 * one exists, the module's own reply is read and dropped, and the scripted one is queued for read
 * and statusByte.
 */
#include "module_port.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include "fault_plan.h"

namespace kqvisa {

namespace {

// Scripted commands are short SCPI texts; longer messages (binary blocks) are never compared.
constexpr std::size_t kMaxComparedMessage = 64 * 1024;

// Maps a module key to its port; the weak pointers do not keep a port alive, so entries of ports
// no session holds go stale until ModulePort::of purges them.
struct PortRegistry {
    std::mutex mutex;
    std::map<const void*, std::weak_ptr<ModulePort>> ports;
};

PortRegistry& portRegistry() {
    // Never destroyed: a client may still call in from its own static destructors at exit.
    static PortRegistry* const registry = new PortRegistry;
    return *registry;
}

}  // namespace

// Lookup and creation happen under the registry mutex, so two sessions opening one module at once
// still get one port. Once every session drops it, the next open gets a fresh port with no partial
// message or scripted reply.
std::shared_ptr<ModulePort> ModulePort::of(const kqsim::ModuleLink& link) {
    PortRegistry& registry = portRegistry();
    std::lock_guard lock(registry.mutex);
    std::erase_if(registry.ports, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<ModulePort>& slot = registry.ports[link.moduleKey()];
    std::shared_ptr<ModulePort> port = slot.lock();
    if (!port) {
        port = std::make_shared<ModulePort>();
        slot = port;
    }
    return port;
}

void ModulePort::write(kqsim::ModuleLink& link, std::string_view bytes, bool end, std::string_view resource,
                       const kqsim::Deadline& deadline) {
    link.admit(deadline);
    std::lock_guard lock(mutex_);
    // Any new write discards a scripted reply that was not read.
    scriptedReply_.clear();
    if (!messageTooLong_) {
        // Once the kept message would pass kMaxComparedMessage, it is dropped until its end and
        // cannot match a script. Example: 60 KiB then 8 KiB come to 68 KiB, over 64 KiB, so the
        // flag is set.
        if (message_.size() + bytes.size() > kMaxComparedMessage) {
            messageTooLong_ = true;
            message_.clear();
        } else {
            message_.append(bytes);
        }
    }
    // The bytes always reach the module, whatever happens to the kept copy.
    link.writeMessage(bytes, end, deadline);
    if (!end) return;

    std::optional<std::string> scripted;
    // Matching happens only on the final chunk; the state is reset whether or not a script
    // matched, so the next write starts a new message.
    if (!messageTooLong_) scripted = takeScriptedReply(message_, resource);
    message_.clear();
    messageTooLong_ = false;
    if (!scripted) return;
    // The module already took the command and may have produced its own reply; draining it first
    // keeps that reply from reaching a read after the scripted one.
    drainModuleReply(link, deadline);
    scriptedReply_.set(std::move(*scripted));
}

void ModulePort::drainModuleReply(kqsim::ModuleLink& link, const kqsim::Deadline& deadline) {
    std::array<char, 4096> discarded;
    // A read that returns nothing ends the loop even while the module still reports a reply
    // pending.
    while (link.replyPending(deadline)) {
        if (link.readReply(discarded.data(), discarded.size(), std::nullopt, deadline).count == 0) break;
    }
}

kqsim::ReplyChunk ModulePort::read(kqsim::ModuleLink& link, char* into, std::size_t max,
                                   std::optional<char> stopAfter, const kqsim::Deadline& deadline) {
    link.admit(deadline);
    std::lock_guard lock(mutex_);
    if (max == 0) return {};
    if (scriptedReply_.pending()) {
        if (!stopAfter) return scriptedReply_.read(into, max);
        kqsim::ReplyChunk read;
        // With a stop byte, the scripted reply is taken one byte at a time so nothing past it is
        // consumed. Example: stopAfter '\n' on a pending "1.5\nX" returns count 4 and leaves "X"
        // pending.
        while (read.count < max && !read.end && (read.count == 0 || into[read.count - 1] != *stopAfter)) {
            const kqsim::ReplyChunk piece = scriptedReply_.read(into + read.count, 1);
            if (piece.count == 0) break;
            read.count += piece.count;
            read.end = piece.end;
        }
        return read;
    }
    // Asked even with nothing pending: a module notes a read it cannot answer (-420).
    const kqsim::ReplyChunk chunk = link.readReply(into, max, stopAfter, deadline);
    // Capped at `max` so a link reporting more than was asked never overstates the bytes placed in
    // `into`.
    return {std::min(chunk.count, max), chunk.end};
}

void ModulePort::deviceClear(kqsim::ModuleLink& link, const kqsim::Deadline& deadline) {
    link.admit(deadline);
    std::lock_guard lock(mutex_);
    message_.clear();
    messageTooLong_ = false;
    scriptedReply_.clear();
    link.deviceClear(deadline);
}

std::uint8_t ModulePort::statusByte(kqsim::ModuleLink& link, const kqsim::Deadline& deadline) {
    // The IEEE 488.2 status byte's message-available bit.
    constexpr std::uint8_t kMessageAvailable = 0x10;
    link.admit(deadline);
    std::lock_guard lock(mutex_);
    const std::uint8_t status = link.statusByte(deadline);
    // A scripted reply stands in for the module's, which was dropped.
    return scriptedReply_.pending() ? status | kMessageAvailable : status;
}

std::uint16_t ModulePort::readRegister(kqsim::ModuleLink& link, std::uint16_t offset,
                                       const kqsim::Deadline& deadline) {
    link.admit(deadline);
    std::lock_guard lock(mutex_);
    return link.readRegister(offset, deadline);
}

void ModulePort::writeRegister(kqsim::ModuleLink& link, std::uint16_t offset, std::uint16_t value,
                               const kqsim::Deadline& deadline) {
    link.admit(deadline);
    std::lock_guard lock(mutex_);
    link.writeRegister(offset, value, deadline);
}

std::size_t ModulePort::writeRegisterBlock(kqsim::ModuleLink& link, std::uint16_t offset,
                                           const std::uint16_t* words, std::size_t count, bool increment,
                                           const kqsim::Deadline& deadline) {
    link.admit(deadline);
    std::lock_guard lock(mutex_);
    return std::min(link.writeRegisterBlock(offset, words, count, increment, deadline), count);
}

void ModulePort::readRegisterBlock(kqsim::ModuleLink& link, std::uint16_t offset, std::uint16_t* into,
                                   std::size_t count, bool increment, const kqsim::Deadline& deadline) {
    link.admit(deadline);
    std::lock_guard lock(mutex_);
    link.readRegisterBlock(offset, into, count, increment, deadline);
}

std::optional<std::chrono::nanoseconds> ModulePort::timeUntilRoom(kqsim::ModuleLink& link,
                                                                  std::uint16_t offset, std::size_t words,
                                                                  const kqsim::Deadline& deadline) {
    // Unlike the other calls this one does not pass link.admit, but it still holds mutex_ while
    // asking the link.
    std::lock_guard lock(mutex_);
    return link.timeUntilRoom(offset, words, deadline);
}

}  // namespace kqvisa
