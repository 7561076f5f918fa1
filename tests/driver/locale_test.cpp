// Commands and replies keep the decimal point whatever the process locale: the front panel runs
// with the operator's locale, and "2,5" in a command would mean two values.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "driver_test_support.h"
#include "kq7120.h"
#include "kqvisa/bus_trace.h"
#include "kqvisa/fault_injection.h"
#include "number_text.h"

namespace {

using kqtest::DriverTest;
using Messages = std::vector<std::string>;

// The C library's own conversion in the "C" locale: what the commands were defined with.
std::string cFormatted(const char* format, double value) {
    // 512 bytes hold even "%f" of the largest finite double, which has about 309 integer digits.
    char text[512];
    const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    // uselocale switches only this thread to "C", leaving the process locale that the tests set
    // untouched.
    const locale_t previous = uselocale(c);
    std::snprintf(text, sizeof text, format, value);
    // The previous locale is restored before freeLocale, since freeing a locale still in use by
    // the thread is undefined.
    uselocale(previous);
    freelocale(c);
    return text;
}

const std::vector<double>& sampleValues() {
    // The values probe %g's edges. 0.0001 prints as "0.0001" but 0.00009999 as "9.999e-05"; 123456
    // stays fixed but 1234567 becomes "1.23457e+06"; 999999.5 rounds to "1e+06". Signed zero, a
    // subnormal, infinities and NaN are included as well.
    static const std::vector<double> values = {
        2.5,
        -20.0,
        1e-05,
        static_cast<float>(19.99969),
        19.99969,
        0.0001,
        0.00009999,
        123456.0,
        1234567.0,
        999999.5,
        0.0,
        -0.0,
        1e-300,
        3.14159265358979,
        100000.0,
        -0.125,
        429.49,
        1e22,
        0.1,
        5e-324,
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
    };
    return values;
}

TEST(NumberText, MatchesTheCLibraryInTheCLocale) {
    for (const double value : sampleValues()) {
        // Each value is checked in the three formats the driver uses: %lg, %f and %.7f.
        EXPECT_EQ(kq7120::generalText(value), cFormatted("%lg", value)) << value;
        EXPECT_EQ(kq7120::fixedText(value, 6), cFormatted("%f", value)) << value;
        EXPECT_EQ(kq7120::fixedText(value, 7), cFormatted("%.7f", value)) << value;
    }
}

class DecimalCommaLocale : public DriverTest {
protected:
    static void SetUpTestSuite() {
        directory = kqtest::freshDirectory();
        // The locale is compiled into a fresh folder, so the test does not depend on de_DE being
        // installed on the system.
        const std::string command = "localedef -i de_DE -f UTF-8 " + directory + "/de_DE.UTF-8 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        // LOCPATH points setlocale at that folder; overwrite is 1, so any inherited value is
        // replaced.
        setenv("LOCPATH", directory.c_str(), 1);
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    }
    static void TearDownTestSuite() {
        // The "C" locale is restored before the folder is removed, because freshDirectory leaves
        // removal to its caller.
        std::setlocale(LC_ALL, "C");
        std::filesystem::remove_all(directory);
    }
    static inline std::string directory;

    void SetUp() override {
        DriverTest::SetUp();
        char text[16];
        std::snprintf(text, sizeof text, "%g", 2.5);
        // Proves the comma locale governs plain snprintf before the driver is run, so a passing
        // test really exercises it.
        ASSERT_STREQ(text, "2,5") << "the decimal-comma locale is in effect";
        // open clears the trace, so sent() later holds only the test's own commands.
        session = open(kqtest::kKq7120Descriptor);
    }
    ViSession session = 0;
};

TEST_F(DecimalCommaLocale, CommandTextsKeepTheDecimalPoint) {
    const ViInt16 channels[] = {1, 2};
    ASSERT_EQ(kq7120_setupVoltage(session, 2.5f, channels, 2), VI_SUCCESS);
    ASSERT_EQ(kq7120_setupVoltage(session, 0.00001f, channels, 1), VI_SUCCESS);
    std::vector<ViReal32> array(16, 1.5f);
    // As a float, 19.99969 prints with %f as 19.999689, the last value of the expected MEM:SET
    // text.
    array[15] = 19.99969f;
    ASSERT_EQ(kq7120_memorySetup(session, 5, array.data()), VI_SUCCESS);
    const ViReal32 table[] = {1.5f, -2.0f};
    ASSERT_EQ(kq7120_setupScanList(session, 4, table, 2), VI_SUCCESS);
    ASSERT_EQ(kq7120_setupScanListAtIndex(session, 3, 10, 1.25f), VI_SUCCESS);
    // Voltage levels are sent in %g form ("1e-05") and memory and scan tables in %f form; every
    // command is followed by "*ESR?".
    const Messages expected = {
        "SOUR:VOLT:LEV 2.5,(@1,2)",
        "*ESR?",
        "SOUR:VOLT:LEV 1e-05,(@1)",
        "*ESR?",
        "MEM:SET 5,1.500000,1.500000,1.500000,1.500000,1.500000,1.500000,1.500000,1.500000,1.500000,1.500000,"
        "1.500000,1.500000,1.500000,1.500000,1.500000,19.999689",
        "*ESR?",
        "SCAN:TABL 4,1.500000,-2.000000",
        "*ESR?",
        "SCAN:TABL 3 :LOC 10, 1.250000",
        "*ESR?",
    };
    EXPECT_EQ(sent(), expected);
}

TEST_F(DecimalCommaLocale, TimerTextIsPercentFourPointSevenF) {
    const double values[] = {0.01, 1e-05, 429.49, 2.5, 1e-08, -0.0, 123456789.125};
    for (const double value : values) {
        // Clearing per value makes sent()[0] the timer command for this value: 0.01 gives "tim
        // 0.0100000" and 1e-08 gives "tim 0.0000000".
        kqvisa::clearTrace();
        kq7120_setupTimer(session, value);
        ASSERT_FALSE(sent().empty());
        EXPECT_EQ(sent()[0], cFormatted("tim %4.7f", value)) << value;
    }
}

TEST_F(DecimalCommaLocale, RepliesAreReadWithTheDecimalPoint) {
    // scriptReply supplies the canned reply to that exact query; the period in the reply has to
    // parse even though the locale expects a comma.
    kqvisa::scriptReply("SOUR:VOLT:LEV? 1", "2.5\n");
    ViReal32 volts = 0.0f;
    ASSERT_EQ(kq7120_queryVoltage(session, 1, &volts), VI_SUCCESS);
    EXPECT_FLOAT_EQ(volts, 2.5f);
    kqvisa::scriptReply("SCAN:TABL? 1 2,1", "-1.250000,19.999689\n");
    ViReal32 table[2] = {};
    ASSERT_EQ(kq7120_queryScanList(session, 1, 2, 1, table), VI_SUCCESS);
    EXPECT_FLOAT_EQ(table[0], -1.25f);
    EXPECT_FLOAT_EQ(table[1], 19.999689f);
    kqvisa::scriptReply("SCAN:TABL 1:LOC? 3", "-1.250000\n");
    ASSERT_EQ(kq7120_queryScanListAtIndex(session, 1, 3, &volts), VI_SUCCESS);
    EXPECT_FLOAT_EQ(volts, -1.25f);
    kqvisa::scriptReply("tim?", "0.0125\n");
    ViReal64 period = 0.0;
    ASSERT_EQ(kq7120_queryTimer(session, &period), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(period, 0.0125) << "read with VISA's %lg";
}

}  // namespace
