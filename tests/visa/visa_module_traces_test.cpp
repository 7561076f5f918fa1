// The traces of all of a module's channels in one call are those the per-channel call gives, on a
// chassis of this process and through a chassis server, and the call stays within the caller's
// buffers and counts.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "chassis_server_process.h"
#include "kqsim/chassis_config.h"
#include "kqsim/mainframe_in_use.h"
#include "kqsim/output_monitor.h"
#include "visa.h"

namespace {

using kqvisatest::ChassisServerProcess;
using kqvisatest::UseChassisServer;

// Compares the all-channels trace call with the per-channel call on the default chassis. The
// chassis is either installed in this process or reached through a server of the test's own,
// chosen by the bool parameter. stepEveryChannel writes level commands so that every channel holds
// its own trace. channelTrace is the per-channel reference, and the first test checks each
// channel's slot of the module call against it for several windows and buffer sizes. The second
// test checks that the module call writes no counts beyond its channels and returns -1 for bad
// arguments or a bad module. Logical address of the 16-channel module that both tests read.
constexpr unsigned kKq7120 = 24;
// An address holding a module of another kind, which the module call refuses.
constexpr unsigned kForeign = 32;
// An address holding a module that the tests give 8 channels.
constexpr unsigned kKq7110 = 40;

struct Trace {
    std::vector<double> times;
    std::vector<double> volts;
    // Equality compares every time and voltage exactly, with no tolerance.
    friend bool operator==(const Trace&, const Trace&) = default;
};

// The chassis the test reads: the default one, in this process or served by a server of the test's
// own.
class ModuleTracesTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) {
            server_ = std::make_unique<ChassisServerProcess>();
            use_ = std::make_unique<UseChassisServer>(server_->socketPath());
        } else {
            kqsim::installChassis(kqsim::defaultChassis());
        }
    }
    void TearDown() override {
        // Both are released before the mainframe is reset, use_ before the server it points at.
        use_.reset();
        server_.reset();
        kqsim::installMainframe(nullptr);
    }

    // Channel c of the module steps through c + 1 levels, so the channels have traces of their own
    // lengths; nothing plays, so the samples stay as they are while the test reads them.
    static void stepEveryChannel(unsigned logicalAddress, int channels) {
        ViSession resourceManager = VI_NULL;
        ASSERT_EQ(viOpenDefaultRM(&resourceManager), VI_SUCCESS);
        ViSession session = VI_NULL;
        const std::string resource = "VXI0::" + std::to_string(logicalAddress) + "::INSTR";
        ASSERT_EQ(viOpen(resourceManager, resource.c_str(), VI_NULL, VI_NULL, &session), VI_SUCCESS);
        for (int channel = 1; channel <= channels; ++channel) {
            for (int step = 0; step <= channel; ++step) {
                // The level cycles through -0.625, 0, 0.625 and 1.25 V as step % 4 runs 0 to 3, so
                // each write differs from the one before. Channel 1 gets -0.625 then 0.
                const std::string command = "SOUR:VOLT:LEV " + std::to_string(0.625 * (step % 4 - 1)) +
                                            ",(@" + std::to_string(channel) + ")\n";
                ViUInt32 count = 0;
                ASSERT_EQ(viWrite(session, reinterpret_cast<ViConstBuf>(command.data()),
                                  static_cast<ViUInt32>(command.size()), &count),
                          VI_SUCCESS);
            }
        }
        viClose(resourceManager);
    }

    std::unique_ptr<ChassisServerProcess> server_;
    std::unique_ptr<UseChassisServer> use_;
};

Trace channelTrace(unsigned logicalAddress, int channel, double start, double end, int columns,
                   int maxPoints) {
    // At least one element, so the reader gets a real buffer even when maxPoints is 0.
    std::vector<double> times(static_cast<std::size_t>(std::max(maxPoints, 1)));
    std::vector<double> volts(times.size());
    const int count = kqsim_readChannelTrace(0, logicalAddress, channel, start, end, columns, times.data(),
                                             volts.data(), maxPoints);
    EXPECT_GE(count, 0) << "channel " << channel;
    // A negative count leaves an empty trace after the failed expectation has been reported.
    times.resize(static_cast<std::size_t>(std::max(count, 0)));
    volts.resize(times.size());
    return {times, volts};
}

TEST_P(ModuleTracesTest, GivesWhatThePerChannelCallGivesForEachChannel) {
    stepEveryChannel(kKq7120, 16);
    const double now = kqsim_chassisTime();
    // A positive chassis time means the level writes advanced the chassis clock, so the windows
    // below have samples to cover.
    ASSERT_GT(now, 0.0);
    struct Case {
        const char* what;
        double start;
        int columns;
        int maxPoints;
    };
    // A held step takes two points, so channel 16 (17 levels) has 34 points before thinning.
    const Case cases[] = {
        {"every sample of every channel", 0.0, 100, 2 * 100 + 3},
        {"thinned to a few columns", 0.0, 3, 2 * 3 + 3},
        {"buffers smaller than the longer traces", 0.0, 100, 5},
        {"no points asked", 0.0, 100, 0},
        {"a window after the last sample", now, 100, 2 * 100 + 3},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // The module call lays channels out channel-major: channel c's points start at (c - 1) *
        // maxPoints. For maxPoints 5, channel 3 starts at element 10.
        const std::size_t room = 16 * static_cast<std::size_t>(test.maxPoints);
        std::vector<double> times(room);
        std::vector<double> volts(room);
        std::array<int, 16> counts{};
        // -7 is no valid count, so any count the call left unwritten would stand out.
        counts.fill(-7);
        ASSERT_EQ(kqsim_readModuleTraces(0, kKq7120, test.start, now + 1.0, test.columns, 16, times.data(),
                                         volts.data(), test.maxPoints, counts.data()),
                  16);
        for (int channel = 1; channel <= 16; ++channel) {
            // The slice for each channel starts at its own slot, even when the previous channel
            // filled less than its room.
            const std::size_t first = static_cast<std::size_t>(channel - 1) * test.maxPoints;
            const auto count = static_cast<std::size_t>(counts[channel - 1]);
            const Trace all{{times.begin() + first, times.begin() + first + count},
                            {volts.begin() + first, volts.begin() + first + count}};
            // Each slot must equal a separate per-channel read with the same window, columns and
            // maxPoints, including the truncated and empty cases.
            EXPECT_EQ(all,
                      channelTrace(kKq7120, channel, test.start, now + 1.0, test.columns, test.maxPoints))
                << "channel " << channel;
        }
    }
}

TEST_P(ModuleTracesTest, KeepsToTheCallersCountsAndRefusesWhatIsNoModule) {
    stepEveryChannel(kKq7110, 8);
    const double now = kqsim_chassisTime();
    // 23 points per channel, the 2 * columns + 3 room used in the first test, for 10 columns.
    constexpr int kPoints = 2 * 10 + 3;
    std::vector<double> times(16 * kPoints);
    std::vector<double> volts(16 * kPoints);
    std::array<int, 16> counts{};
    counts.fill(-7);
    // A module of 8 channels reads 8 and leaves the caller's other counts alone.
    EXPECT_EQ(kqsim_readModuleTraces(0, kKq7110, 0.0, now, 10, 16, times.data(), volts.data(), kPoints,
                                     counts.data()),
              8);
    // The eighth count is written, and the ninth keeps the -7 fill.
    EXPECT_GT(counts[7], 0);
    EXPECT_EQ(counts[8], -7);
    // Fewer channels than the module has: only those.
    counts.fill(-7);
    // The 16-channel module, asked for only 3 channels, returns 3 and touches no count past them.
    EXPECT_EQ(kqsim_readModuleTraces(0, kKq7120, 0.0, now, 10, 3, times.data(), volts.data(), kPoints,
                                     counts.data()),
              3);
    EXPECT_EQ(counts[3], -7);

    struct Refused {
        const char* what;
        unsigned interfaceNumber;
        unsigned logicalAddress;
        int channels;
        bool withBuffers;
        bool withCounts;
    };
    // Each case breaks exactly one argument: zero or negative channels, null counts or buffers, an
    // empty address, a module of another kind, a missing interface, or numbers outside any
    // address.
    const Refused refused[] = {
        {"no channels", 0, kKq7120, 0, true, true},
        {"a negative channel count", 0, kKq7120, -1, true, true},
        {"no counts", 0, kKq7120, 16, true, false},
        {"no buffers for the points", 0, kKq7120, 16, false, true},
        {"no module there", 0, 30, 16, true, true},
        {"a module of another kind", 0, kForeign, 16, true, true},
        {"no such interface", 3, kKq7120, 16, true, true},
        {"numbers beyond any address", 70000, 70000, 16, true, true},
    };
    for (const Refused& test : refused) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(kqsim_readModuleTraces(test.interfaceNumber, test.logicalAddress, 0.0, now, 10,
                                         test.channels, test.withBuffers ? times.data() : nullptr,
                                         test.withBuffers ? volts.data() : nullptr, kPoints,
                                         test.withCounts ? counts.data() : nullptr),
                  -1);
    }
}

INSTANTIATE_TEST_SUITE_P(InProcessAndServed, ModuleTracesTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Names the two instantiations InProcess and Served after the bool
                             // parameter.
                             return info.param ? "Served" : "InProcess";
                         });

}  // namespace
