// The lock of one module: how sessions and programs take turns on it, with VISA's exclusive and
// shared locks. The mainframe owns one lock per module, so every way into the chassis shares it:
// the sessions of this process, the programs of the chassis server, and any other server the
// chassis process runs, each naming its sessions (or links) by owners from newLockOwner().
//
// The lock is thread-safe. Front ends that serve many owners from one thread use the calls that
// never wait (tryLock, admits) and try again after a release or at their deadline; callers on their
// own thread use the calls that wait (lock, admit).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kqsim/deadline.h"

namespace kqsim {

// The values of VISA's VI_NO_LOCK, VI_EXCLUSIVE_LOCK and VI_SHARED_LOCK.
enum class LockType : std::uint8_t { None = 0, Exclusive = 1, Shared = 2 };

enum class LockOutcome : std::uint8_t {
    Done,             // locked; or unlocked, with no lock of the owner left
    NestedExclusive,  // locked again while holding an exclusive lock; or unlocked one of several
    NestedShared,     // the same for shared locks
    Busy,             // another owner's lock is in the way (for as long as the caller waited)
    NotLocked,        // unlock by an owner that holds no lock
};

using LockOwner = std::uint64_t;

// An owner number no other caller in this process gets.
LockOwner newLockOwner();

// An operation was refused: another owner's lock kept the module for as long as the caller waits.
class ModuleLocked : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct LockGrant {
    LockOutcome outcome = LockOutcome::Busy;
    std::string key;  // the shared lock's access key, when a shared lock was granted
};

class ModuleLock {
public:
    // Never waits. An exclusive lock is granted when no other owner holds any lock. A shared lock
    // is granted when no other owner holds an exclusive lock and, if the module is already shared,
    // `key` is the shared lock's key (an owner that shares it already may leave `key` empty). An
    // empty `key` on a module nobody shares makes a new key. Locks nest: each needs its unlock.
    LockGrant tryLock(LockOwner owner, LockType type, std::string_view key);
    // The same, waiting until the lock can be had or `deadline` has passed (then Busy).
    LockGrant lock(LockOwner owner, LockType type, std::string_view key, const Deadline& deadline);
    // Releases the owner's most recent lock.
    LockOutcome unlock(LockOwner owner);
    // Releases every lock of the owner: its session or its program has ended.
    void release(LockOwner owner);

    // Whether the owner may operate on the module now: nobody holds a lock, or the owner holds one
    // (an exclusive lock leaves no other holder; a shared one admits those sharing it).
    bool admits(LockOwner owner) const;
    // Waits until the owner is admitted; false when `deadline` passed first.
    bool admit(LockOwner owner, const Deadline& deadline) const;

    // The module's state whoever holds it: exclusive, shared or none.
    LockType state() const;

private:
    struct Holder {
        LockOwner owner = 0;
        std::vector<LockType> locks;  // in the order taken; unlock releases the last
    };

    // With the mutex held.
    LockGrant grant(LockOwner owner, LockType type, std::string_view key);
    bool admitsLocked(LockOwner owner) const;
    Holder* holderOf(LockOwner owner);
    bool othersHold(LockOwner owner, LockType type) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable released_;
    std::vector<Holder> holders_;
    std::string sharedKey_;  // empty while nobody holds a shared lock
};

}  // namespace kqsim
