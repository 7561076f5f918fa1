// Arguments that are no numbers or name no work: a real that is NaN or infinite, and a count of 0 or
// less, give the parameter error of their position before anything reaches the module.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "driver_test_support.h"
#include "kq7120.h"
#include "kqvisa/bus_trace.h"

namespace {

using kqtest::DriverTest;

// Single-precision values go to the float parameters (voltages, scan tables, memory arrays);
// double ones go to the timer, the demonstration period and the DAC pause.
constexpr float kNanSingle = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinitySingle = std::numeric_limits<float>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

class ArgumentChecks : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        session = open(kqtest::kKq7120Descriptor);
    }

    // Messages, register writes and block moves: what would reach the module.
    static std::size_t busTraffic() {
        // This counts what the trace holds since the last clearTrace, so each case clears the
        // trace first. Zero means no message, 16-bit register write or block move reached the
        // module.
        return sent().size() + calls(kqvisa::Op::Out16).size() + calls(kqvisa::Op::MoveOut16).size();
    }

    ViSession session = 0;
};

// Each case pairs a label for failure output with a call on the open session and the status it
// must return.
struct Case {
    const char* what;
    std::function<ViStatus(ViSession)> call;
    ViStatus expected;
};

TEST_F(ArgumentChecks, NonNumbersAndEmptyCountsAreRefusedBeforeTheBus) {
    // Each buffer is valid apart from the NaNs planted in it, so the one argument refused in each
    // case is the one its label names.
    const ViInt16 channels[] = {1, 2};
    const ViInt16 codes[] = {100, -100};
    const ViUInt16 words[] = {100, 200};
    const ViReal64 volts[] = {1.0, 2.0};
    std::vector<ViReal32> memoryArray(16, 1.0F);
    // The NaN sits at element 7 of 16, so the check must look past the first values.
    memoryArray[7] = kNanSingle;
    const ViReal32 tableWithNan[] = {1.0F, kNanSingle};
    const ViReal32 table[] = {1.0F, 2.0F};
    const ViInt16 sequence[] = {0};

    // The expected statuses number the arguments with the session as parameter 1. For example, in
    // setupVoltage(s, volts, channels, count) the volts are parameter 2 and the count is parameter
    // 4. The second group passes counts of 0 or below with otherwise valid data.
    const Case cases[] = {
        {"voltage NaN", [&](ViSession s) { return kq7120_setupVoltage(s, kNanSingle, channels, 2); },
         VI_ERROR_PARAMETER2},
        {"voltage +inf", [&](ViSession s) { return kq7120_setupVoltage(s, kInfinitySingle, channels, 2); },
         VI_ERROR_PARAMETER2},
        {"voltage -inf", [&](ViSession s) { return kq7120_setupVoltage(s, -kInfinitySingle, channels, 2); },
         VI_ERROR_PARAMETER2},
        {"memory array NaN", [&](ViSession s) { return kq7120_memorySetup(s, 1, memoryArray.data()); },
         VI_ERROR_PARAMETER3},
        {"scan list NaN", [&](ViSession s) { return kq7120_setupScanList(s, 1, tableWithNan, 2); },
         VI_ERROR_PARAMETER3},
        {"scan entry NaN", [&](ViSession s) { return kq7120_setupScanListAtIndex(s, 1, 5, kNanSingle); },
         VI_ERROR_PARAMETER4},
        {"timer NaN", [&](ViSession s) { return kq7120_setupTimer(s, kNan); }, VI_ERROR_PARAMETER2},
        {"timer +inf", [&](ViSession s) { return kq7120_setupTimer(s, kInfinity); }, VI_ERROR_PARAMETER2},
        {"timer -inf", [&](ViSession s) { return kq7120_setupTimer(s, -kInfinity); }, VI_ERROR_PARAMETER2},
        {"demonstration period NaN", [&](ViSession s) { return kq7120_arbScpi(s, 2, codes, kNan); },
         VI_ERROR_PARAMETER4},
        {"demonstration period inf", [&](ViSession s) { return kq7120_arbScpi(s, 2, codes, kInfinity); },
         VI_ERROR_PARAMETER4},
        {"DAC pause NaN", [&](ViSession s) { return kq7120_regModeDacWrt(s, 2, channels, codes, kNan); },
         VI_ERROR_PARAMETER5},
        {"DAC pause inf", [&](ViSession s) { return kq7120_regModeDacWrt(s, 1, channels, codes, kInfinity); },
         VI_ERROR_PARAMETER5},

        {"DAC channels 0", [&](ViSession s) { return kq7120_regModeDacWrt(s, 0, channels, codes, 0.01); },
         VI_ERROR_PARAMETER2},
        {"DAC channels -5", [&](ViSession s) { return kq7120_regModeDacWrt(s, -5, channels, codes, 0.01); },
         VI_ERROR_PARAMETER2},
        {"demonstration samples 0", [&](ViSession s) { return kq7120_arbScpi(s, 0, codes, 0.001); },
         VI_ERROR_PARAMETER2},
        {"ARB codes 0", [&](ViSession s) { return kq7120_arbLoadData(s, 1, 1, words, 0); },
         VI_ERROR_PARAMETER5},
        {"ARB text 0", [&](ViSession s) { return kq7120_arbLoadText(s, 1, 1, codes, 0); },
         VI_ERROR_PARAMETER5},
        {"ARB volts 0", [&](ViSession s) { return kq7120_arbLoadVoltage(s, 1, 1, 0, volts, 0); },
         VI_ERROR_PARAMETER6},
        {"FIFO volts 0", [&](ViSession s) { return kq7120_loadFIFOVoltage(s, 1, 0, volts, 0); },
         VI_ERROR_PARAMETER5},
        {"FIFO codes 0", [&](ViSession s) { return kq7120_loadFIFO_Data(s, words, 0); }, VI_ERROR_PARAMETER3},
        {"voltage channels 0", [&](ViSession s) { return kq7120_setupVoltage(s, 1.0F, channels, 0); },
         VI_ERROR_PARAMETER4},
        {"range channels 0", [&](ViSession s) { return kq7120_setupVoltageRange(s, 0, channels, 0); },
         VI_ERROR_PARAMETER4},
        {"scan mode channels 0",
         [&](ViSession s) { return kq7120_setupScanMode(s, kq7120_SCAN_MODE_ON, channels, 0); },
         VI_ERROR_PARAMETER4},
        {"scan list 0", [&](ViSession s) { return kq7120_setupScanList(s, 1, table, 0); },
         VI_ERROR_PARAMETER4},
        {"scan list read 0",
         [&](ViSession s) {
             // The third argument, 0, is the count refused; the one-element buffer is never
             // needed.
             ViReal32 read[1] = {};
             return kq7120_queryScanList(s, 1, 0, 1, read);
         },
         VI_ERROR_PARAMETER3},
        {"sequence 0", [&](ViSession s) { return kq7120_arbDefineSequence(s, sequence, 0); },
         VI_ERROR_PARAMETER3},
    };
    // The trace is cleared per case so that busTraffic sees only that call; the label names the
    // case on failure.
    for (const Case& c : cases) {
        kqvisa::clearTrace();
        EXPECT_EQ(c.call(session), c.expected) << c.what;
        EXPECT_EQ(busTraffic(), 0u) << c.what;
    }
}

// The compound functions name the step that refused the value; that step sent nothing.
TEST_F(ArgumentChecks, CompoundFunctionsStopAtTheStepWithTheNan) {
    const ViInt16 channels[] = {3};
    // The compound call sets the trigger first and the voltage second. A NaN voltage returns that
    // step's own code rather than a parameter error.
    ASSERT_EQ(kq7120_setupAndWriteToDAC(session, kq7120_TRIG_SRC_AUTO, kq7120_SLOPE_POSITIVE, kNanSingle,
                                        channels, 1),
              kq7120_ERROR_SETTING_OUTPUT_VOLTAGE);
    const ViReal32 table[] = {1.0F, kNanSingle};
    // The NaN in the scan table's second entry stops the scan-list step, which returns its own
    // error code.
    ASSERT_EQ(kq7120_setupScanListParams(session, 3, kq7120_SCAN_MODE_ON, 2, table, 2),
              kq7120_ERROR_SETTING_SCAN_LIST);
    // Earlier steps may have sent their commands; only the voltage and scan-table commands must be
    // absent.
    for (const std::string& message : sent()) {
        EXPECT_EQ(message.find("SOUR:VOLT:LEV"), std::string::npos) << message;
        EXPECT_EQ(message.find("SCAN:TABL"), std::string::npos) << message;
    }
    // The simulated module at address 24 is read directly, to show that the refused NaN never
    // changed channel 3's DAC code.
    EXPECT_EQ(kqtest::kqModule(24).dacCode(3), 0x8000) << "0 V, as after the reset";
}

}  // namespace
