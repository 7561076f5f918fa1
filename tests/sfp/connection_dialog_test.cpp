// The connection dialog: rescanning, the module list, connecting and its failures.
#include "connection_dialog.h"

#include <gmock/gmock.h>

#include <cmath>

#include "front_panel_fixture.h"
#include "front_panel_state.h"
#include "kqsim/mainframe_in_use.h"
#include "kqvisa/fault_injection.h"
#include "panel_layout.h"
#include "ui_operator.h"
#include "ui_popup_capture.h"

namespace sfptest {
namespace {

using kqsim::ModuleKind;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Fixture for the connection dialog. openDialog restarts the program on a chassis and presses
// Initialize; connect sets the two checkboxes and the list choice, then presses Connect; labels
// reads back the module list; upperChannelsDimmed names the dimmed channel controls from the ninth
// on.
class ConnectionDialogTest : public FrontPanelTest {
protected:
    // Start-up on the chassis, then the Initialize command; returns the dialog.
    int openDialog(const kqsim::ChassisConfig& config = kqsim::defaultChassis()) {
        // A second openDialog in the same test first tears down the panel left by the first, so
        // one test can open the dialog on two different chassis.
        if (IsPanelLoaded(mainPanel()) == 1) startOver();
        // The chassis goes in before start(), so the start-up scan and the Initialize scan both
        // see it.
        kqsim::installChassis(config);
        EXPECT_EQ(start(), VI_SUCCESS);
        EXPECT_EQ(OperateCommit(mainPanel(), "InitializeButton"), UI_SUCCESS);
        // From here on, opened(), closed() and trace() see only what the connect step itself does,
        // not the start-up traffic.
        kqvisa::clearTrace();
        return connectionDialogPanel();
    }

    // entry is the list index to choose, and a negative entry clears the choice instead. A failing
    // ASSERT here returns from this helper only, because gtest's ASSERT returns from the current
    // void function.
    static void connect(int dialog, int entry, int idQuery, int resetOnOpen) {
        SetCtrlVal(dialog, layout::kIdQuery, idQuery);
        SetCtrlVal(dialog, layout::kResetOnOpen, resetOnOpen);
        if (entry >= 0) {
            ASSERT_EQ(OperateSelect(dialog, layout::kModuleList, entry), UI_SUCCESS);
        } else {
            SetCtrlIndex(dialog, layout::kModuleList, -1);  // as a Ctrl+click takes the choice away
        }
        ASSERT_EQ(OperateCommit(dialog, "ConnectButton"), UI_SUCCESS);
    }

    // Each entry is formatted as "label = value", so one ElementsAre checks both the text shown
    // and the value stored behind it. For example, "Model 7110 - Slot 4 = 1" is an entry whose
    // value is 1.
    static std::vector<std::string> labels(int dialog) {
        int count = 0;
        GetNumListItems(dialog, layout::kModuleList, &count);
        std::vector<std::string> entries;
        for (int i = 0; i < count; ++i) {
            std::string label;
            int value = -1;
            GetLabelFromIndex(dialog, layout::kModuleList, i, &label);
            GetValueFromIndex(dialog, layout::kModuleList, i, &value);
            entries.push_back(label + " = " + std::to_string(value));
        }
        return entries;
    }

    // Skipping the first eight channel controls leaves channels 9 onward. A KQ7110 connection
    // expects all eight of these dimmed, and a KQ7120 connection expects none.
    static std::vector<std::string> upperChannelsDimmed() {
        return dimmedControls(mainPanel(),
                              {layout::kChannelVoltage.begin() + 8, layout::kChannelVoltage.end()});
    }
};

// A one-module chassis gives one entry. The default chassis gives two entries, with the first
// chosen and the list focused, so pressing Connect straight away opens the first entry's
// descriptor.
TEST_F(ConnectionDialogTest, ListsEachModuleWithTheFirstChosen) {
    const int dialog = openDialog(chassis({module(ModuleKind::KQ7120, 24, 5)}));
    ASSERT_GT(dialog, 0);
    EXPECT_THAT(labels(dialog), ElementsAre("Model 7120 - Slot 5 = 0"));
    // The main panel stays dimmed while the dialog is up.
    EXPECT_EQ(panelDimmed(mainPanel()), 1);

    const int wider = openDialog();
    EXPECT_THAT(labels(wider), ElementsAre("Model 7120 - Slot 2 = 0", "Model 7110 - Slot 4 = 1"));
    int selected = -1;
    GetCtrlIndex(wider, layout::kModuleList, &selected);
    EXPECT_EQ(selected, 0);
    std::string focused;
    GetActiveCtrl(wider, &focused);
    EXPECT_EQ(focused, layout::kModuleList);
    ASSERT_EQ(OperateCommit(wider, "ConnectButton"), UI_SUCCESS);
    EXPECT_EQ(opened(), std::vector<std::string>{"VXI0::24::INSTR"});
    EXPECT_EQ(frontPanel().instrConnected, 1);
    EXPECT_THAT(popups(), IsEmpty());
}

TEST_F(ConnectionDialogTest, ConnectingWithNothingChosenShowsThePanelUnconnected) {
    const int dialog = openDialog();
    const ViSession session = frontPanel().instrHandle;
    // With no entry chosen and both ID query and reset on, the connect attempt cannot pick a
    // module.
    connect(dialog, -1, 1, 1);
    EXPECT_THAT(popups(), ElementsAre("ERROR: Model kq7120/kq7110 not found"));
    // The dialog stays up so the user can choose again.
    EXPECT_EQ(connectionDialogPanel(), dialog);
    const FrontPanelState& state = frontPanel();
    EXPECT_EQ(state.selectedModule, -1);
    EXPECT_EQ(state.instrConnected, 0);
    // instrConnected drops to 0, but the session opened at start-up is still held in instrHandle.
    EXPECT_EQ(state.instrHandle, session) << "the open session is kept";
    EXPECT_EQ(panelDimmed(mainPanel()), 1);
    EXPECT_EQ(attribute(mainPanel(), "ChannelVoltage1", UI_ATTR_DIMMED), 1);
    // No bus traffic at all: the missing choice is caught before any instrument call.
    EXPECT_THAT(kqvisa::trace(), IsEmpty());

    ClearCapturedPopups();
    ASSERT_EQ(OperateCommit(dialog, layout::kCancelButton), UI_SUCCESS);
    EXPECT_EQ(intValue(mainPanel(), layout::kConnectedIndicator), 0);
    // A NaN in the slot display is how the blank slot is read back.
    EXPECT_TRUE(std::isnan(doubleValue(mainPanel(), layout::kSlotDisplay))) << "the slot shows blank";
    std::string title;
    GetPanelAttribute(mainPanel(), UI_ATTR_TITLE, &title);
    EXPECT_EQ(title, layout::kMainPanelTitle);
    EXPECT_THAT(dimmedControls(mainPanel(), {"ResetButton", "CloseButton"}),
                ElementsAre("ResetButton", "CloseButton"));
    ViReal32 level = -1.0F;
    // The start-up session still answers a query. It is only closed when Exit is pressed, as
    // closed() then shows.
    EXPECT_EQ(kq7120_queryVoltage(session, 1, &level), VI_SUCCESS) << "still open until Exit";
    kqvisa::clearTrace();
    ASSERT_EQ(OperateCommit(mainPanel(), layout::kExitButton), UI_SUCCESS);
    EXPECT_THAT(closed(), ElementsAre("VXI0::24::INSTR"));
}

TEST_F(ConnectionDialogTest, AFailedOpenKeepsTheDialogAndLeavesNoSessionOpen) {
    const int dialog = openDialog();
    // The next open of an instrument session fails as if the resource were busy.
    kqvisa::failCall(kqvisa::Op::Open, VI_ERROR_RSRC_BUSY);
    connect(dialog, 1, 1, 0);
    EXPECT_THAT(popups(), ElementsAre("ERROR: Error initializing the instrument"));
    // The old session is closed before the new open is tried, so after the failure the handle is 0
    // rather than the old session.
    EXPECT_THAT(closed(), ElementsAre("VXI0::24::INSTR")) << "the session held before is closed first";
    const FrontPanelState& state = frontPanel();
    EXPECT_EQ(state.instrHandle, 0u);
    EXPECT_EQ(state.instrConnected, 0);
    EXPECT_EQ(intValue(mainPanel(), layout::kErrorIndicator), 1);
    EXPECT_EQ(intValue(mainPanel(), layout::kConnectedIndicator), 0);
    EXPECT_EQ(connectionDialogPanel(), dialog);
    EXPECT_EQ(panelDimmed(mainPanel()), 1);
    EXPECT_EQ(attribute(mainPanel(), "ChannelVoltage1", UI_ATTR_DIMMED), 1);

    ClearCapturedPopups();
    // Choosing entry 0 this time succeeds, and the dialog closes, so connectionDialogPanel() reads
    // 0.
    connect(dialog, 0, 1, 0);  // another try on the same dialog
    EXPECT_THAT(popups(), IsEmpty());
    EXPECT_EQ(frontPanel().instrConnected, 1);
    EXPECT_EQ(connectionDialogPanel(), 0);
}

TEST_F(ConnectionDialogTest, AKq7110ThenAKq7120SetTheChannelCountAndDimming) {
    int dialog = openDialog();
    // Entry 1 of the default chassis is the KQ7110 at logical address 40.
    connect(dialog, 1, 1, 0);
    const FrontPanelState& state = frontPanel();
    EXPECT_THAT(closed(), ElementsAre("VXI0::24::INSTR"));
    EXPECT_EQ(opened(), std::vector<std::string>{"VXI0::40::INSTR"});
    EXPECT_EQ(state.selectedModule, 1);
    // The KQ7110 gives 8 channels, which dims controls 9 to 16 while channel 8 stays usable.
    EXPECT_EQ(state.channelCount, 8);
    EXPECT_EQ(state.instrConnected, 1);
    // The connect step leaves modelNumber as start-up set it, even though a KQ7110 is now
    // connected.
    EXPECT_EQ(state.modelNumber, 7120) << "kept from start-up";
    EXPECT_EQ(intValue(mainPanel(), layout::kSlotDisplay), 4);
    EXPECT_EQ(intValue(mainPanel(), layout::kConnectedIndicator), 1);
    EXPECT_EQ(upperChannelsDimmed().size(), 8u);
    EXPECT_EQ(attribute(mainPanel(), "ChannelVoltage8", UI_ATTR_DIMMED), 0);
    EXPECT_EQ(connectionDialogPanel(), 0);
    EXPECT_EQ(panelDimmed(mainPanel()), 0);

    // This time by activating the entry, as a double click or Enter in the list does.
    ASSERT_EQ(OperateCommit(mainPanel(), "InitializeButton"), UI_SUCCESS);
    // Initialize opens a new dialog, so its handle must be read again.
    dialog = connectionDialogPanel();
    kqvisa::clearTrace();
    SetCtrlVal(dialog, layout::kResetOnOpen, 0);
    ASSERT_EQ(OperateSelect(dialog, layout::kModuleList, 0), UI_SUCCESS);
    // Committing the list control itself connects to the chosen entry, with no press of the
    // Connect button.
    ASSERT_EQ(OperateCommit(dialog, layout::kModuleList), UI_SUCCESS);
    // The KQ7110 session from the first connect is closed before the KQ7120 is opened.
    EXPECT_THAT(closed(), ElementsAre("VXI0::40::INSTR"));
    EXPECT_EQ(state.channelCount, 16);
    EXPECT_THAT(upperChannelsDimmed(), IsEmpty());
    EXPECT_EQ(intValue(mainPanel(), layout::kSlotDisplay), 2);
    EXPECT_THAT(popups(), IsEmpty());
}

TEST_F(ConnectionDialogTest, ThePanelShowsTheLevelsOfTheModuleConnected) {
    struct Case {
        int resetOnOpen;
        double channel1;  // the KQ7110 holds 2.5 V unless reset
        int colour;
        bool resetSent;
    };
    // Without a reset, channel 1 reads back the 2.5 V set below and is shown in blue. With a
    // reset, the "*RST" sent brings it to 0 V, shown in black.
    const Case cases[] = {{0, 2.5, UI_COLOR_BLUE, false}, {1, 0.0, UI_COLOR_BLACK, true}};
    for (const Case& c : cases) {
        const int dialog = openDialog();
        // Levels typed on the panel before connecting must be replaced by what the module reports,
        // or by the default where the module has no such channel.
        OperateEnterValue(mainPanel(), "ChannelVoltage1", "4");
        OperateEnterValue(mainPanel(), "ChannelVoltage12", "-3");
        ViSession other = 0;
        // A separate session gives the KQ7110's channel 1 a level of 2.5 V and then closes, so the
        // module holds a level the panel never wrote.
        ASSERT_EQ(kq7120_init("VXI0::40::INSTR", 1, 0, &other), VI_SUCCESS);
        const ViInt16 first[] = {1};
        ASSERT_EQ(kq7120_setupVoltage(other, 2.5F, first, 1), VI_SUCCESS);
        kq7120_close(other);
        // After this clear, written holds only the messages of the connect step.
        kqvisa::clearTrace();

        // ID query is off, and reset follows the case.
        connect(dialog, 1, 0, c.resetOnOpen);
        const auto written = kqvisa::writtenMessages("VXI0::40::INSTR");
        EXPECT_EQ(std::find(written.begin(), written.end(), "*RST") != written.end(), c.resetSent)
            << c.resetOnOpen;
        EXPECT_NEAR(doubleValue(mainPanel(), "ChannelVoltage1"), c.channel1, 1e-3) << c.resetOnOpen;
        EXPECT_EQ(attribute(mainPanel(), "ChannelVoltage1", UI_ATTR_TEXT_COLOR), c.colour) << c.resetOnOpen;
        EXPECT_DOUBLE_EQ(doubleValue(mainPanel(), "ChannelVoltage2"), 0.0) << c.resetOnOpen;
        EXPECT_EQ(attribute(mainPanel(), "ChannelVoltage2", UI_ATTR_TEXT_COLOR), UI_COLOR_BLACK)
            << c.resetOnOpen;
        // A KQ7110 has no channel 12: it shows its default.
        EXPECT_DOUBLE_EQ(doubleValue(mainPanel(), "ChannelVoltage12"), 0.0) << c.resetOnOpen;
        EXPECT_EQ(attribute(mainPanel(), "ChannelVoltage12", UI_ATTR_TEXT_COLOR), UI_COLOR_BLACK)
            << c.resetOnOpen;
        // The level query runs up to channel 8 in both cases and never asks for channel 9,
        // matching the KQ7110's eight channels.
        EXPECT_NE(std::find(written.begin(), written.end(), "SOUR:VOLT:LEV? 8"), written.end())
            << "read back with a reset too: the ranges may differ from the panel's";
        EXPECT_EQ(std::find(written.begin(), written.end(), "SOUR:VOLT:LEV? 9"), written.end());
        EXPECT_EQ(intValue(mainPanel(), layout::kSlotDisplay), 4);
        EXPECT_EQ(intValue(mainPanel(), layout::kConnectedIndicator), 1);
        std::string title;
        GetPanelAttribute(mainPanel(), UI_ATTR_TITLE, &title);
        EXPECT_EQ(title, std::string(layout::kMainPanelTitle) + " \u2014 KQ7110 at VXI0::40::INSTR");
        if (c.resetOnOpen == 1) {
            // Only after a reset do the slot and connected values also become those controls'
            // default values.
            EXPECT_EQ(attribute(mainPanel(), layout::kSlotDisplay, UI_ATTR_DEFAULT_VALUE), 4);
            EXPECT_EQ(attribute(mainPanel(), layout::kConnectedIndicator, UI_ATTR_DEFAULT_VALUE), 1);
        }
        EXPECT_THAT(popups(), IsEmpty());
    }
}

TEST_F(ConnectionDialogTest, AFailedReadBackIsShownAndEndsTheReading) {
    const int dialog = openDialog();
    // The open's reads pass, and channel 1's range; its level's read fails.
    kqvisa::failCall(kqvisa::Op::Read, VI_ERROR_TMO, 5);
    connect(dialog, 1, 0, 0);
    // The failed level read shows a single pop-up and sets the error indicator.
    EXPECT_THAT(popups(), ElementsAre("ERROR: Error Querying the Voltage Level"));
    EXPECT_EQ(intValue(mainPanel(), layout::kErrorIndicator), 1);
    EXPECT_EQ(frontPanel().instrConnected, 1) << "the module is open all the same";
    const auto written = kqvisa::writtenMessages("VXI0::40::INSTR");
    // Reading stops at the failure, so no later channel, up to channel 8, is queried.
    EXPECT_EQ(std::find(written.begin(), written.end(), "SOUR:VOLT:LEV? 8"), written.end());
}

TEST_F(ConnectionDialogTest, AGpibVxiChassisGivesGpibVxiDescriptors) {
    kqsim::ModuleConfig bridged = module(ModuleKind::KQ7120, 24, 3);
    // On a GPIB-VXI chassis, the descriptor uses the "GPIB-VXI0" prefix with the same logical
    // address, 24.
    const int dialog = openDialog(chassis({bridged}, kqsim::Interface::GpibVxi));
    connect(dialog, 0, 1, 1);
    EXPECT_EQ(opened(), std::vector<std::string>{"GPIB-VXI0::24::INSTR"});
    EXPECT_EQ(frontPanel().instrConnected, 1);
}

TEST_F(ConnectionDialogTest, AScanThatFindsNothingUsableShowsNoDialog) {
    struct Case {
        const char* what;
        kqsim::ChassisConfig chassis;
        bool failSearch;
        const char* popup;
    };
    const Case cases[] = {
        {"search fails", kqsim::defaultChassis(), true, "ERROR: Error scanning chassis"},
        {"no module of ours", chassis({module(ModuleKind::Foreign, 8, 1)}), false,
         "ERROR: No KQ7120/7110 modules found"},
    };
    for (const Case& c : cases) {
        // Start-up runs on the default chassis so that a session is open. The case's chassis is
        // then swapped in, so only the Initialize scan sees it.
        kqsim::installChassis(kqsim::defaultChassis());
        ASSERT_EQ(start(), VI_SUCCESS);
        kqsim::installChassis(c.chassis);
        // Only the search case injects a failure, into the resource search itself.
        if (c.failSearch) kqvisa::failCall(kqvisa::Op::FindRsrc, VI_ERROR_SYSTEM_ERROR);
        ClearCapturedPopups();
        ASSERT_EQ(OperateCommit(mainPanel(), "InitializeButton"), UI_SUCCESS);
        EXPECT_THAT(popups(), ElementsAre(c.popup)) << c.what;
        EXPECT_EQ(connectionDialogPanel(), 0) << c.what;
        EXPECT_EQ(panelDimmed(mainPanel()), 0) << c.what;
        EXPECT_EQ(intValue(mainPanel(), layout::kErrorIndicator), 1) << c.what;
        // Neither failure touches the start-up session, so instrConnected stays 1.
        EXPECT_EQ(frontPanel().instrConnected, 1) << c.what << ": the session is untouched";
        // startOver resets the program so the next case starts from a fresh start-up.
        startOver();
    }
}

TEST_F(ConnectionDialogTest, CancelAndTheCloseBoxLeaveEverythingAsItWas) {
    const int dialog = openDialog();
    const ViSession session = frontPanel().instrHandle;
    ASSERT_EQ(OperateCommit(dialog, layout::kCancelButton), UI_SUCCESS);
    EXPECT_EQ(connectionDialogPanel(), 0);
    EXPECT_EQ(panelDimmed(mainPanel()), 0);

    OperateCommit(mainPanel(), "InitializeButton");
    // Closing the dialog's window must act like Cancel: no dialog, an undimmed panel and the same
    // session.
    OperateClosePanel(connectionDialogPanel());
    EXPECT_EQ(connectionDialogPanel(), 0);
    EXPECT_EQ(panelDimmed(mainPanel()), 0);
    EXPECT_EQ(frontPanel().instrConnected, 1);
    EXPECT_EQ(frontPanel().instrHandle, session);
    ViReal32 level = -1.0F;
    EXPECT_EQ(kq7120_queryVoltage(session, 1, &level), VI_SUCCESS) << "the session is still open";
}

TEST_F(ConnectionDialogTest, EnterConnects) {
    const int dialog = openDialog();
    kqvisa::clearTrace();
    ASSERT_EQ(OperateSelect(dialog, layout::kModuleList, 1), UI_SUCCESS);
    // Pressing Enter while the reset checkbox has focus connects to the chosen entry, just as the
    // Connect button does.
    ASSERT_EQ(OperateKey(dialog, layout::kResetOnOpen, UI_KEY_ENTER), UI_SUCCESS);
    EXPECT_EQ(opened(), std::vector<std::string>{"VXI0::40::INSTR"});
    EXPECT_EQ(connectionDialogPanel(), 0);
    EXPECT_THAT(popups(), IsEmpty());
}

TEST_F(ConnectionDialogTest, TheInstrumentMenuOpensTheDialogOnlyWhileNoDialogIsUp) {
    ASSERT_EQ(start(), VI_SUCCESS);
    const int menuBar = frontPanel().mainMenuBar;
    ASSERT_EQ(OperateMenuItem(menuBar, layout::kSharedMenuEntry), UI_SUCCESS);
    const int dialog = connectionDialogPanel();
    ASSERT_GT(dialog, 0);
    // While the dialog is up, the menu item cannot be operated, because the menu bar is dimmed
    // along with the main panel.
    EXPECT_EQ(OperateMenuItem(menuBar, layout::kSharedMenuEntry), UI_ERR_NOT_OPERABLE)
        << "dimmed with the main panel";
    // Calling the menu callback directly gets past the dimming, yet the dialog already up is kept
    // and no second one opens.
    mnuInitialize(menuBar, layout::kSharedMenuEntry, mainPanel());
    EXPECT_EQ(connectionDialogPanel(), dialog) << "no second dialog";
}

}  // namespace
}  // namespace sfptest
