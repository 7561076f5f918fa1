/*
 * Connects a session to a module in this process by passing each operation straight to the shared
 * Instrument and each lock request to the shared ModuleLock, under this link's own owner number.
 * Only admit and lock use their deadline, since only they can wait on other sessions; every other
 * method ignores it and returns when the instrument or lock does. Destroying the link releases
 * whatever its owner still holds, so a session that ends never leaves the module locked.
 */
#include "local_link.h"

namespace kqsim {

// Each link draws a fresh owner number, so two links to one module lock against each other like
// separate sessions.
LocalLink::LocalLink(std::shared_ptr<Instrument> instrument, std::shared_ptr<ModuleLock> lock)
    : instrument_(std::move(instrument)), lock_(std::move(lock)), owner_(newLockOwner()) {}

LocalLink::~LocalLink() { lock_->release(owner_); }

void LocalLink::admit(const Deadline& deadline) {
    // admit waits until nobody holds the module or this owner is a holder; false means the
    // deadline passed first.
    if (!lock_->admit(owner_, deadline)) throw ModuleLocked("the module is locked by another session");
}

void LocalLink::writeMessage(std::string_view bytes, bool end, const Deadline&) {
    instrument_->writeMessage(bytes, end);
}

bool LocalLink::replyPending(const Deadline&) { return instrument_->replyPending(); }

// Example: with stopAfter '\n', max 10 and "ab\ncd" queued, the loop asks for 'a', 'b' and '\n'
// one call each and returns count 3, leaving "cd" for the next read.
ReplyChunk LocalLink::readReply(char* into, std::size_t max, std::optional<char> stopAfter, const Deadline&) {
    if (!stopAfter) return instrument_->readReply(into, max);
    // The module must not give bytes past the stop byte, so it is asked for one at a time.
    ReplyChunk read;
    while (read.count < max) {
        const ReplyChunk piece = instrument_->readReply(into + read.count, 1);
        // A zero-byte piece means nothing more is queued now, and what was read so far is
        // returned, possibly nothing.
        if (piece.count == 0) break;
        read.count += piece.count;
        read.end = piece.end;
        if (piece.end || into[read.count - 1] == *stopAfter) break;
    }
    return read;
}

void LocalLink::deviceClear(const Deadline&) { instrument_->deviceClear(); }

std::uint8_t LocalLink::statusByte(const Deadline&) { return instrument_->statusByte(); }

std::uint16_t LocalLink::readRegister(std::uint16_t offset, const Deadline&) {
    return instrument_->readRegister(offset);
}

void LocalLink::writeRegister(std::uint16_t offset, std::uint16_t value, const Deadline&) {
    instrument_->writeRegister(offset, value);
}

std::size_t LocalLink::writeRegisterBlock(std::uint16_t offset, const std::uint16_t* words, std::size_t count,
                                          bool increment, const Deadline&) {
    return instrument_->writeRegisterBlock(offset, words, count, increment);
}

void LocalLink::readRegisterBlock(std::uint16_t offset, std::uint16_t* into, std::size_t count,
                                  bool increment, const Deadline&) {
    // Registers are 16-bit words two bytes apart, so with increment word n comes from offset + 2n,
    // e.g. offset 0x20 and count 3 read 0x20, 0x22 and 0x24. Without increment every word rereads
    // the same offset, and the sum is cut to 16 bits.
    for (std::size_t word = 0; word < count; ++word)
        into[word] =
            instrument_->readRegister(static_cast<std::uint16_t>(offset + (increment ? 2 * word : 0)));
}

std::optional<std::chrono::nanoseconds> LocalLink::timeUntilRoom(std::uint16_t offset, std::size_t words,
                                                                 const Deadline&) {
    return instrument_->timeUntilRoom(offset, words);
}

LockGrant LocalLink::lock(LockType type, std::string_view key, const Deadline& deadline) {
    return lock_->lock(owner_, type, key, deadline);
}

LockOutcome LocalLink::unlock(const Deadline&) { return lock_->unlock(owner_); }

LockType LocalLink::lockState(const Deadline&) { return lock_->state(); }

}  // namespace kqsim
