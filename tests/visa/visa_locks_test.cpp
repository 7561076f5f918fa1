// viLock and viUnlock: sessions take turns on a module, on a chassis of the program's own and on a
// chassis server, where the locks also hold between programs and die with them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "chassis_server_process.h"
#include "kqsim/chassis_config.h"
#include "kqsim/chassis_link.h"
#include "kqsim/mainframe_in_use.h"
#include "visa.h"

namespace {

using Clock = std::chrono::steady_clock;

// Tests viLock and viUnlock on one module, run against a chassis of this process and against a
// chassis server process. The fixture opens a resource manager, and open() adds sessions on the
// module with a short timeout. write() and lockState() are the probes that show whether a session
// is admitted. The python test and the served test start child programs, so the lock rules can be
// checked across processes. The module's resource string, opened by every session here.
constexpr const char* kKq7120 = "VXI0::24::INSTR";
// Session timeout in milliseconds, kept short so that refused writes come back quickly.
constexpr ViUInt32 kTimeout = 200;

enum class Chassis { OfTheProgram, Served };

std::string nameOf(const testing::TestParamInfo<Chassis>& info) {
    return info.param == Chassis::Served ? "Served" : "OfTheProgram";
}

class LocksTest : public testing::TestWithParam<Chassis> {
protected:
    void SetUp() override {
        if (GetParam() == Chassis::Served) {
            // The server object must outlive use_, which sends this process's chassis calls to its
            // socket.
            server_ = std::make_unique<kqvisatest::ChassisServerProcess>();
            use_ = std::make_unique<kqvisatest::UseChassisServer>(server_->socketPath());
        } else {
            kqsim::installChassis(kqsim::defaultChassis());
        }
        ASSERT_EQ(viOpenDefaultRM(&resourceManager_), VI_SUCCESS);
    }
    void TearDown() override {
        viClose(resourceManager_);
        // Runs for both parameters, so the next test starts from a null mainframe whichever
        // chassis this one used.
        kqsim::installMainframe(nullptr);
    }

    ViSession open(ViUInt32 timeout = kTimeout) {
        ViSession session = VI_NULL;
        EXPECT_EQ(viOpen(resourceManager_, kKq7120, VI_NULL, VI_NULL, &session), VI_SUCCESS);
        viSetAttribute(session, VI_ATTR_TMO_VALUE, timeout);
        return session;
    }
    static ViStatus write(ViSession session, const std::string& text = "*CLS") {
        const std::string line = text + "\n";
        ViUInt32 count = 0;
        return viWrite(session, reinterpret_cast<ViConstBuf>(line.data()), static_cast<ViUInt32>(line.size()),
                       &count);
    }
    static ViAccessMode lockState(ViSession session) {
        // 99 is no lock state, so a call that never fills the value cannot pass for VI_NO_LOCK.
        ViAccessMode state = 99;
        EXPECT_EQ(viGetAttribute(session, VI_ATTR_RSRC_LOCK_STATE, &state), VI_SUCCESS);
        return state;
    }

    std::unique_ptr<kqvisatest::ChassisServerProcess> server_;
    std::unique_ptr<kqvisatest::UseChassisServer> use_;
    ViSession resourceManager_ = VI_NULL;
};

TEST_P(LocksTest, AnExclusiveLockKeepsOtherSessionsOutUntilItsLastUnlock) {
    const ViSession holder = open();
    const ViSession other = open();
    ASSERT_EQ(viLock(holder, VI_EXCLUSIVE_LOCK, 0, VI_NULL, VI_NULL), VI_SUCCESS);
    // A second exclusive lock by the same session nests: two unlocks are needed below.
    EXPECT_EQ(viLock(holder, VI_EXCLUSIVE_LOCK, 0, VI_NULL, VI_NULL), VI_SUCCESS_NESTED_EXCLUSIVE);
    EXPECT_EQ(lockState(other), VI_EXCLUSIVE_LOCK);

    // The other session waits its timeout, then is refused; so is every operation on the module.
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(write(other), VI_ERROR_RSRC_LOCKED);
    // The refusal comes after the 200 ms timeout; 20 ms of slack allows for timer granularity.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(kTimeout - 20));
    // Timeout 0 makes each of the following refusals return at once instead of waiting 200 ms.
    viSetAttribute(other, VI_ATTR_TMO_VALUE, 0);
    ViUInt16 word = 0;
    EXPECT_EQ(viIn16(other, VI_A16_SPACE, 0x20, &word), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(viOut16(other, VI_A16_SPACE, 0x28, 1), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(viReadSTB(other, &word), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(viClear(other), VI_ERROR_RSRC_LOCKED);
    // A lock request waits its own 50 ms and then times out, rather than reporting the resource as
    // locked.
    EXPECT_EQ(viLock(other, VI_SHARED_LOCK, 50, VI_NULL, VI_NULL), VI_ERROR_TMO);
    EXPECT_EQ(write(holder), VI_SUCCESS);

    // The first unlock only undoes the nesting; the module stays locked, as the next write shows.
    EXPECT_EQ(viUnlock(holder), VI_SUCCESS_NESTED_EXCLUSIVE);
    EXPECT_EQ(write(other), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(viUnlock(holder), VI_SUCCESS);
    // A third unlock finds no lock left to release.
    EXPECT_EQ(viUnlock(holder), VI_ERROR_SESN_NLOCKED);
    EXPECT_EQ(write(other), VI_SUCCESS);
    EXPECT_EQ(lockState(other), VI_NO_LOCK);
}

TEST_P(LocksTest, ASharedLockAdmitsTheSessionsThatHaveItsKey) {
    const ViSession first = open();
    const ViSession second = open();
    // Timeout 0 lets the outsider's write fail at once.
    const ViSession outsider = open(0);
    ViChar key[VI_FIND_BUFLEN] = {};
    ASSERT_EQ(viLock(first, VI_SHARED_LOCK, 0, VI_NULL, key), VI_SUCCESS);
    // With no requested key, the lock generates a non-empty key and writes it into the buffer.
    EXPECT_NE(std::string(key), "");
    EXPECT_EQ(lockState(outsider), VI_SHARED_LOCK);

    ViChar other[VI_FIND_BUFLEN] = {};
    // A shared lock with a different key waits and times out.
    EXPECT_EQ(viLock(outsider, VI_SHARED_LOCK, 50, "another key", other), VI_ERROR_TMO);
    EXPECT_EQ(viLock(outsider, VI_EXCLUSIVE_LOCK, 50, VI_NULL, VI_NULL), VI_ERROR_TMO);
    EXPECT_EQ(write(outsider), VI_ERROR_RSRC_LOCKED);
    // The second session joins with the first one's key and gets that same key back.
    ASSERT_EQ(viLock(second, VI_SHARED_LOCK, 0, key, other), VI_SUCCESS);
    EXPECT_STREQ(other, key);
    EXPECT_EQ(write(first), VI_SUCCESS);
    EXPECT_EQ(write(second), VI_SUCCESS);
    // Locking again nests, and it returns the key already in force.
    EXPECT_EQ(viLock(first, VI_SHARED_LOCK, 0, VI_NULL, other), VI_SUCCESS_NESTED_SHARED);
    EXPECT_STREQ(other, key);

    EXPECT_EQ(viLock(first, 7, 0, VI_NULL, other), VI_ERROR_INV_LOCK_TYPE);
    // A 300-character key is refused outright.
    EXPECT_EQ(viLock(first, VI_SHARED_LOCK, 0, std::string(300, 'k').c_str(), other),
              VI_ERROR_INV_ACCESS_KEY);
}

TEST_P(LocksTest, ALockEndsWithItsSession) {
    const ViSession holder = open();
    // The write right after viClose would fail if the lock outlived the session.
    const ViSession other = open(0);  // no wait: the lock is gone when viClose returns
    ASSERT_EQ(viLock(holder, VI_EXCLUSIVE_LOCK, 0, VI_NULL, VI_NULL), VI_SUCCESS);
    ASSERT_EQ(viClose(holder), VI_SUCCESS);
    EXPECT_EQ(write(other), VI_SUCCESS);

    // Also when its resource manager closes it.
    ViSession manager = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&manager), VI_SUCCESS);
    ViSession owned = VI_NULL;
    // Passing VI_EXCLUSIVE_LOCK as the access mode takes the lock as part of opening the session.
    ASSERT_EQ(viOpen(manager, kKq7120, VI_EXCLUSIVE_LOCK, 0, &owned), VI_SUCCESS);
    EXPECT_EQ(write(other), VI_ERROR_RSRC_LOCKED);
    // Closing the manager closes the session it owns, and that releases the lock.
    ASSERT_EQ(viClose(manager), VI_SUCCESS);
    EXPECT_EQ(write(other), VI_SUCCESS);
}

TEST_P(LocksTest, AWaitingSessionGetsTheModuleWhenTheLockGoes) {
    const ViSession holder = open();
    // A 60-second timeout makes the writer wait for the lock instead of failing.
    const ViSession writer = open(60000);
    const ViSession locker = open();
    ASSERT_EQ(viLock(holder, VI_EXCLUSIVE_LOCK, 0, VI_NULL, VI_NULL), VI_SUCCESS);
    const Clock::time_point start = Clock::now();
    auto written = std::async(std::launch::async, [&] { return write(writer); });
    auto locked = std::async(std::launch::async,
                             [&] { return viLock(locker, VI_EXCLUSIVE_LOCK, 60000, VI_NULL, VI_NULL); });
    // Gives both threads time to start waiting before the lock is released.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(viUnlock(holder), VI_SUCCESS);
    // Both get their turn, in some order: the locker's lock ends when it unlocks.
    const ViStatus lockStatus = locked.get();
    EXPECT_EQ(lockStatus, VI_SUCCESS);
    // If the locker won the race, the writer stays blocked until the locker unlocks; 300 ms
    // without a finished write is taken to mean that.
    if (written.wait_for(std::chrono::milliseconds(300)) != std::future_status::ready) {
        EXPECT_EQ(viUnlock(locker), VI_SUCCESS);
    }
    EXPECT_EQ(written.get(), VI_SUCCESS);
    // Thirty seconds is far below the 60-second timeouts, so both calls must have been admitted,
    // not timed out.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30)) << "neither waited out its timeout";
}

TEST_P(LocksTest, PyVisaLocksSessions) {
    std::vector<std::string> environment;
    if (GetParam() == Chassis::Served) {
        environment.push_back(std::string(kqsim::kServerSocketVariable) + "=" + server_->socketPath());
    } else {
        // In-process case: the child gets an empty server variable and a runtime directory that
        // does not exist, so neither can give it a server socket.
        environment.push_back(std::string(kqsim::kServerSocketVariable) + "=");
        environment.push_back("XDG_RUNTIME_DIR=/nonexistent");
    }
    // Only when a preload library is configured does the python child load it, and leak detection
    // is then turned off.
    if (const char* preload = KQ_PYTHON_PRELOAD; *preload != '\0') {
        environment.push_back(std::string("LD_PRELOAD=") + preload);
        environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    }
    int status = -1;
    const std::string output = kqvisatest::runProgram("/usr/bin/python3", {KQ_LOCK_PEER, KQ_VISA_LIBRARY},
                                                      status, environment, true);
    EXPECT_EQ(status, 0) << output;
    // The exact text checks all six steps of the script, in order.
    EXPECT_EQ(output,
              "an exclusive lock keeps the other session out: ok\n"
              "after unlock the other session is admitted: ok\n"
              "a shared lock keeps a session without its key out: ok\n"
              "a session with the key is admitted: ok\n"
              "lock_context locks: ok\n"
              "after lock_context the other session is admitted: ok\n");
}

INSTANTIATE_TEST_SUITE_P(Chassis, LocksTest, testing::Values(Chassis::OfTheProgram, Chassis::Served), nameOf);

TEST(ServedLocksTest, ALockHoldsAgainstOtherProgramsAndDiesWithItsProgram) {
    kqvisatest::ChassisServerProcess server;
    kqvisatest::UseChassisServer use(server.socketPath());
    const std::vector<std::string> environment{std::string(kqsim::kServerSocketVariable) + "=" +
                                               server.socketPath()};
    ViSession manager = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&manager), VI_SUCCESS);
    ViSession session = VI_NULL;
    ASSERT_EQ(viOpen(manager, kKq7120, VI_NULL, VI_NULL, &session), VI_SUCCESS);
    viSetAttribute(session, VI_ATTR_TMO_VALUE, kTimeout);

    ASSERT_EQ(viLock(session, VI_EXCLUSIVE_LOCK, 0, VI_NULL, VI_NULL), VI_SUCCESS);
    int status = -1;
    // A separate probe process tries to write while this process holds the lock, and it prints the
    // status in decimal.
    EXPECT_EQ(kqvisatest::runProgram(KQ_CHASSIS_PROBE, {"try-write", kKq7120, "*CLS"}, status, environment),
              std::to_string(static_cast<long>(VI_ERROR_RSRC_LOCKED)) + "\n");
    ASSERT_EQ(viUnlock(session), VI_SUCCESS);

    kqvisatest::ProgramDialog holder(KQ_CHASSIS_PROBE, {"hold-lock", kKq7120}, environment);
    // The holder prints 0 once it holds the lock; reading that line orders the check below after
    // it.
    ASSERT_EQ(holder.readLine(), "0");
    const std::string line = "*CLS\n";
    ViUInt32 count = 0;
    EXPECT_EQ(viWrite(session, reinterpret_cast<ViConstBuf>(line.data()), 5, &count), VI_ERROR_RSRC_LOCKED);
    ::kill(holder.pid(), SIGKILL);
    holder.wait();
    // A 5-second timeout lets the write wait while the server notices the death and drops the
    // lock.
    viSetAttribute(session, VI_ATTR_TMO_VALUE, 5000);
    EXPECT_EQ(viWrite(session, reinterpret_cast<ViConstBuf>(line.data()), 5, &count), VI_SUCCESS);
    viClose(manager);
}

}  // namespace
