// The console reports what the module says about each transfer, in order: a query the module refuses
// gets its error logged at once and leaves nothing behind for the next query.
#include <gmock/gmock.h>

#include <string>

#include "command_console.h"
#include "dialog_test_support.h"
#include "error_log.h"
#include "front_panel_fixture.h"
#include "kqsim/sim_clock.h"
#include "ui_operator.h"

namespace sfptest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ConsoleErrorOrderTest : public FrontPanelTest {
protected:
    int open() {
        EXPECT_EQ(start(), VI_SUCCESS);
        EXPECT_EQ(OperateCommit(mainPanel(), "ConsoleButton"), UI_SUCCESS);
        return consolePanel();
    }
    static void send(int console, const char* command) {
        ASSERT_EQ(OperateEnterValue(console, console::kCommandText, command), UI_SUCCESS) << command;
    }
};

TEST_F(ConsoleErrorOrderTest, ARefusedQueryIsLoggedAtOnceAndTheNextQueryGetsItsOwnReply) {
    // A read with nothing to answer would wait the session's timeout on this clock, as on a real module.
    const kqsim::ManualClockScope manualClock;
    const kqsim::SimClock::time_point before = kqsim::SimClock::now();
    const int console = open();
    ClearErrorLog();
    send(console, "FOO?");
    EXPECT_THAT(popups(), IsEmpty());
    EXPECT_THAT(textBoxLines(console, console::kErrorHistory), ElementsAre("-113, \"Undefined header\""));
    EXPECT_THAT(textBoxLines(console, console::kResponseBox), IsEmpty()) << "no reply";
    EXPECT_EQ(kqsim::SimClock::now(), before) << "no read waited for a reply that does not come";

    send(console, "*IDN?");
    const auto reply = textBoxLines(console, console::kResponseBox);
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_THAT(reply[0], testing::StartsWith("Harlowfen Instruments,KQ7120,"));
    EXPECT_THAT(textBoxLines(console, console::kErrorHistory), ElementsAre("-113, \"Undefined header\""))
        << "no -420 one query late";

    // Every error of one transfer is logged with it, in the module's order.
    send(console, "VOLT 30,(@1);VOLT -40,(@2)");
    EXPECT_THAT(textBoxLines(console, console::kErrorHistory),
                ElementsAre("-113, \"Undefined header\"", "-222, \"Data out of range\"",
                            "-222, \"Data out of range\""));
    ASSERT_EQ(errorLog().size(), 3u);
    EXPECT_EQ(errorLog()[0].message, "Module error -113, \"Undefined header\"");
    EXPECT_EQ(errorLog()[0].operation, "Command Console: FOO?");
    EXPECT_THAT(popups(), IsEmpty());
}

}  // namespace
}  // namespace sfptest
