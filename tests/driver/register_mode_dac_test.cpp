// Register-mode DAC writes with their clamped pauses, and arming the ARB through its register.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "blocking_delay.h"
#include "driver_test_support.h"
#include "kq7120.h"
#include "kqvisa/bus_trace.h"
#include "kqvisa/fault_injection.h"

namespace {

using kqtest::DriverTest;
using Lines = std::vector<std::string>;

class RegisterModeDac : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        session = open(kqtest::kKq7120Descriptor);
        // Each wait records its seconds and the trace length at that moment, so marks[i] is the
        // number of bus calls made before wait i.
        kq7120::observeWaitsForTests([this](double seconds) {
            waits.push_back(seconds);
            // Where the wait falls among the bus calls.
            marks.push_back(kqvisa::trace().size());
        });
    }
    void TearDown() override {
        // The observer captures this and must be cleared before the fixture goes away, or a later
        // wait would call into a destroyed object.
        kq7120::observeWaitsForTests({});
        DriverTest::TearDown();
    }
    ViSession session = 0;
    std::vector<double> waits;
    std::vector<std::size_t> marks;
};

TEST_F(RegisterModeDac, WritesEachChannelThenPauses) {
    const ViInt16 channels[] = {3, 16, 1};
    const ViInt16 codes[] = {0x1234, -1, 0};
    ASSERT_EQ(kq7120_regModeDacWrt(session, 3, channels, codes, 0.25), VI_SUCCESS);
    // Each channel costs two writes: channel minus one to 0x28 (3 gives 2, 16 gives 15), then the
    // code to 0x2A. -1 goes out as 65535 and 0x1234 as 4660.
    EXPECT_EQ(busLog(), (Lines{"out16 0x28 2", "out16 0x2A 4660", "out16 0x28 15", "out16 0x2A 65535",
                               "out16 0x28 0", "out16 0x2A 0"}));
    EXPECT_EQ(waits, (std::vector<double>{0.25, 0.25, 0.25})) << "also after the last channel";
    // Marks of 2, 4 and 6 place one wait after each pair of writes, including the last pair.
    EXPECT_EQ(marks, (std::vector<std::size_t>{2, 4, 6}));
    EXPECT_EQ(kqtest::kqModule(24).dacCode(3), 0x1234) << "written unchanged, in the module's format";
    EXPECT_EQ(kqtest::kqModule(24).dacCode(16), 0xFFFF);
}

TEST_F(RegisterModeDac, PausesAreHeldBetweenOneMillisecondAndOneSecond) {
    struct Case {
        double asked;
        double waited;
    };
    // Requests below 0.001 become 0.001, yet 0.000999 is kept. Above 1.0, 1.000001 is kept while
    // 1.0000011 and 5.0 become 1.0.
    const Case cases[] = {
        {0.0, 0.001},   {-1.0, 0.001},        {0.0009, 0.001},  {0.000999, 0.000999},
        {0.002, 0.002}, {1.000001, 1.000001}, {1.0000011, 1.0}, {5.0, 1.0},
    };
    const ViInt16 channels[] = {1, 2};
    const ViInt16 codes[] = {0, 0};
    for (const auto& c : cases) {
        waits.clear();
        EXPECT_EQ(kq7120_regModeDacWrt(session, 2, channels, codes, c.asked), VI_SUCCESS);
        EXPECT_EQ(waits, (std::vector<double>{c.waited, c.waited})) << c.asked;
    }
    waits.clear();
    ASSERT_EQ(kq7120_regModeDacWrt(session, 1, channels, codes, 5.0), VI_SUCCESS);
    EXPECT_TRUE(waits.empty()) << "one channel: no pause";
}

TEST_F(RegisterModeDac, ChannelsAreCheckedBeforeAnyWrite) {
    const ViInt16 codes[] = {0, 0, 0};
    // Channels run 1 to 16; 0, 17 and -1 each fail with VI_ERROR_PARAMETER3.
    for (const ViInt16 bad : {0, 17, -1}) {
        const ViInt16 channels[] = {1, 2, bad};
        EXPECT_EQ(kq7120_regModeDacWrt(session, 3, channels, codes, 0.0), VI_ERROR_PARAMETER3) << bad;
    }
    const ViInt16 channels[] = {1, 2, 3};
    EXPECT_EQ(kq7120_regModeDacWrt(session, 3, nullptr, codes, 0.0), VI_ERROR_PARAMETER3);
    EXPECT_EQ(kq7120_regModeDacWrt(session, 3, channels, nullptr, 0.0), VI_ERROR_PARAMETER4);
    // A bad channel or a null array stops the call before any bus traffic or wait.
    EXPECT_TRUE(kqvisa::trace().empty());
    EXPECT_TRUE(waits.empty());
}

TEST_F(RegisterModeDac, EveryChannelIsWrittenAndTheLastWriteDecides) {
    const ViInt16 channels[] = {1, 2};
    const ViInt16 codes[] = {1, 2};
    // Armed at 1, all four writes still go out and the call succeeds. Armed at 4, the last data
    // write, the bus error comes back.
    kqvisa::failCall(kqvisa::Op::Out16, VI_ERROR_BERR, 1);
    EXPECT_EQ(kq7120_regModeDacWrt(session, 2, channels, codes, 0.0), VI_SUCCESS);
    EXPECT_EQ(calls(kqvisa::Op::Out16).size(), 4u);
    kqvisa::clearTrace();
    kqvisa::failCall(kqvisa::Op::Out16, VI_ERROR_BERR, 4);
    EXPECT_EQ(kq7120_regModeDacWrt(session, 2, channels, codes, 0.0), VI_ERROR_BERR);
    // With session 0 the status comes from VISA, not from the driver's own checks.
    EXPECT_EQ(kq7120_regModeDacWrt(0, 2, channels, codes, 0.0), VI_ERROR_INV_OBJECT) << "VISA's answer";
}

TEST_F(RegisterModeDac, RealPausesAreWaited) {
    kq7120::observeWaitsForTests({});
    // Real waits are restored here; with 0.0 asked, each of the three channels waits 1 ms, so at
    // least 3 ms pass.
    kq7120::scaleWaitsForTests(1.0);
    const ViInt16 channels[] = {1, 2, 3};
    const ViInt16 codes[] = {0, 0, 0};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(kq7120_regModeDacWrt(session, 3, channels, codes, 0.0), VI_SUCCESS);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3));
}

TEST_F(RegisterModeDac, ArmAndTheVoltageVariant) {
    ASSERT_EQ(kq7120_regModeArmArb(session), VI_SUCCESS);
    // Arming is one write of 0 to 0x2C, after which the simulated module reports itself armed.
    EXPECT_EQ(busLog(), (Lines{"out16 0x2C 0"}));
    EXPECT_TRUE(kqtest::kqModule(24).arbArmed());
    kqvisa::clearTrace();
    EXPECT_EQ(kq7120_regModeArmArb(0), VI_ERROR_INV_OBJECT);
    const ViInt16 channels[] = {40};
    const ViReal64 volts[] = {99.0};
    EXPECT_EQ(kq7120_regModeDacVolts(session, 1, channels, volts, 2.0), VI_SUCCESS);
    // Both volt calls, one with channel 40 and 99 V and one with session 0 and a negative count,
    // return success without any bus call or wait; the failed arm with session 0 leaves no trace
    // either.
    EXPECT_EQ(kq7120_regModeDacVolts(0, -3, nullptr, nullptr, -1.0), VI_SUCCESS);
    EXPECT_TRUE(kqvisa::trace().empty());
    EXPECT_TRUE(waits.empty());
}

}  // namespace
