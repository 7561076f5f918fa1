// Channel voltages, output ranges, trigger source and DAC memory arrays.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "driver_test_support.h"
#include "gcc_string_restrict.h"
#include "kq7120.h"
#include "kqvisa/bus_trace.h"
#include "kqvisa/fault_injection.h"
#include "model_table.h"
#include "voltage_list.h"

namespace {

using kq7120::voltageListText;
using kqtest::DriverTest;
using Messages = std::vector<std::string>;

// Each test opens two sessions: a 16-channel KQ7120 and a KQ7110 that takes 8 channels.
class DcOutput : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        kq7120 = open(kqtest::kKq7120Descriptor);
        kq7110 = open(kqtest::kKq7110Descriptor);
    }
    ViSession kq7120 = 0;
    ViSession kq7110 = 0;
};

// %lg keeps six significant digits, so 19.99969 prints as 19.9997. It switches to an exponent
// below 1e-4, so 0.00001 prints as 1e-05. Channels are listed in the order given, duplicates
// included.
TEST_F(DcOutput, VoltageTextIsPrintedAsPercentLg) {
    struct Case {
        ViReal32 volts;
        std::vector<ViInt16> channels;
        const char* command;
    };
    const Case cases[] = {
        {2.5f, {1, 2, 16}, "SOUR:VOLT:LEV 2.5,(@1,2,16)"},
        {-20.0f, {3}, "SOUR:VOLT:LEV -20,(@3)"},
        {0.00001f, {1}, "SOUR:VOLT:LEV 1e-05,(@1)"},
        {19.99969f, {16, 1, 16}, "SOUR:VOLT:LEV 19.9997,(@16,1,16)"},
        {0.0f, {5}, "SOUR:VOLT:LEV 0,(@5)"},
        {-0.125f, {10, 11}, "SOUR:VOLT:LEV -0.125,(@10,11)"},
    };
    for (const auto& c : cases) {
        kqvisa::clearTrace();
        EXPECT_EQ(
            kq7120_setupVoltage(kq7120, c.volts, c.channels.data(), static_cast<ViInt16>(c.channels.size())),
            VI_SUCCESS)
            << c.command;
        // Each command is followed by *ESR?, through which the driver learns whether the module
        // flagged an error.
        EXPECT_EQ(sent(), (Messages{c.command, "*ESR?"}));
    }
    // Channel 11 was last set by the final case, to -0.125.
    ViReal32 readBack = 0.0f;
    ASSERT_EQ(kq7120_queryVoltage(kq7120, 11, &readBack), VI_SUCCESS);
    EXPECT_NEAR(readBack, -0.125f, 0.001f) << "the module rounds to its DAC step";
}

// The checks run in the order voltage, count, channels. The first case, 25 V with nine channels on
// the KQ7110, therefore reports the voltage even though the count is also wrong. 19.99969 V passes
// elsewhere while 19.9997 V is refused here, so the top limit lies between the two.
TEST_F(DcOutput, VoltageChecksInOrderVoltageCountChannels) {
    struct Case {
        ViSession* session;
        ViReal32 volts;
        std::vector<ViInt16> channels;
        ViInt16 count;
        ViStatus status;
    };
    const std::vector<ViInt16> nine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Case cases[] = {
        {&kq7110, 25.0f, nine, 9, VI_ERROR_PARAMETER2},  {&kq7110, 19.9997f, {1}, 1, VI_ERROR_PARAMETER2},
        {&kq7110, -20.01f, {1}, 1, VI_ERROR_PARAMETER2}, {&kq7110, 1.0f, nine, 9, VI_ERROR_PARAMETER4},
        {&kq7110, 1.0f, {9}, 1, VI_ERROR_PARAMETER3},    {&kq7110, 1.0f, {1, 0}, 2, VI_ERROR_PARAMETER3},
        {&kq7120, 1.0f, {17}, 1, VI_ERROR_PARAMETER3},   {&kq7120, 1.0f, {1}, 0, VI_ERROR_PARAMETER4},
        {&kq7120, 1.0f, {1}, 17, VI_ERROR_PARAMETER4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kq7120_setupVoltage(*c.session, c.volts, c.channels.data(), c.count), c.status);
    }
    // A null channel list counts as a bad channel argument, parameter 3.
    EXPECT_EQ(kq7120_setupVoltage(kq7120, 1.0f, nullptr, 1), VI_ERROR_PARAMETER3);
    // None of the refused calls sent anything.
    EXPECT_TRUE(sent().empty());
    // The count decides how much of the list is read, so the first 8 of nine channels are
    // accepted.
    EXPECT_EQ(kq7120_setupVoltage(kq7110, 1.0f, nine.data(), 8), VI_SUCCESS);
}

TEST_F(DcOutput, QueryVoltage) {
    const ViInt16 three[] = {3};
    ASSERT_EQ(kq7120_setupVoltage(kq7110, 1.5f, three, 1), VI_SUCCESS);
    kqvisa::clearTrace();
    ViReal32 volts = 0.0f;
    EXPECT_EQ(kq7120_queryVoltage(kq7110, 3, &volts), VI_SUCCESS);
    EXPECT_NEAR(volts, 1.5f, 0.001f) << "the module rounds to its DAC step";
    EXPECT_EQ(sent(), (Messages{"SOUR:VOLT:LEV? 3", "*ESR?"}));

    // Channel 9 on the KQ7110, channel 0, and channel 17 on the KQ7120 are refused as parameter 2;
    // a null result pointer is refused as parameter 3.
    EXPECT_EQ(kq7120_queryVoltage(kq7110, 9, &volts), VI_ERROR_PARAMETER2);
    EXPECT_EQ(kq7120_queryVoltage(kq7110, 0, &volts), VI_ERROR_PARAMETER2);
    EXPECT_EQ(kq7120_queryVoltage(kq7120, 17, &volts), VI_ERROR_PARAMETER2);
    EXPECT_EQ(kq7120_queryVoltage(kq7120, 1, nullptr), VI_ERROR_PARAMETER3);

    // The value is stored before the error check, so a flagged error still delivers it.
    kqvisa::scriptReply("SOUR:VOLT:LEV? 3", "1.25\n");
    // A nonzero event status reply makes the call return kq7120_INSTRUMENT_ERROR.
    kqvisa::scriptReply("*ESR?", "4\n");
    EXPECT_EQ(kq7120_queryVoltage(kq7110, 3, &volts), kq7120_INSTRUMENT_ERROR);
    EXPECT_FLOAT_EQ(volts, 1.25f);
    // A reply that is no number still returns success and reads as 0.
    kqvisa::scriptReply("SOUR:VOLT:LEV? 3", "garbled\n");
    EXPECT_EQ(kq7120_queryVoltage(kq7110, 3, &volts), VI_SUCCESS);
    EXPECT_FLOAT_EQ(volts, 0.0f);
    // These are 120 digits with no line end, more than the reply the driver accepts.
    kqvisa::scriptReply("SOUR:VOLT:LEV? 3", std::string(120, '1'));
    EXPECT_EQ(kq7120_queryVoltage(kq7110, 3, &volts), kq7120_READ_BUFFER_FULL) << "100-byte limit";
}

// The range query goes out in lower case with no space, for example "volt:rang?2". Channel 3 was
// not set, so it reports the 20 V range.
TEST_F(DcOutput, OutputRangeRoundTrip) {
    const ViInt16 channels[] = {1, 2};
    EXPECT_EQ(kq7120_setupVoltageRange(kq7120, kq7120_10VOLT_RANGE, channels, 2), VI_SUCCESS);
    ViInt16 range = -1;
    EXPECT_EQ(kq7120_queryVoltageRange(kq7120, 2, &range), VI_SUCCESS);
    EXPECT_EQ(range, kq7120_10VOLT_RANGE);
    EXPECT_EQ(kq7120_queryVoltageRange(kq7120, 3, &range), VI_SUCCESS);
    EXPECT_EQ(range, kq7120_20VOLT_RANGE);
    EXPECT_EQ(sent(),
              (Messages{"VOLT:RANG 10V,(@1,2)", "*ESR?", "volt:rang?2", "*ESR?", "volt:rang?3", "*ESR?"}));
}

TEST_F(DcOutput, OutputRangeChecksAndRefusals) {
    // The 17 zero channels are never looked at, because both counts are refused first.
    const std::array<ViInt16, 17> many{};
    const ViInt16 forty[] = {40};
    // Ranges 2 and -1 are refused as parameter 2, counts of 0 and 17 as parameter 4, and a null
    // list as parameter 3.
    EXPECT_EQ(kq7120_setupVoltageRange(kq7120, 2, forty, 1), VI_ERROR_PARAMETER2);
    EXPECT_EQ(kq7120_setupVoltageRange(kq7120, -1, forty, 1), VI_ERROR_PARAMETER2);
    EXPECT_EQ(kq7120_setupVoltageRange(kq7120, 0, many.data(), 0), VI_ERROR_PARAMETER4);
    EXPECT_EQ(kq7120_setupVoltageRange(kq7120, 0, many.data(), 17), VI_ERROR_PARAMETER4);
    EXPECT_EQ(kq7120_setupVoltageRange(kq7120, 0, nullptr, 1), VI_ERROR_PARAMETER3);
    EXPECT_TRUE(sent().empty());
    // Channel numbers go to the module as given; it refuses the ones it lacks.
    EXPECT_EQ(kq7120_setupVoltageRange(kq7120, 0, forty, 1), kq7120_INSTRUMENT_ERROR);
    EXPECT_EQ(sent().front(), "VOLT:RANG 20V,(@40)");
}

// Only "20V\n" and "10V\n" are understood, returning 0 and 1. A space, lower case, a carriage
// return or an empty reply each give VI_ERROR_INV_RESPONSE and leave the caller's value at 9.
TEST_F(DcOutput, OutputRangeReplyMustMatchExactly) {
    struct Case {
        const char* reply;
        ViStatus status;
        ViInt16 range;
    };
    const Case cases[] = {
        {"20V\n", VI_SUCCESS, 0},
        {"10V\n", VI_SUCCESS, 1},
        {"20 V\n", VI_ERROR_INV_RESPONSE, 9},
        {"10v\n", VI_ERROR_INV_RESPONSE, 9},
        {"20V\r\n", VI_ERROR_INV_RESPONSE, 9},
        {"\n", VI_ERROR_INV_RESPONSE, 9},
    };
    for (const auto& c : cases) {
        kqvisa::scriptReply("volt:rang?1", c.reply);
        ViInt16 range = 9;
        EXPECT_EQ(kq7120_queryVoltageRange(kq7120, 1, &range), c.status) << c.reply;
        EXPECT_EQ(range, c.range) << c.reply;
    }
    EXPECT_EQ(kq7120_queryVoltageRange(kq7120, 1, nullptr), VI_ERROR_PARAMETER3);
}

TEST_F(DcOutput, SoftwareTrigger) {
    EXPECT_EQ(kq7120_triggerEvent(kq7120), VI_SUCCESS);
    EXPECT_EQ(sent(), (Messages{"*TRG", "*ESR?"}));
}

TEST_F(DcOutput, TriggerThenVoltageWithStepCodes) {
    const ViInt16 channels[] = {1, 2};
    // Source 1017 stops the first step, so nothing is sent.
    EXPECT_EQ(kq7120_setupAndWriteToDAC(kq7120, 1017, 1, 2.5f, channels, 2),
              kq7120_ERROR_SETTING_TRIGGER_PARAMS);
    EXPECT_TRUE(sent().empty());
    // The trigger command goes out before the out-of-range voltage of 25 V is refused; no voltage
    // command follows.
    EXPECT_EQ(kq7120_setupAndWriteToDAC(kq7120, kq7120_TRIG_SRC_EXT, 1, 25.0f, channels, 2),
              kq7120_ERROR_SETTING_OUTPUT_VOLTAGE);
    EXPECT_EQ(sent(), (Messages{"TRIG:SOUR EXT;SLOP POS", "*ESR?"}));
    kqvisa::clearTrace();
    // The AUTO source sends no slope clause.
    EXPECT_EQ(kq7120_setupAndWriteToDAC(kq7120, kq7120_TRIG_SRC_AUTO, 0, 2.5f, channels, 2), VI_SUCCESS);
    EXPECT_EQ(sent(), (Messages{"TRIG:SOUR AUTO", "*ESR?", "SOUR:VOLT:LEV 2.5,(@1,2)", "*ESR?"}))
        << "no *TRG";
}

TEST_F(DcOutput, TriggerSourceCommands) {
    struct Case {
        ViSession* session;
        ViInt16 source;
        ViUInt16 slope;
        ViStatus status;
        const char* command;  // nullptr: nothing sent
    };
    // Internal channel 9 is refused on the 8-channel KQ7110 but accepted on the KQ7120. A slope
    // other than 0 or 1 is refused even for sources that send none. Only EXT and the TTL sources
    // add ";SLOP", with 1 as POS and 0 as NEG. Codes 1017 and 1047 lie outside the source list.
    const Case cases[] = {
        {&kq7110, kq7120_TRIG_SRC_INT_CH9, 0, VI_ERROR_PARAMETER2, nullptr},
        {&kq7120, kq7120_TRIG_SRC_INT_CH9, 0, VI_SUCCESS, "TRIG:SOUR INT9"},
        {&kq7110, kq7120_TRIG_SRC_INT_CH8, 1, VI_SUCCESS, "TRIG:SOUR INT8"},
        {&kq7120, kq7120_TRIG_SRC_INT_CH12, 1, VI_SUCCESS, "TRIG:SOUR INT12"},
        {&kq7120, kq7120_TRIG_SRC_AUTO, 2, VI_ERROR_PARAMETER3, nullptr},
        {&kq7120, kq7120_TRIG_SRC_AUTO, 0xFFFF, VI_ERROR_PARAMETER3, nullptr},
        {&kq7120, kq7120_TRIG_SRC_AUTO, 1, VI_SUCCESS, "TRIG:SOUR AUTO"},
        {&kq7120, kq7120_TRIG_SRC_EXT, 0, VI_SUCCESS, "TRIG:SOUR EXT;SLOP NEG"},
        {&kq7120, kq7120_TRIG_SRC_TTLTRG3, 1, VI_SUCCESS, "TRIG:SOUR TTLT3;SLOP POS"},
        {&kq7120, kq7120_TRIG_SRC_TTLTRG7, 0, VI_SUCCESS, "TRIG:SOUR TTLT7;SLOP NEG"},
        {&kq7120, kq7120_TRIG_SRC_TIMER, 1, VI_SUCCESS, "TRIG:SOUR TIM"},
        {&kq7120, kq7120_TRIG_SRC_EXTCLK, 1, VI_SUCCESS, "TRIG:SOUR EXTC"},
        {&kq7120, kq7120_TRIG_SRC_NONE, 0, VI_SUCCESS, "TRIG:SOUR NONE"},
        {&kq7120, 1017, 0, VI_ERROR_PARAMETER2, nullptr},
        {&kq7120, 1047, 0, VI_ERROR_PARAMETER2, nullptr},
    };
    for (const auto& c : cases) {
        kqvisa::clearTrace();
        EXPECT_EQ(kq7120_configTriggerParams(*c.session, c.source, c.slope), c.status) << c.source;
        // A case with no command expects an empty trace.
        EXPECT_EQ(sent(), (c.command ? Messages{c.command, "*ESR?"} : Messages{})) << c.source;
    }
}

TEST_F(DcOutput, EveryTriggerSourceReadsBack) {
    // Every value from AUTO to NONE must be accepted and read back. The slope is compared only for
    // the sources that send one, EXT through TTLTRG7.
    for (ViInt16 source = kq7120_TRIG_SRC_AUTO; source <= kq7120_TRIG_SRC_NONE; ++source) {
        for (const ViUInt16 slope : {ViUInt16{0}, ViUInt16{1}}) {
            ASSERT_EQ(kq7120_configTriggerParams(kq7120, source, slope), VI_SUCCESS) << source;
            ViInt16 readSource = 0;
            ViUInt16 readSlope = 9;
            ASSERT_EQ(kq7120_queryTriggerParams(kq7120, &readSource, &readSlope), VI_SUCCESS) << source;
            EXPECT_EQ(readSource, source);
            if (source >= kq7120_TRIG_SRC_EXT && source <= kq7120_TRIG_SRC_TTLTRG7) {
                EXPECT_EQ(readSlope, slope);
            }
        }
    }
    kqvisa::clearTrace();
    ViInt16 source = 0;
    ViUInt16 slope = 0;
    ASSERT_EQ(kq7120_queryTriggerParams(kq7120, &source, &slope), VI_SUCCESS);
    // Reading the parameters takes two queries, each followed by *ESR?.
    EXPECT_EQ(sent(), (Messages{"TRIG:SOUR?", "*ESR?", "TRIG:SLOP?", "*ESR?"}));
}

TEST_F(DcOutput, TriggerReplyWordsAndTheirOrder) {
    struct Case {
        const char* sourceReply;
        const char* slopeReply;
        ViInt16 source;
        ViUInt16 slope;
    };
    // "INT 12" with a space, lower-case "ttlt5" and "Timer TIM" are all understood, and "EXTC" is
    // told apart from "EXT". Lower-case "pos" is not understood, so the slope keeps 777. A reply
    // holding both NEG and POS reads as positive. Unreadable replies still return success and
    // leave both outputs untouched.
    const Case cases[] = {
        {"INT 12\n", "POS\n", kq7120_TRIG_SRC_INT_CH12, 1},
        {"INT 1\n", "NEG\n", kq7120_TRIG_SRC_INT_CH1, 0},
        {"ttlt5\n", "POS\n", kq7120_TRIG_SRC_TTLTRG5, 1},
        {"EXTC\n", "NEG\n", kq7120_TRIG_SRC_EXTCLK, 0},
        {"EXT\n", "pos\n", kq7120_TRIG_SRC_EXT, 777},
        {"Timer TIM\n", "NEGPOS\n", kq7120_TRIG_SRC_TIMER, 1},
        {"garbled\n", "garbled\n", 4242, 777},
    };
    for (const auto& c : cases) {
        kqvisa::scriptReply("TRIG:SOUR?", c.sourceReply);
        kqvisa::scriptReply("TRIG:SLOP?", c.slopeReply);
        ViInt16 source = 4242;
        ViUInt16 slope = 777;
        EXPECT_EQ(kq7120_queryTriggerParams(kq7120, &source, &slope), VI_SUCCESS) << c.sourceReply;
        EXPECT_EQ(source, c.source) << c.sourceReply;
        EXPECT_EQ(slope, c.slope) << c.slopeReply;
    }
    ViInt16 source = 0;
    ViUInt16 slope = 0;
    // Each null output pointer is refused by its own position.
    EXPECT_EQ(kq7120_queryTriggerParams(kq7120, nullptr, &slope), VI_ERROR_PARAMETER2);
    EXPECT_EQ(kq7120_queryTriggerParams(kq7120, &source, nullptr), VI_ERROR_PARAMETER3);
}

TEST_F(DcOutput, MemoryArrayTextHasOneValuePerChannel) {
    const std::array<ViReal32, 16> ones = [] {
        std::array<ViReal32, 16> values{};
        values.fill(1.5f);
        return values;
    }();
    EXPECT_EQ(kq7120_memorySetup(kq7110, 5, ones.data()), VI_SUCCESS);
    // The KQ7110 gets 8 values, each printed with six decimals.
    EXPECT_EQ(sent().front(),
              "MEM:SET 5,1.500000,1.500000,1.500000,1.500000,1.500000,1.500000,1.500000,1.500000");

    std::array<ViReal32, 16> values{};
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = -20.0f + 2.5f * static_cast<ViReal32>(i);
    // The float nearest 19.99969 lies just below it, so it prints as 19.999689.
    values[15] = 19.99969f;
    kqvisa::clearTrace();
    EXPECT_EQ(kq7120_memorySetup(kq7120, 512, values.data()), VI_SUCCESS);
    const std::string command = sent().front();
    EXPECT_EQ(command.substr(0, 30), "MEM:SET 512,-20.000000,-17.500");
    EXPECT_EQ(command.substr(command.size() - 10), ",19.999689");

    std::array<ViReal32, 16> readBack{};
    EXPECT_EQ(kq7120_queryDACMemoryArray(kq7120, 512, readBack.data()), VI_SUCCESS);
    // The 1e-5 tolerance is far below the DAC step of about 0.0006 V, so the array keeps 19.99969
    // as written rather than rounding it to a code.
    for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(readBack[i], values[i], 1e-5) << i;
    kqvisa::clearTrace();
    // Applying array 512 sets the outputs; channel 2 takes element 1, which is -20 + 2.5 = -17.5,
    // a whole number of DAC steps and so exact.
    EXPECT_EQ(kq7120_sourceVoltageSetup(kq7120, 512), VI_SUCCESS);
    EXPECT_EQ(sent(), (Messages{"SOUR:VOLT:SET 512", "*ESR?"}));
    ViReal32 volts = 0.0f;
    ASSERT_EQ(kq7120_queryVoltage(kq7120, 2, &volts), VI_SUCCESS);
    EXPECT_FLOAT_EQ(volts, -17.5f);
}

TEST_F(DcOutput, MemoryArrayChecks) {
    std::array<ViReal32, 16> values{};
    ViReal32* list = values.data();
    // Indexes 0 and 513 are refused by all three calls, since the arrays run from 1 to 512.
    for (const ViInt16 index : {ViInt16{0}, ViInt16{513}}) {
        EXPECT_EQ(kq7120_memorySetup(kq7120, index, list), VI_ERROR_PARAMETER2);
        EXPECT_EQ(kq7120_queryDACMemoryArray(kq7120, index, list), VI_ERROR_PARAMETER2);
        EXPECT_EQ(kq7120_sourceVoltageSetup(kq7120, index), VI_ERROR_PARAMETER2);
    }
    EXPECT_EQ(kq7120_memorySetup(kq7120, 1, nullptr), VI_ERROR_PARAMETER3);
    EXPECT_EQ(kq7120_queryDACMemoryArray(kq7120, 1, nullptr), VI_ERROR_PARAMETER3);
    // One value out of range refuses the whole list on the 16-channel module.
    values[15] = 20.0f;
    EXPECT_EQ(kq7120_memorySetup(kq7120, 1, list), VI_ERROR_PARAMETER3);
    EXPECT_TRUE(sent().empty());
    // An 8-channel module reads and tests only the first 8 values.
    values[8] = 99.0f;
    EXPECT_EQ(kq7120_memorySetup(kq7110, 1, list), VI_SUCCESS);
}

// The read is bounded by the caller's 16-element list, not by the model table: the module answers
// with one value per channel, a longer reply is cut at 16 and a short one fills what it has.
TEST_F(DcOutput, MemoryArrayReadFillsOneValuePerChannelOfTheModule) {
    std::array<ViReal32, 16> stored{};
    // Values from 0.25 to 4.0 make each element distinct.
    for (std::size_t i = 0; i < stored.size(); ++i) stored[i] = 0.25f * static_cast<ViReal32>(i + 1);
    ASSERT_EQ(kq7120_memorySetup(kq7120, 9, stored.data()), VI_SUCCESS);
    ASSERT_EQ(kq7120_memorySetup(kq7110, 9, stored.data()), VI_SUCCESS);

    // A KQ7120 at an address the model table has never seen, opened with VISA directly; its array is
    // written as SCPI text so that nothing identifies the module.
    kqsim::ChassisConfig chassis = kqtest::twoModuleChassis();
    chassis.modules.push_back(kqtest::module(kqsim::ModuleKind::KQ7120, 56, 6));
    // The chassis now holds the extra module at address 56 beside the two already open.
    install(chassis);
    ViSession resourceManager = 0;
    ASSERT_EQ(viOpenDefaultRM(&resourceManager), VI_SUCCESS);
    ViSession unidentified = 0;
    // Opened with viOpen rather than through the driver, the session has no model number, as
    // getModelNum's 0 shows below.
    ASSERT_EQ(viOpen(resourceManager, "VXI0::56::INSTR", VI_NULL, 0, &unidentified), VI_SUCCESS);
    ViChar noReply[1025] = {};
    ASSERT_EQ(kq7120_directIO(unidentified, ("MEM:SET 9," + voltageListText(stored)).c_str(), noReply),
              VI_SUCCESS);
    ViInt16 model = -1;
    ASSERT_EQ(getModelNum(unidentified, &model), VI_SUCCESS);
    ASSERT_EQ(model, 0);

    struct Case {
        const char* name;
        ViSession session;
        std::size_t filled;
    };
    const Case cases[] = {
        {"KQ7120", kq7120, 16}, {"KQ7110", kq7110, 8}, {"opened with VISA", unidentified, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<ViReal32, 16> values{};
        values.fill(-99.0f);
        kqvisa::clearTrace();
        EXPECT_EQ(kq7120_queryDACMemoryArray(c.session, 9, values.data()), VI_SUCCESS);
        // Exactly one query and one status check: how many elements are filled comes from the
        // length of the reply.
        EXPECT_EQ(busLog(), (Messages{"write MEM:SET? 9", "read", "write *ESR?", "read"}))
            << "no model look-up";
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Elements past the filled ones keep -99.
            EXPECT_FLOAT_EQ(values[i], i < c.filled ? stored[i] : -99.0f) << "element " << i;
        }
    }
    // Closing the resource manager also closes the session opened under it.
    viClose(resourceManager);

    std::string twenty;
    KQ_GCC_STRING_RESTRICT_BEGIN
    for (int i = 1; i <= 20; ++i) twenty += (i > 1 ? "," : "") + std::to_string(i) + ".000000";
    KQ_GCC_STRING_RESTRICT_END
    std::array<ViReal32, 24> values{};
    values.fill(-99.0f);
    kqvisa::scriptReply("MEM:SET? 7", twenty + "\n");
    // The 8-channel KQ7110 still takes 16 of the 20 scripted values.
    EXPECT_EQ(kq7120_queryDACMemoryArray(kq7110, 7, values.data()), VI_SUCCESS);
    EXPECT_FLOAT_EQ(values[15], 16.0f);
    EXPECT_FLOAT_EQ(values[16], -99.0f) << "never more than 16 values";
    // A reply of two values fills elements 0 and 1 only.
    kqvisa::scriptReply("MEM:SET? 7", "1.5,2.5\n");
    values.fill(-99.0f);
    EXPECT_EQ(kq7120_queryDACMemoryArray(kq7110, 7, values.data()), VI_SUCCESS);
    EXPECT_FLOAT_EQ(values[1], 2.5f);
    EXPECT_FLOAT_EQ(values[2], -99.0f);
}

}  // namespace
