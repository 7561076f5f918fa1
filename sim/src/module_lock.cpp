/*
 * Arbitrates one module among sessions, each known by an owner number. Each holder keeps a stack
 * of the locks it took, so nested locks unwind one unlock at a time. An exclusive holder shuts out
 * all others, while shared holders coexist when they present the current access key. admit lets
 * through only holders, or anyone when nobody holds the module. All state sits behind mutex_, and
 * each unlock or release that changes it notifies released_ so that callers blocked in lock or
 * admit check again.
 */
#include "kqsim/module_lock.h"

#include <algorithm>
#include <atomic>

namespace kqsim {

namespace {

bool holds(const std::vector<LockType>& locks, LockType type) {
    return std::find(locks.begin(), locks.end(), type) != locks.end();
}

// Access keys are unique in the chassis process, so a key from one module never opens another's
// shared lock by chance.
std::string newAccessKey() {
    static std::atomic<std::uint64_t> made{0};
    return "kq7120-shared-" + std::to_string(++made);
}

// What an owner still holds after an unlock, as the unlock reports it.
LockOutcome remaining(const std::vector<LockType>& locks) {
    if (holds(locks, LockType::Exclusive)) return LockOutcome::NestedExclusive;
    if (holds(locks, LockType::Shared)) return LockOutcome::NestedShared;
    return LockOutcome::Done;
}

}  // namespace

LockOwner newLockOwner() {
    static std::atomic<LockOwner> last{0};
    // Counting starts after 0, so the first owner is 1 and 0 stays free to mean every holder in
    // othersHold.
    return ++last;
}

LockGrant ModuleLock::tryLock(LockOwner owner, LockType type, std::string_view key) {
    std::lock_guard lock(mutex_);
    return grant(owner, type, key);
}

LockGrant ModuleLock::lock(LockOwner owner, LockType type, std::string_view key, const Deadline& deadline) {
    std::unique_lock lock(mutex_);
    for (;;) {
        LockGrant granted = grant(owner, type, key);
        // A busy request waits for the next release and tries again. Once the deadline passes, one
        // last attempt decides, so a release that races the timeout still grants.
        if (granted.outcome != LockOutcome::Busy) return granted;
        if (!deadline) {
            released_.wait(lock);
        } else if (released_.wait_until(lock, *deadline) == std::cv_status::timeout) {
            return grant(owner, type, key);
        }
    }
}

LockGrant ModuleLock::grant(LockOwner owner, LockType type, std::string_view key) {
    if (type == LockType::Exclusive) {
        // An exclusive lock needs no other owner to hold anything. The owner's own shared locks do
        // not stand in its way.
        if (othersHold(owner, LockType::None)) return {};
    } else if (type == LockType::Shared) {
        if (othersHold(owner, LockType::Exclusive)) return {};
        const Holder* holder = holderOf(owner);
        const bool sharing = holder != nullptr && holds(holder->locks, LockType::Shared);
        // A shared request must match the current key, except that an owner already sharing may
        // leave the key empty. Example: A asks with an empty key and is handed a new key. B must
        // then present that key, while A may nest with an empty key.
        if (!sharedKey_.empty() && key != sharedKey_ && !(sharing && key.empty())) return {};
        // The first shared holder fixes the key: either the key it gave or a newly made one.
        if (sharedKey_.empty()) sharedKey_ = key.empty() ? newAccessKey() : std::string(key);
    } else {
        return {};
    }
    Holder* holder = holderOf(owner);
    if (holder == nullptr) holder = &holders_.emplace_back(Holder{owner, {}});
    const bool nested = holds(holder->locks, type);
    // Locks are pushed in the order taken, so unlock always undoes the most recent one, whatever
    // its type.
    holder->locks.push_back(type);
    LockGrant granted;
    granted.outcome = !nested                       ? LockOutcome::Done
                      : type == LockType::Exclusive ? LockOutcome::NestedExclusive
                                                    : LockOutcome::NestedShared;
    if (type == LockType::Shared) granted.key = sharedKey_;
    return granted;
}

LockOutcome ModuleLock::unlock(LockOwner owner) {
    LockOutcome outcome = LockOutcome::NotLocked;
    {
        std::lock_guard lock(mutex_);
        Holder* holder = holderOf(owner);
        if (holder == nullptr) return LockOutcome::NotLocked;
        holder->locks.pop_back();
        outcome = remaining(holder->locks);
        if (holder->locks.empty()) std::erase_if(holders_, [&](const Holder& h) { return h.owner == owner; });
        // The key is dropped once no holder has a shared lock, so the next shared holder fixes a
        // new one.
        if (!othersHold(0, LockType::Shared)) sharedKey_.clear();
    }
    // The notification comes after the mutex is released, so woken waiters can take the mutex at
    // once.
    released_.notify_all();
    return outcome;
}

void ModuleLock::release(LockOwner owner) {
    {
        std::lock_guard lock(mutex_);
        // release drops all of the owner's locks at once. An owner holding nothing returns without
        // waking anyone.
        if (std::erase_if(holders_, [&](const Holder& h) { return h.owner == owner; }) == 0) return;
        if (!othersHold(0, LockType::Shared)) sharedKey_.clear();
    }
    released_.notify_all();
}

bool ModuleLock::admits(LockOwner owner) const {
    std::lock_guard lock(mutex_);
    return admitsLocked(owner);
}

bool ModuleLock::admit(LockOwner owner, const Deadline& deadline) const {
    std::unique_lock lock(mutex_);
    const auto admitted = [&] { return admitsLocked(owner); };
    if (!deadline) {
        // With no deadline this waits as long as it takes, so it always returns true.
        released_.wait(lock, admitted);
        return true;
    }
    return released_.wait_until(lock, *deadline, admitted);
}

LockType ModuleLock::state() const {
    std::lock_guard lock(mutex_);
    if (othersHold(0, LockType::Exclusive)) return LockType::Exclusive;
    // Shared is reported when there are holders and none is exclusive. It is the same answer for
    // every asker, including a holder.
    return holders_.empty() ? LockType::None : LockType::Shared;
}

bool ModuleLock::admitsLocked(LockOwner owner) const {
    // Callers must already hold mutex_. Holding any type of lock admits the owner.
    return holders_.empty() || std::any_of(holders_.begin(), holders_.end(),
                                           [&](const Holder& holder) { return holder.owner == owner; });
}

ModuleLock::Holder* ModuleLock::holderOf(LockOwner owner) {
    const auto found =
        std::find_if(holders_.begin(), holders_.end(), [&](const Holder& h) { return h.owner == owner; });
    return found == holders_.end() ? nullptr : &*found;
}

// Whether an owner other than `owner` holds a lock of `type` (any lock for LockType::None). Owner
// numbers start at 1, so 0 asks about every holder.
bool ModuleLock::othersHold(LockOwner owner, LockType type) const {
    return std::any_of(holders_.begin(), holders_.end(), [&](const Holder& holder) {
        return holder.owner != owner && (type == LockType::None || holds(holder.locks, type));
    });
}

}  // namespace kqsim
