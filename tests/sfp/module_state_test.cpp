// What the operator sees is what the module does: the channel fields after every way of changing the
// module (the panel's dialogs, the console, another program on a shared chassis), the connection state
// when the session is gone, what needs a module once none is connected, and the error log.
#include <gmock/gmock.h>

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "chassis_server_process.h"
#include "command_console.h"
#include "connection_dialog.h"
#include "dac_memory_scan_dialog.h"
#include "error_log.h"
#include "error_log_panel.h"
#include "front_panel_fixture.h"
#include "front_panel_state.h"
#include "kqsim/kq_module.h"
#include "kqsim/mainframe_in_use.h"
#include "kqvisa/fault_injection.h"
#include "level_follower.h"
#include "output_range_panel.h"
#include "panel_layout.h"
#include "ui_operator.h"
#include "ui_popup_capture.h"

namespace sfptest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Popups that report a lost session begin with kLossMessage. These tests start the front panel on
// a simulated module at slot 24 and change it through the panel's dialogs, the console, direct
// writes to the simulated instrument, a second session or a separate program. They then compare
// the panel's fields, colours, dimmed controls, popups and error log with what the module holds.
// The fixture helpers address a channel's field through the layout table, and expectUnconnected
// bundles every check of the unconnected state. Tests that need a shared chassis start a server
// process and route sessions to its socket before start().
constexpr const char* kLossMessage = "ERROR: The connection to the module is lost";

// Requires a started panel: the entry found by find(0, 24) is dereferenced directly, and the
// reference dynamic_cast throws std::bad_cast if that instrument is not a KqModule.
kqsim::KqModule& moduleAt24() {
    return dynamic_cast<kqsim::KqModule&>(*kqsim::currentMainframe()->find(0, 24)->instrument);
}

// Reads a control's text value; GetCtrlVal's status is not checked here.
std::string textOf(int panel, const char* control) {
    std::string text;
    GetCtrlVal(panel, control, &text);
    return text;
}

// Reads the control's tooltip attribute as text, used for the per-channel range hint.
std::string tooltipOf(int panel, const char* control) {
    std::string text;
    GetCtrlAttribute(panel, control, UI_ATTR_TOOLTIP, &text);
    return text;
}

// Channel fields hold five decimals.
constexpr double kShown = 0.5e-5;

// Fixture helpers over FrontPanelTest; all are static and read the live panel, so they reflect
// whatever the last operation left.
class ModuleStateTest : public FrontPanelTest {
protected:
    // Channels are numbered from 1, so channel 1 reads kChannelVoltage[0]; the subtraction happens
    // before the size_t cast, so channel 0 would wrap to a huge index.
    static double field(int channel) {
        return doubleValue(mainPanel(), layout::kChannelVoltage[static_cast<std::size_t>(channel - 1)]);
    }
    // Text colour of the same field; the tests expect blue for a nonzero held level and black for
    // 0 V.
    static int colour(int channel) {
        return attribute(mainPanel(), layout::kChannelVoltage[static_cast<std::size_t>(channel - 1)],
                         UI_ATTR_TEXT_COLOR);
    }
    // The entries that need a module and are dimmed now.
    static std::vector<std::string> dimmedModuleEntries() {
        // Entries come out in kModuleMenuEntries order, which the ElementsAre checks rely on.
        std::vector<std::string> dimmed;
        for (const char* entry : layout::kModuleMenuEntries) {
            // Starts at 0, so an entry whose attribute cannot be read counts as not dimmed.
            int value = 0;
            GetMenuBarAttribute(frontPanel().mainMenuBar, entry, UI_ATTR_DIMMED, &value);
            if (value == 1) dimmed.emplace_back(entry);
        }
        return dimmed;
    }
    // The why text tags every failed expectation, so a loop over cases shows which case left the
    // panel connected.
    static void expectUnconnected(const std::string& why) {
        const FrontPanelState& state = frontPanel();
        EXPECT_EQ(state.instrConnected, 0) << why;
        EXPECT_EQ(state.instrHandle, 0u) << why;
        EXPECT_EQ(intValue(mainPanel(), layout::kConnectedIndicator), 0) << why;
        // Of these seven controls, only the four that need a module must be dimmed; Initialize,
        // About and Exit stay usable so the operator can reconnect or leave.
        EXPECT_EQ(
            dimmedControls(mainPanel(), {"ChannelVoltage1", "ResetButton", "CloseButton", "ConsoleButton",
                                         "InitializeButton", "AboutButton", "ExitButton"}),
            (std::vector<std::string>{"ChannelVoltage1", "ResetButton", "CloseButton", "ConsoleButton"}))
            << why;
        // Comparing counts requires every module menu entry to be dimmed, not only the ARB run
        // entry that is dimmed while connected.
        EXPECT_EQ(dimmedModuleEntries().size(), layout::kModuleMenuEntries.size()) << why;
        // Starts at 1, so a failed read of the attribute fails the check instead of passing it.
        int dimmed = 1;
        GetMenuBarAttribute(frontPanel().mainMenuBar, layout::kSharedMenuEntry, UI_ATTR_DIMMED, &dimmed);
        EXPECT_EQ(dimmed, 0) << why << ": Connect stays";
    }
};

// Each change goes through the panel as the operator makes it; the field then shows what the
// module holds, read back over the bus.
TEST_F(ModuleStateTest, TheChannelFieldsShowWhatTheModuleHoldsAfterEachChange) {
    // All four cases run in one panel session, so each later case starts from the state the
    // earlier ones left.
    ASSERT_EQ(start(), VI_SUCCESS);
    struct Case {
        const char* change;
        std::function<void()> make;
        int channel;
    };
    // ASSERTs inside a lambda return only from that lambda, so a failed step still lets the loop
    // check the field.
    const Case cases[] = {
        {"memory array 1 recalled with channel 1 at 3 V",
         [] {
             ASSERT_EQ(OperateCommit(mainPanel(), "MemoryScanButton"), UI_SUCCESS);
             const int dialog = dacMemoryScanDialogPanel();
             ASSERT_EQ(OperateEnterValue(dialog, dac_scan_layout::kMemoryVoltageField, "3"), UI_SUCCESS);
             ASSERT_EQ(OperateCommit(dialog, dac_scan_layout::kApplyButton), UI_SUCCESS);
             // The trace is cleared just before the step that closes the change, so the read-back
             // count below covers only that step's bus traffic.
             kqvisa::clearTrace();
             ASSERT_EQ(OperateCommit(dialog, dac_scan_layout::kDoneButton), UI_SUCCESS);
         },
         1},
        {"channel 2 at 15 V switched to the 10 V range",
         [] {
             ASSERT_EQ(OperateEnterValue(mainPanel(), "ChannelVoltage2", "15"), UI_SUCCESS);
             ASSERT_EQ(OperateCommit(mainPanel(), "OutputRangeButton"), UI_SUCCESS);
             const int dialog = outputRangeDialogPanel();
             // Selector index 1 is channel 2's range control.
             ASSERT_EQ(OperateSelect(dialog, output_range::kChannelRangeSelector[1], 1), UI_SUCCESS);
             kqvisa::clearTrace();
             ASSERT_EQ(OperateCommit(dialog, output_range::kDoneButton), UI_SUCCESS);
         },
         2},
        {"a level set in the console",
         [] {
             ASSERT_EQ(OperateCommit(mainPanel(), "ConsoleButton"), UI_SUCCESS);
             kqvisa::clearTrace();
             ASSERT_EQ(OperateEnterValue(consolePanel(), console::kCommandText, "SOUR:VOLT:LEV -4.5,(@3)"),
                       UI_SUCCESS);
             ASSERT_EQ(OperateCommit(consolePanel(), console::kCloseButton), UI_SUCCESS);
         },
         3},
        {"a level set behind the panel's back, then Refresh",
         [] {
             // Writing straight to the simulated instrument bypasses the panel, so only the
             // Refresh menu entry makes the field learn the 1.5 V.
             moduleAt24().writeMessage("VOLT 1.5,(@4)", true);
             kqvisa::clearTrace();
             ASSERT_EQ(OperateMenuItem(frontPanel().mainMenuBar, layout::kRefreshEntry), UI_SUCCESS);
         },
         4},
    };
    for (const Case& c : cases) {
        c.make();
        int readBacks = 0;
        // Each closing step must be followed by 16 read-backs in the traffic recorded since
        // clearTrace, whichever way the change was made.
        writtenBesideReadBacks(&readBacks);
        EXPECT_EQ(readBacks, 16) << c.change;
        // The reference is the simulated module's own programmed level, not the value that was
        // typed.
        const double held = moduleAt24().programmedVoltage(c.channel);
        EXPECT_NEAR(field(c.channel), held, kShown) << c.change;
        EXPECT_EQ(colour(c.channel), held != 0.0 ? UI_COLOR_BLUE : UI_COLOR_BLACK) << c.change;
        EXPECT_THAT(popups(), IsEmpty()) << c.change;
    }
    // The typed 3 V comes back as the module's level, 0.12 mV lower.
    EXPECT_NEAR(field(1), 2.99988, kShown);
    // Channel 2 was entered at 15 V and then moved to the 10 V range; the field shows the level
    // the module kept, not the field's own upper limit.
    EXPECT_NEAR(field(2), 9.99969, kShown) << "not the field's own limit, 9.99984";

    // The range hint and the limits of channel 2's field follow its range.
    EXPECT_EQ(attribute(mainPanel(), "ChannelVoltage2", UI_ATTR_MAX_VALUE), 10);
    // Channel 1 was never switched, so its tooltip still names the 20 V range.
    EXPECT_THAT(tooltipOf(mainPanel(), "ChannelVoltage2"), HasSubstr("\u00b110 V range"));
    EXPECT_THAT(tooltipOf(mainPanel(), "ChannelVoltage1"), HasSubstr("\u00b120 V range"));
    EXPECT_THAT(textOf(mainPanel(), layout::kRangeHint), HasSubstr("\u00b110 V on CH 2"));
    // The value 12 exceeds the field's maximum of 10 now in force, so the call succeeds but the
    // field keeps 9.99969.
    EXPECT_EQ(OperateEnterValue(mainPanel(), "ChannelVoltage2", "12"), UI_SUCCESS);
    EXPECT_NEAR(field(2), 9.99969, kShown) << "an entry beyond the channel's range is not applied";
}

// On the simulated chassis the panel follows levels and ranges that others set, without a word on the
// bus; on a shared chassis that is another program.
TEST_F(ModuleStateTest, ThePanelFollowsWhatOthersSetWithoutBusTraffic) {
    ASSERT_EQ(start(), VI_SUCCESS);
    ViSession other = 0;
    // A second session on the same resource stands in for another user of the simulated chassis.
    ASSERT_EQ(kq7120_init("VXI0::24::INSTR", 0, 0, &other), VI_SUCCESS);
    // The range call gets a count of 1 and so affects only channel 5; the voltage call gets a
    // count of 2 and sets both channels to 7.25 V.
    const ViInt16 channels[] = {5, 6};
    ASSERT_EQ(kq7120_setupVoltageRange(other, kq7120_10VOLT_RANGE, channels, 1), VI_SUCCESS);
    ASSERT_EQ(kq7120_setupVoltage(other, 7.25F, channels, 2), VI_SUCCESS);
    kq7120_close(other);
    kqvisa::clearTrace();
    // With the trace cleared after the second session closed, an empty trace after following shows
    // the panel read the module's state without bus calls.
    FollowModuleNow();
    EXPECT_THAT(kqvisa::trace(), IsEmpty());
    EXPECT_NEAR(field(5), moduleAt24().programmedVoltage(5), kShown);
    EXPECT_NEAR(field(6), moduleAt24().programmedVoltage(6), kShown);
    EXPECT_NEAR(field(6), 7.25, 0.001);
    EXPECT_EQ(colour(6), UI_COLOR_BLUE);
    // channelRange is indexed from 0, so index 4 is channel 5, the one switched to the 10 V range.
    EXPECT_EQ(frontPanel().channelRange[4], kq7120_10VOLT_RANGE);
    EXPECT_EQ(attribute(mainPanel(), "ChannelVoltage5", UI_ATTR_MAX_VALUE), 10);

    // The server objects live to the end of the test and are declared before start(), so the
    // panel's session goes through the server.
    startOver();
    const kqvisatest::ChassisServerProcess server;
    const kqvisatest::UseChassisServer useServer(server.socketPath());
    ASSERT_EQ(start(), VI_SUCCESS);
    int status = -1;
    // A separate probe process writes to the same resource; an exit status of 0 means the write
    // went through.
    kqvisatest::runProgram(KQ_CHASSIS_PROBE, {"write", "VXI0::24::INSTR", "SOUR:VOLT:LEV 3.25,(@6)"}, status);
    ASSERT_EQ(status, 0);
    FollowModuleNow();
    EXPECT_THAT(kqvisa::trace(), IsEmpty());
    ViReal32 held = 0.0F;
    // The reference level is read back over the panel's own session, after the empty-trace check,
    // so it does not disturb that check.
    ASSERT_EQ(kq7120_queryVoltage(frontPanel().instrHandle, 6, &held), VI_SUCCESS);
    EXPECT_NEAR(field(6), held, kShown) << "set by another program";
    EXPECT_NEAR(field(6), 3.25, 0.001);
    EXPECT_EQ(colour(6), UI_COLOR_BLUE);
}

// A session that is gone leaves the panel unconnected at once, with one message; Connect works again
// once the module can be reached, and the panel still says the chassis is simulated.
TEST_F(ModuleStateTest, ALostChassisServerLeavesThePanelUnconnectedWithOneMessage) {
    // Kept outside the block so the note can be compared after the first server is gone.
    std::string note;
    {
        // The server and its routing end with this block; the reconnect below uses a new server
        // with its own socket path.
        kqvisatest::ChassisServerProcess server;
        const kqvisatest::UseChassisServer useServer(server.socketPath());
        ASSERT_EQ(start(), VI_SUCCESS);
        note = textOf(mainPanel(), layout::kSimulatedChassisNote);
        server.kill();
        // Entering a level issues the write that finds the session gone; exactly one popup must
        // result, not one per failed call.
        ASSERT_EQ(OperateEnterValue(mainPanel(), "ChannelVoltage1", "3"), UI_SUCCESS);
        ASSERT_EQ(popups().size(), 1u);
        EXPECT_THAT(popups()[0], StartsWith(kLossMessage));
        EXPECT_THAT(popups()[0], HasSubstr("Connect"));
        expectUnconnected("after the server went");
        // The field falls back to 0.0 rather than keeping the 3 that was typed.
        EXPECT_EQ(field(1), 0.0) << "not the level typed";
        EXPECT_EQ(intValue(mainPanel(), layout::kErrorIndicator), 1);
        ASSERT_GE(errorLog().size(), 2u);
        // The newest log entry is the failed operation itself; its message does not appear in the
        // popup.
        const ErrorLogEntry& operation = errorLog().back();
        EXPECT_EQ(operation.message, "Error Configuring the Voltage Level") << "logged, not shown";
        EXPECT_EQ(operation.operation, "Main panel: CH 1");
        // The chassis note is not cleared by the loss.
        EXPECT_EQ(textOf(mainPanel(), layout::kSimulatedChassisNote), note);
    }
    kqvisatest::ChassisServerProcess restarted;
    const kqvisatest::UseChassisServer useRestarted(restarted.socketPath());
    // Cleared so the empty-popup check after Connect sees only what Connect produced.
    ClearCapturedPopups();
    ASSERT_EQ(OperateCommit(mainPanel(), "InitializeButton"), UI_SUCCESS);
    ASSERT_EQ(OperateCommit(connectionDialogPanel(), "ConnectButton"), UI_SUCCESS);
    EXPECT_THAT(popups(), IsEmpty());
    EXPECT_EQ(frontPanel().instrConnected, 1);
    // After reconnecting, the note names the restarted server's socket path.
    EXPECT_EQ(textOf(mainPanel(), layout::kSimulatedChassisNote),
              "Simulated chassis (server " + restarted.socketPath() + ")");

    // The panel also notices a server that goes while nobody operates it.
    restarted.kill();
    // Cleared so exactly one popup can be attributed to the follower.
    ClearCapturedPopups();
    FollowModuleNow();
    ASSERT_EQ(popups().size(), 1u);
    EXPECT_THAT(popups()[0], StartsWith(kLossMessage));
    expectUnconnected("found by the follower");
}

// The first three statuses must end the session; VI_ERROR_TMO must not.
TEST_F(ModuleStateTest, EveryStatusThatSaysTheSessionIsGoneEndsIt) {
    struct Case {
        ViStatus status;
        bool gone;
    };
    for (const Case& c : {Case{VI_ERROR_CONN_LOST, true}, Case{VI_ERROR_INV_OBJECT, true},
                          Case{VI_ERROR_RSRC_NFOUND, true}, Case{VI_ERROR_TMO, false}}) {
        // Each status gets a fresh panel, because a status that ends the session leaves the panel
        // unconnected.
        startOver();
        ASSERT_EQ(start(), VI_SUCCESS);
        // The injected status makes a Write fail, so the level entry below meets that status.
        kqvisa::failCall(kqvisa::Op::Write, c.status);
        ASSERT_EQ(OperateEnterValue(mainPanel(), "ChannelVoltage1", "2"), UI_SUCCESS);
        if (c.gone) {
            ASSERT_EQ(popups().size(), 1u) << c.status;
            EXPECT_THAT(popups()[0], StartsWith(kLossMessage)) << c.status;
            expectUnconnected(std::to_string(c.status));
        } else {
            // A timeout gives only the ordinary configuration error popup, and the session stays
            // connected.
            EXPECT_THAT(popups(), ElementsAre("ERROR: Error Configuring the Voltage Level")) << c.status;
            EXPECT_EQ(frontPanel().instrConnected, 1) << c.status;
        }
    }
}

// After Close the panel is as at a start without a module, and the simulated chassis note stays
// through Reset, Close and Connect.
TEST_F(ModuleStateTest, WithoutAModuleEverythingThatNeedsOneIsDimmed) {
    ASSERT_EQ(start(), VI_SUCCESS);
    const std::string note = textOf(mainPanel(), layout::kSimulatedChassisNote);
    EXPECT_EQ(note, "Simulated chassis");
    // With a module connected, only the ARB run entry is dimmed, because no ARB sequence is
    // defined yet.
    EXPECT_THAT(dimmedModuleEntries(), ElementsAre(layout::kArbRunEntry)) << "no ARB sequence yet";
    ASSERT_EQ(OperateCommit(mainPanel(), "ResetButton"), UI_SUCCESS);
    EXPECT_EQ(textOf(mainPanel(), layout::kSimulatedChassisNote), note);
    ASSERT_EQ(OperateCommit(mainPanel(), "CloseButton"), UI_SUCCESS);
    expectUnconnected("after Close");
    EXPECT_EQ(textOf(mainPanel(), layout::kSimulatedChassisNote), note);
    // A dimmed menu entry refuses to operate with UI_ERR_NOT_OPERABLE.
    EXPECT_EQ(OperateMenuItem(frontPanel().mainMenuBar, "AdvancedClockMenuEntry"), UI_ERR_NOT_OPERABLE);
    // The error log does not need a module, so it still opens after Close.
    EXPECT_EQ(OperateMenuItem(frontPanel().mainMenuBar, layout::kErrorLogEntry), UI_SUCCESS);
    ASSERT_GT(errorLogPanel(), 0);
    // The close status is not checked; only the reconnect that follows matters here.
    OperateCommit(errorLogPanel(), error_log_layout::kCloseButton);

    ASSERT_EQ(OperateCommit(mainPanel(), "InitializeButton"), UI_SUCCESS);
    ASSERT_EQ(OperateCommit(connectionDialogPanel(), "ConnectButton"), UI_SUCCESS);
    EXPECT_EQ(frontPanel().instrConnected, 1);
    EXPECT_THAT(dimmedModuleEntries(), ElementsAre(layout::kArbRunEntry));
    EXPECT_EQ(textOf(mainPanel(), layout::kSimulatedChassisNote), note);
    EXPECT_THAT(popups(), IsEmpty());
}

// Every failure is in the log, with its time and operation; the log window opens from the error
// indicator and from the menu, and works from the keyboard.
TEST_F(ModuleStateTest, TheErrorLogSaysWhichOperationFailedAndWhy) {
    // Cleared before start(), so the log holds only this test's failures.
    ClearErrorLog();
    ASSERT_EQ(start(), VI_SUCCESS);
    // A level within range logs nothing.
    ASSERT_EQ(OperateEnterValue(mainPanel(), "ChannelVoltage2", "1.25"), UI_SUCCESS);
    EXPECT_THAT(errorLog(), IsEmpty());
    // After the range moves to 10 V behind the panel's back, the 15 V entry fails twice, once in
    // the instrument's own error report and once in the configuration error, giving two popups.
    moduleAt24().writeMessage("VOLT:RANG 10V,(@2)", true);  // behind the panel's back
    ASSERT_EQ(OperateEnterValue(mainPanel(), "ChannelVoltage2", "15"), UI_SUCCESS);
    ASSERT_EQ(popups().size(), 2u);
    EXPECT_NEAR(field(2), moduleAt24().programmedVoltage(2), kShown)
        << "the module's level, not the one typed";

    // Clicking the error indicator opens the log.
    ASSERT_EQ(OperateClick(mainPanel(), layout::kErrorIndicator), UI_SUCCESS);
    const int log = errorLogPanel();
    ASSERT_GT(log, 0);
    EXPECT_EQ(panelDimmed(mainPanel()), 0) << "the log stays beside a usable main panel";
    ASSERT_EQ(errorLog().size(), 2u);
    for (const ErrorLogEntry& entry : errorLog()) {
        EXPECT_THAT(entry.time,
                    testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"));
        EXPECT_EQ(entry.operation, "Main panel: CH 2");
    }
    EXPECT_THAT(errorLog()[0].message, StartsWith("Instrument Error : -222,"));
    EXPECT_EQ(errorLog()[1].message, "Error Configuring the Voltage Level");
    // The list shows one row per log entry.
    int entries = 0;
    GetNumListItems(log, error_log_layout::kList, &entries);
    EXPECT_EQ(entries, 2);
    // The detail pane starts on the newest entry, index 1.
    EXPECT_THAT(textOf(log, error_log_layout::kDetail), HasSubstr("Error Configuring the Voltage Level"))
        << "the newest entry is chosen";
    std::string focus;
    // The list has the keyboard focus, so the arrow keys work at once.
    GetActiveCtrl(log, &focus);
    EXPECT_EQ(focus, error_log_layout::kList);
    // Up moves to the older entry, the instrument's -222 report.
    ASSERT_EQ(OperateKey(log, error_log_layout::kList, UI_KEY_UP), UI_SUCCESS);
    EXPECT_THAT(textOf(log, error_log_layout::kDetail), HasSubstr("-222"));
    EXPECT_FALSE(GetCtrlWidget(log, error_log_layout::kList)->accessibleName().isEmpty());

    // It follows the log while it is open, and Esc closes it.
    kqvisa::failCall(kqvisa::Op::Write, VI_ERROR_IO);
    // The status is not checked; the failing write adds two log entries, so the open list grows
    // from 2 to 4 rows.
    OperateEnterValue(mainPanel(), "ChannelVoltage3", "1");
    GetNumListItems(log, error_log_layout::kList, &entries);
    EXPECT_EQ(entries, 4);
    EXPECT_THAT(errorLog()[2].message, HasSubstr("VI_ERROR_IO"));
    // Esc closes the log, and errorLogPanel() becomes 0.
    ASSERT_EQ(OperateKey(log, error_log_layout::kList, UI_KEY_ESC), UI_SUCCESS);
    EXPECT_EQ(errorLogPanel(), 0);
    ASSERT_EQ(OperateMenuItem(frontPanel().mainMenuBar, layout::kErrorLogEntry), UI_SUCCESS);
    EXPECT_GT(errorLogPanel(), 0);
}

}  // namespace
}  // namespace sfptest
