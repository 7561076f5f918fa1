// The module lock's rules: exclusive and shared locks, access keys, nesting, releases, and the
// waits of callers on their own threads.
#include "kqsim/module_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using kqsim::LockOutcome;
using kqsim::LockType;
using kqsim::ModuleLock;

// Unlock reports an outcome of its own, while Release yields none, so a Release step's expected
// outcome stays the Done that outcome starts with.
enum class Act { LockExclusive, LockShared, Unlock, Release };

// `key` "=" stands for the key the scenario's first shared lock got.
struct Step {
    // The character is cast to a LockOwner, so 'a', 'b' and 'c' become three distinct owners.
    char owner;
    Act act;
    // An empty key requests no particular key, and "=" is replaced by the key recorded in
    // firstKey.
    std::string key;
    LockOutcome expected;
    // The lock's state() must equal this after the step, whatever the outcome was.
    LockType stateAfter;
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

// These short aliases keep the scenario table readable and are also passed straight to tryLock.
constexpr auto X = LockType::Exclusive;
constexpr auto S = LockType::Shared;
constexpr auto N = LockType::None;

TEST(ModuleLockTest, LocksFollowTheirRules) {
    const Scenario scenarios[] = {
        {"an exclusive lock nests and keeps everyone else out",
         {{'a', Act::LockExclusive, "", LockOutcome::Done, X},
          {'a', Act::LockExclusive, "", LockOutcome::NestedExclusive, X},
          {'b', Act::LockExclusive, "", LockOutcome::Busy, X},
          {'b', Act::LockShared, "", LockOutcome::Busy, X},
          {'a', Act::Unlock, "", LockOutcome::NestedExclusive, X},
          {'a', Act::Unlock, "", LockOutcome::Done, N},
          {'a', Act::Unlock, "", LockOutcome::NotLocked, N},
          {'b', Act::LockExclusive, "", LockOutcome::Done, X}}},
        {"a shared lock admits the owners with its key",
         {{'a', Act::LockShared, "", LockOutcome::Done, S},
          {'b', Act::LockShared, "another", LockOutcome::Busy, S},
          {'b', Act::LockShared, "", LockOutcome::Busy, S},
          {'b', Act::LockShared, "=", LockOutcome::Done, S},
          {'a', Act::LockShared, "", LockOutcome::NestedShared, S},
          {'c', Act::LockExclusive, "", LockOutcome::Busy, S},
          {'a', Act::Unlock, "", LockOutcome::NestedShared, S},
          {'a', Act::Unlock, "", LockOutcome::Done, S},
          {'b', Act::Unlock, "", LockOutcome::Done, N},
          {'c', Act::LockShared, "mine", LockOutcome::Done, S}}},
        {"one owner holds both kinds; unlock releases the last taken",
         {{'a', Act::LockShared, "k", LockOutcome::Done, S},
          {'a', Act::LockExclusive, "", LockOutcome::Done, X},
          {'b', Act::LockShared, "k", LockOutcome::Busy, X},
          {'a', Act::Unlock, "", LockOutcome::NestedShared, S},
          {'b', Act::LockShared, "k", LockOutcome::Done, S},
          {'a', Act::LockExclusive, "", LockOutcome::Busy, S}}},
        {"a release ends every lock of its owner",
         {{'a', Act::LockExclusive, "", LockOutcome::Done, X},
          {'a', Act::LockExclusive, "", LockOutcome::NestedExclusive, X},
          {'a', Act::Release, "", LockOutcome::Done, N},
          {'b', Act::LockExclusive, "", LockOutcome::Done, X}}},
    };
    // Each scenario starts from a fresh lock and an empty firstKey, so no key or holder carries
    // over between scenarios.
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        ModuleLock lock;
        std::string firstKey;
        int number = 0;
        for (const Step& step : scenario.steps) {
            SCOPED_TRACE("step " + std::to_string(++number));
            const kqsim::LockOwner owner = static_cast<kqsim::LockOwner>(step.owner);
            // Release leaves this default unchanged, which is why Release steps expect Done.
            LockOutcome outcome = LockOutcome::Done;
            switch (step.act) {
                case Act::LockExclusive:
                    outcome = lock.tryLock(owner, X, step.key).outcome;
                    break;
                case Act::LockShared: {
                    // If no shared lock has been granted yet, firstKey is still empty, so "=" then
                    // asks for no particular key.
                    const auto granted = lock.tryLock(owner, S, step.key == "=" ? firstKey : step.key);
                    outcome = granted.outcome;
                    // A Busy grant yields no usable key, so only granted locks are recorded or
                    // checked.
                    if (outcome != LockOutcome::Busy) {
                        // The first granted key is kept: in the second scenario, owner a asks with
                        // no key, and owner b then gets in by presenting a's key through "=".
                        if (firstKey.empty()) firstKey = granted.key;
                        // A granted shared lock always carries a key, even when the request gave
                        // none.
                        EXPECT_FALSE(granted.key.empty());
                        // A named key such as "k" or "mine" must come back unchanged.
                        if (!step.key.empty() && step.key != "=") {
                            EXPECT_EQ(granted.key, step.key);
                        }
                    }
                    break;
                }
                case Act::Unlock:
                    outcome = lock.unlock(owner);
                    break;
                case Act::Release:
                    lock.release(owner);
                    break;
            }
            // Both the outcome and the resulting state are checked after every step, so a wrong
            // state is caught even when the outcome is right.
            EXPECT_EQ(outcome, step.expected);
            EXPECT_EQ(lock.state(), step.stateAfter);
        }
    }
}

// An unlocked module admits anyone, but a locked one admits only its holders.
TEST(ModuleLockTest, OnlyHoldersAreAdmittedWhileTheModuleIsLocked) {
    ModuleLock lock;
    EXPECT_TRUE(lock.admits(1));
    ASSERT_EQ(lock.tryLock(1, S, "k").outcome, LockOutcome::Done);
    ASSERT_EQ(lock.tryLock(2, S, "k").outcome, LockOutcome::Done);
    EXPECT_TRUE(lock.admits(1));
    EXPECT_TRUE(lock.admits(2));
    EXPECT_FALSE(lock.admits(3));
    // Owner 3 is admitted only once both shared holders are gone.
    lock.release(1);
    lock.release(2);
    EXPECT_TRUE(lock.admits(3));
}

TEST(ModuleLockTest, WaitersGetTheModuleWhenItIsReleasedOrGiveUpAtTheirDeadline) {
    ModuleLock lock;
    ASSERT_EQ(lock.tryLock(1, X, "").outcome, LockOutcome::Done);
    // Owner 1 holds the exclusive lock, so both 20 ms waits end at their deadlines: admit returns
    // false and lock returns Busy.
    EXPECT_FALSE(lock.admit(2, kqsim::deadlineAfter(std::chrono::milliseconds(20))));
    EXPECT_EQ(lock.lock(2, X, "", kqsim::deadlineAfter(std::chrono::milliseconds(20))).outcome,
              LockOutcome::Busy);

    // A nullopt deadline makes admit wait with no limit, so this thread waits until the module is
    // free.
    auto admitted = std::async(std::launch::async, [&] { return lock.admit(2, std::nullopt); });
    auto locked = std::async(std::launch::async, [&] {
        return lock.lock(3, S, "k", kqsim::deadlineAfter(std::chrono::minutes(1))).outcome;
    });
    // The sleep gives both waiters time to block before owner 1 unlocks.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(lock.unlock(1), LockOutcome::Done);
    // Owner 3 takes the shared lock as soon as owner 1 unlocks, while owner 2 keeps waiting.
    EXPECT_EQ(locked.get(), LockOutcome::Done);
    EXPECT_FALSE(lock.admits(2)) << "the shared lock of owner 3 keeps owner 2 out again";
    // Releasing owner 3 frees the module, so owner 2's admit finally returns true.
    lock.release(3);
    EXPECT_TRUE(admitted.get());
}

}  // namespace
