// The main panel's callbacks and helpers: channel levels, status reporting, Reset, Close, Exit,
// About, and the menu groups.
#include "main_panel.h"

#include <gmock/gmock.h>

#include <cmath>

#include "about_panel.h"
#include "arb_definition.h"
#include "arb_example.h"
#include "command_console.h"
#include "driver_status.h"
#include "front_panel_fixture.h"
#include "front_panel_state.h"
#include "instrument_controls.h"
#include "kqsim/mainframe_in_use.h"
#include "kqvisa/fault_injection.h"
#include "menu_groups.h"
#include "panel_layout.h"
#include "process_locale.h"
#include "qt_application.h"
#include "status_panel.h"
#include "ui_operator.h"
#include "ui_popup_capture.h"

namespace sfptest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each entry goes out as SOUR:VOLT:LEV with the channel in (@n), and the display then shows what
// the driver queries back. The text is blue for a non-zero level and black for 0; 19.99969 leaves
// as 19.9997.
TEST_F(FrontPanelTest, ALevelIsSetReadBackAndColoured) {
    ASSERT_EQ(start(), VI_SUCCESS);
    struct Case {
        const char* channel;
        const char* typed;
        const char* command;
        int colour;
    };
    const Case cases[] = {
        {"ChannelVoltage3", "2.5", "SOUR:VOLT:LEV 2.5,(@3)", UI_COLOR_BLUE},
        {"ChannelVoltage3", "0", "SOUR:VOLT:LEV 0,(@3)", UI_COLOR_BLACK},
        {"ChannelVoltage16", "-20", "SOUR:VOLT:LEV -20,(@16)", UI_COLOR_BLUE},
        {"ChannelVoltage1", "19.99969", "SOUR:VOLT:LEV 19.9997,(@1)", UI_COLOR_BLUE},
    };
    for (const Case& c : cases) {
        kqvisa::clearTrace();
        ASSERT_EQ(OperateEnterValue(mainPanel(), c.channel, c.typed), UI_SUCCESS) << c.typed;
        const auto written = kqvisa::writtenMessages();
        ASSERT_FALSE(written.empty()) << c.typed;
        EXPECT_EQ(written.front(), c.command);
        // The channel number is the digits after the ChannelVoltage prefix, 3 for ChannelVoltage3.
        const int channel = std::atoi(c.channel + std::char_traits<char>::length("ChannelVoltage"));
        ViReal32 readBack = 0.0F;
        ASSERT_EQ(kq7120_queryVoltage(frontPanel().instrHandle, static_cast<ViInt16>(channel), &readBack),
                  VI_SUCCESS);
        // Compared within 1e-5 because the read-back is a ViReal32.
        EXPECT_NEAR(doubleValue(mainPanel(), c.channel), readBack, 1e-5) << c.typed;
        EXPECT_EQ(attribute(mainPanel(), c.channel, UI_ATTR_TEXT_COLOR), c.colour) << c.typed;
        EXPECT_EQ(intValue(mainPanel(), layout::kErrorIndicator), 0);
    }
    EXPECT_THAT(popups(), IsEmpty());
}

// scriptReply replaces the module's answer to the level query, so the typed value and the
// read-back disagree. Typed 0 shows 0.1 in blue; typed 2.5 shows 0 in black.
TEST_F(FrontPanelTest, TheColourFollowsTheReadBackNotTheEntry) {
    ASSERT_EQ(start(), VI_SUCCESS);
    struct Case {
        const char* typed;
        const char* readBack;
        int colour;
    };
    for (const Case& c : {Case{"0", "0.1\n", UI_COLOR_BLUE}, Case{"2.5", "0\n", UI_COLOR_BLACK}}) {
        kqvisa::scriptReply("SOUR:VOLT:LEV? 3", c.readBack);
        OperateEnterValue(mainPanel(), "ChannelVoltage3", c.typed);
        EXPECT_NEAR(doubleValue(mainPanel(), "ChannelVoltage3"), std::atof(c.readBack), 1e-6) << c.typed;
        EXPECT_EQ(attribute(mainPanel(), "ChannelVoltage3", UI_ATTR_TEXT_COLOR), c.colour) << c.typed;
    }
}

// Levels typed key by key, as an operator with either locale types them.
class TypedLevelTest : public FrontPanelTest, public ::testing::WithParamInterface<OperatorLocale> {
protected:
    // The locale is built after the base SetUp and released after the base TearDown, so the whole
    // test body, start-up included, runs under it. A locale that could not be built fails SetUp.
    void SetUp() override {
        FrontPanelTest::SetUp();
        locale_ = std::make_unique<ProcessLocale>(GetParam());
        ASSERT_TRUE(locale_->complete())
            << "the C library's de_DE.UTF-8 could not be built (package locales)";
    }
    void TearDown() override {
        FrontPanelTest::TearDown();
        locale_.reset();
    }

private:
    std::unique_ptr<ProcessLocale> locale_;
};

TEST_P(TypedLevelTest, ALevelIsAppliedAsTypedOrNotAtAll) {
    ASSERT_EQ(start(), VI_SUCCESS);
    struct Case {
        const char* typed;
        const char* command;  // null: nothing is sent
    };
    // Comma and point are both accepted as the decimal mark in either locale. As these cases hold
    // the edges, -20 and 19.99969 are sent in the test above, while -20.00001 and 19.9999 here are
    // not. Text and an empty entry send nothing either.
    const Case cases[] = {
        {"1.5", "SOUR:VOLT:LEV 1.5,(@1)"},
        {"1,5", "SOUR:VOLT:LEV 1.5,(@1)"},
        {"-19,75", "SOUR:VOLT:LEV -19.75,(@1)"},
        {"150", nullptr},
        {"25", nullptr},
        {"19.9999", nullptr},
        {"-25", nullptr},
        {"-20.00001", nullptr},
        {"abc", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        // Zeroing first makes an ignored entry show as 0 afterwards.
        SetCtrlVal(mainPanel(), "ChannelVoltage1", 0.0);
        kqvisa::clearTrace();
        ASSERT_EQ(OperateEnterValue(mainPanel(), "ChannelVoltage1", c.typed), UI_SUCCESS) << c.typed;
        const auto written = kqvisa::writtenMessages();
        if (c.command == nullptr) {
            EXPECT_THAT(written, IsEmpty()) << c.typed;
            EXPECT_DOUBLE_EQ(doubleValue(mainPanel(), "ChannelVoltage1"), 0.0) << c.typed;
        } else {
            ASSERT_FALSE(written.empty()) << c.typed;
            EXPECT_EQ(written.front(), c.command) << c.typed;
        }
    }
    // Refused entries raise no pop-up.
    EXPECT_THAT(popups(), IsEmpty());
}

// Names the two instances C and German.
INSTANTIATE_TEST_SUITE_P(Locales, TypedLevelTest,
                         ::testing::Values(OperatorLocale::C, OperatorLocale::German),
                         [](const auto& info) { return info.param == OperatorLocale::C ? "C" : "German"; });

// An *ESR? answer of 32 makes the level fail its check, so the error queue is read. One pop-up
// quotes the queue's entry, the second names the failed step, and the indicator lights.
TEST_F(FrontPanelTest, AFailedLevelLightsTheErrorIndicatorAndSaysSo) {
    ASSERT_EQ(start(), VI_SUCCESS);
    kqvisa::scriptReply("*ESR?", "32\n");  // the module flags a command error
    kqvisa::scriptReply("SYST:ERR?", "-222,\"Data out of range\"\n");
    OperateEnterValue(mainPanel(), "ChannelVoltage2", "1.25");
    ASSERT_EQ(popups().size(), 2u);
    EXPECT_THAT(popups()[0], testing::StartsWith("Error: Instrument Error : -222, "));
    EXPECT_THAT(popups()[0], testing::HasSubstr("Data out of range"));
    EXPECT_EQ(popups()[1], "ERROR: Error Configuring the Voltage Level");
    EXPECT_EQ(intValue(mainPanel(), layout::kErrorIndicator), 1);
    ViReal32 held = 0.0F;
    ASSERT_EQ(kq7120_queryVoltage(frontPanel().instrHandle, 2, &held), VI_SUCCESS);
    EXPECT_NEAR(doubleValue(mainPanel(), "ChannelVoltage2"), held, 1e-5)
        << "what the module holds, read back";

    ClearCapturedPopups();
    kqvisa::failCall(kqvisa::Op::Read, VI_ERROR_TMO, 2);  // the level's check passes, the read-back times out
    OperateEnterValue(mainPanel(), "ChannelVoltage2", "1.5");
    EXPECT_THAT(popups(), ElementsAre("ERROR: Error Querying the Voltage Level"));
}

// ShowDriverStatus returns the status it is given. A success or a warning leaves the indicator
// off, and any error lights it. Only the two driver statuses here read SYST:ERR?, and a pop-up
// follows only when the queue holds an error or cannot be read.
TEST_F(FrontPanelTest, ShowDriverStatusReadsTheErrorQueueOnlyForInstrumentErrors) {
    ASSERT_EQ(start(), VI_SUCCESS);
    struct Case {
        const char* what;
        ViStatus status;
        const char* errorReply;  // SYST:ERR? reply, or null for a failing read
        int indicator;
        std::vector<std::string> popups;
        bool queried;
    };
    const Case cases[] = {
        {"success", VI_SUCCESS, "", 0, {}, false},
        {"a warning", VI_SUCCESS_MAX_CNT, "", 0, {}, false},
        {"a VISA error", VI_ERROR_TMO, "", 1, {}, false},
        {"an instrument error",
         kq7120_INSTRUMENT_ERROR,
         "-113,\"Undefined header\"\n",
         1,
         {"Error: Instrument Error : -113, \"Undefined header\"\n"},
         true},
        {"not ready, empty queue", kq7120_DEVICE_NOT_READY, "0,\"No error\"\n", 1, {}, true},
        {"the queue cannot be read",
         kq7120_INSTRUMENT_ERROR,
         nullptr,
         1,
         {"Error: Error in querying System Error"},
         true},
    };
    for (const Case& c : cases) {
        ClearCapturedPopups();
        // Faults, trace and pop-ups are reset for each case, because one case arms a failing read.
        kqvisa::resetFaults();
        kqvisa::clearTrace();
        if (c.errorReply != nullptr)
            kqvisa::scriptReply("SYST:ERR?", c.errorReply);
        else
            kqvisa::failCall(kqvisa::Op::Read, VI_ERROR_TMO);
        EXPECT_EQ(ShowDriverStatus(c.status), c.status) << c.what;
        EXPECT_EQ(intValue(mainPanel(), layout::kErrorIndicator), c.indicator) << c.what;
        EXPECT_EQ(popups(), c.popups) << c.what;
        // Whether the queue was queried is judged by whether anything was written since the trace
        // was cleared.
        EXPECT_EQ(!kqvisa::writtenMessages().empty(), c.queried) << c.what;
    }
}

TEST_F(FrontPanelTest, ResetWithoutASessionSaysSoAndSendsNothing) {
    // One KQ7120 at logical address 24 in slot 2, with the second bus open failing as busy:
    // start-up still succeeds but leaves no session.
    kqsim::installChassis(chassis({module(kqsim::ModuleKind::KQ7120, 24, 2)}));
    kqvisa::failCall(kqvisa::Op::Open, VI_ERROR_RSRC_BUSY, 2);
    ASSERT_EQ(start(), VI_SUCCESS);
    ClearCapturedPopups();
    EXPECT_EQ(OperateCommit(mainPanel(), "ResetButton"), UI_ERR_NOT_OPERABLE) << "dimmed without a module";
    // The dimmed button cannot be pressed, so the callback is called directly; it refuses before
    // touching the bus.
    Reset(mainPanel(), "ResetButton", UI_EVENT_COMMIT, 0, nullptr);
    EXPECT_THAT(popups(), ElementsAre("ERROR: Device not open"));
    EXPECT_THAT(kqvisa::trace(), IsEmpty());
}

// After Reset the panel sends *RST and its check, then reads all 16 levels back. It shows channel
// 1 at 0 in black and makes the slot (2) and the connected state (1) the controls' defaults.
TEST_F(FrontPanelTest, ResetThenCloseRestoresTheDefaultsKeptByReset) {
    ASSERT_EQ(start(), VI_SUCCESS);
    OperateEnterValue(mainPanel(), "ChannelVoltage1", "2.5");
    kqvisa::clearTrace();

    ASSERT_EQ(OperateCommit(mainPanel(), "ResetButton"), UI_SUCCESS);
    int readBacks = 0;
    EXPECT_THAT(writtenBesideReadBacks(&readBacks), ElementsAre("*RST", "*ESR?"));
    EXPECT_EQ(readBacks, 16) << "the reset levels read back";
    EXPECT_DOUBLE_EQ(doubleValue(mainPanel(), "ChannelVoltage1"), 0.0);
    EXPECT_EQ(attribute(mainPanel(), "ChannelVoltage1", UI_ATTR_TEXT_COLOR), UI_COLOR_BLACK);
    EXPECT_EQ(intValue(mainPanel(), layout::kSlotDisplay), 2) << "kept through the reset";
    EXPECT_EQ(intValue(mainPanel(), layout::kConnectedIndicator), 1);
    EXPECT_EQ(attribute(mainPanel(), layout::kSlotDisplay, UI_ATTR_DEFAULT_VALUE), 2);
    EXPECT_EQ(attribute(mainPanel(), layout::kConnectedIndicator, UI_ATTR_DEFAULT_VALUE), 1);

    OperateEnterValue(mainPanel(), "ChannelVoltage5", "-3");
    // The first trace record after the level write names the session's resource, which Close must
    // close.
    const std::string resource = kqvisa::trace().front().resource;
    kqvisa::clearTrace();
    ASSERT_EQ(OperateCommit(mainPanel(), "CloseButton"), UI_SUCCESS);
    EXPECT_THAT(closed(), ElementsAre(resource));
    const FrontPanelState& state = frontPanel();
    EXPECT_EQ(state.instrHandle, 0u);
    EXPECT_EQ(state.instrConnected, 0);
    EXPECT_DOUBLE_EQ(doubleValue(mainPanel(), "ChannelVoltage5"), 0.0);
    EXPECT_EQ(attribute(mainPanel(), "ChannelVoltage5", UI_ATTR_TEXT_COLOR), UI_COLOR_BLACK);
    EXPECT_EQ(attribute(mainPanel(), "ChannelVoltage5", UI_ATTR_DIMMED), 1);
    // The defaults Reset kept stay defaults, but a closed session shows as closed.
    EXPECT_EQ(attribute(mainPanel(), layout::kSlotDisplay, UI_ATTR_DEFAULT_VALUE), 2);
    EXPECT_EQ(intValue(mainPanel(), layout::kConnectedIndicator), 0);
    EXPECT_TRUE(std::isnan(doubleValue(mainPanel(), layout::kSlotDisplay))) << "0 is a slot: blank";
    EXPECT_THAT(popups(), IsEmpty());
}

// A second Close, made by calling the callback past its dimmed button, hands the driver a closed
// session. Its refusal shows as a pop-up and lights the indicator.
TEST_F(FrontPanelTest, CloseWithoutASessionReportsTheDriversRefusal) {
    ASSERT_EQ(start(), VI_SUCCESS);
    OperateCommit(mainPanel(), "CloseButton");
    ClearCapturedPopups();
    EXPECT_EQ(OperateCommit(mainPanel(), "CloseButton"), UI_ERR_NOT_OPERABLE) << "dimmed without a module";
    Close(mainPanel(), "CloseButton", UI_EVENT_COMMIT, 0, nullptr);
    EXPECT_THAT(popups(), ElementsAre("ERROR: Error closing the instrument"));
    EXPECT_EQ(intValue(mainPanel(), layout::kErrorIndicator), 1);
}

TEST_F(FrontPanelTest, ExitClosesTheSessionDiscardsThePanelAndQuits) {
    ASSERT_EQ(start(), VI_SUCCESS);
    // The resource of the module on the default chassis; RunUserInterface returning 0 shows that
    // Exit asked the loop to quit.
    const std::string resource = "VXI0::24::INSTR";
    ASSERT_EQ(OperateCommit(mainPanel(), layout::kExitButton), UI_SUCCESS);
    EXPECT_THAT(closed(), ElementsAre(resource));
    EXPECT_EQ(frontPanel().instrHandle, 0u);
    EXPECT_EQ(IsPanelLoaded(mainPanel()), 0);
    EXPECT_EQ(RunUserInterface(), 0) << "the event loop was told to end";
}

// After Close there is no session, so Exit puts nothing on the bus, yet it still discards the
// panel and quits.
TEST_F(FrontPanelTest, ExitWithoutASessionCallsNoDriverFunction) {
    ASSERT_EQ(start(), VI_SUCCESS);
    OperateCommit(mainPanel(), "CloseButton");
    kqvisa::clearTrace();
    ASSERT_EQ(OperateCommit(mainPanel(), layout::kExitButton), UI_SUCCESS);
    EXPECT_THAT(kqvisa::trace(), IsEmpty());
    EXPECT_EQ(IsPanelLoaded(mainPanel()), 0);
    EXPECT_EQ(RunUserInterface(), 0);
}

TEST_F(FrontPanelTest, TheWindowsCloseBoxAndTheFileMenuExitToo) {
    ASSERT_EQ(start(), VI_SUCCESS);
    OperateClosePanel(mainPanel());
    EXPECT_EQ(IsPanelLoaded(mainPanel()), 0);
    EXPECT_EQ(RunUserInterface(), 0);

    // Drops the first run's state so the menu path starts a fresh front panel.
    startOver();
    ASSERT_EQ(start(), VI_SUCCESS);
    ASSERT_EQ(OperateMenuItem(frontPanel().mainMenuBar, "ExitMenuEntry"), UI_SUCCESS);
    EXPECT_EQ(IsPanelLoaded(mainPanel()), 0);
    EXPECT_EQ(RunUserInterface(), 0);
}

// The driver revision, VISA revision and hardware text are fixed strings, and the instrument
// revision only has to be present. A click on the dialog closes it and undims the main panel.
TEST_F(FrontPanelTest, AboutShowsTheRevisionsUntilClicked) {
    ASSERT_EQ(start(), VI_SUCCESS);
    ASSERT_EQ(OperateCommit(mainPanel(), "AboutButton"), UI_SUCCESS);
    const int about = aboutDialogPanel();
    ASSERT_GT(about, 0);
    EXPECT_EQ(panelDimmed(mainPanel()), 1);
    std::string driver, visa, hardware, instrument;
    GetCtrlVal(about, layout::kDriverRevision, &driver);
    GetCtrlVal(about, layout::kVisaRevision, &visa);
    GetCtrlVal(about, layout::kHardwareRevision, &hardware);
    GetCtrlVal(about, layout::kInstrumentRevision, &instrument);
    EXPECT_EQ(driver, "2.78.00");
    EXPECT_EQ(visa, "VISA 1.0");
    EXPECT_EQ(hardware, "Not Available");
    EXPECT_FALSE(instrument.empty());
    EXPECT_NE(instrument, "—");

    ASSERT_EQ(OperateClick(about, nullptr), UI_SUCCESS);
    EXPECT_EQ(aboutDialogPanel(), 0);
    EXPECT_EQ(panelDimmed(mainPanel()), 0);
    EXPECT_THAT(popups(), IsEmpty());
}

// Without a session the revision query fails with a pop-up, but the dialog opens and keeps the
// main panel dimmed until its close box is used.
TEST_F(FrontPanelTest, AboutWithoutASessionStaysUpAfterTheError) {
    ASSERT_EQ(start(), VI_SUCCESS);
    OperateCommit(mainPanel(), "CloseButton");
    OperateCommit(mainPanel(), "AboutButton");
    EXPECT_THAT(popups(), ElementsAre("Error: Error querying revision information"));
    EXPECT_GT(aboutDialogPanel(), 0);
    EXPECT_EQ(panelDimmed(mainPanel()), 1);
    OperateClosePanel(aboutDialogPanel());
    EXPECT_EQ(aboutDialogPanel(), 0);
    EXPECT_EQ(panelDimmed(mainPanel()), 0);
}

// DimInstrumentControls(1) makes every instrument command refuse a commit, while Initialize, About
// and Exit stay usable. DimUpperChannels(1) dims channel 9 but leaves channel 8 and the commands
// alone. SetChannelColor colours every channel field.
TEST_F(FrontPanelTest, InstrumentControlsDimAndColourTogether) {
    ASSERT_EQ(start(), VI_SUCCESS);
    DimInstrumentControls(1);
    for (const char* control : layout::kInstrumentCommands)
        EXPECT_EQ(OperateCommit(mainPanel(), control), UI_ERR_NOT_OPERABLE) << control;
    for (const char* control : {"ResetButton", "CloseButton"})
        EXPECT_EQ(attribute(mainPanel(), control, UI_ATTR_DIMMED), 1) << control;
    for (const char* control : {"InitializeButton", "AboutButton", "ExitButton"})
        EXPECT_EQ(attribute(mainPanel(), control, UI_ATTR_DIMMED), 0) << control;
    DimInstrumentControls(0);
    DimUpperChannels(1);
    EXPECT_EQ(attribute(mainPanel(), "ChannelVoltage8", UI_ATTR_DIMMED), 0);
    EXPECT_EQ(attribute(mainPanel(), "ChannelVoltage9", UI_ATTR_DIMMED), 1);
    EXPECT_EQ(attribute(mainPanel(), layout::kInstrumentCommands[0], UI_ATTR_DIMMED), 0);
    SetChannelColor(UI_COLOR_BLUE);
    for (const char* control : layout::kChannelVoltage)
        EXPECT_EQ(attribute(mainPanel(), control, UI_ATTR_TEXT_COLOR), UI_COLOR_BLUE) << control;
}

// Each instrument menu entry opens its dialog and dims the main panel. Once the dialog is closed
// and pending discards are finished, its handle reads 0. After Close, the entries are dimmed along
// with the commands.
TEST_F(FrontPanelTest, TheInstrumentMenuOpensTheConsoleStatusAndExampleDialogsAsTheirCommandsDo) {
    ASSERT_EQ(start(), VI_SUCCESS);
    struct Entry {
        const char* name;
        int (*dialog)();
    };
    const Entry entries[] = {{"ConsoleMenuEntry", consolePanel},
                             {"StatusMenuEntry", statusDialogPanel},
                             {"ArbExampleMenuEntry", exampleDialogPanel}};
    const int menuBar = frontPanel().mainMenuBar;
    for (const Entry& entry : entries) {
        ASSERT_EQ(OperateMenuItem(menuBar, entry.name), UI_SUCCESS) << entry.name;
        const int dialog = entry.dialog();
        ASSERT_GT(dialog, 0) << entry.name;
        EXPECT_EQ(panelDimmed(mainPanel()), 1) << entry.name;
        OperateClosePanel(dialog);
        finishDiscards();
        EXPECT_EQ(entry.dialog(), 0) << entry.name;
    }
    OperateCommit(mainPanel(), "CloseButton");
    for (const Entry& entry : entries)
        EXPECT_EQ(OperateMenuItem(menuBar, entry.name), UI_ERR_NOT_OPERABLE) << "dimmed with the commands";
}

// A menu bar with every entry of both groups, as the main menu bar has once all dialogs are there.
class FullMenuBarTest : public FrontPanelTest {
protected:
    // Loads a form whose menu bar holds every entry of both groups and installs it as the main
    // menu bar, with a module marked connected.
    void SetUp() override {
        FrontPanelTest::SetUp();
        SetFormDirectory(SFP_TEST_FORM_DIR);
        menuPanel_ = LoadPanel(0, "full_menu_bar.ui");
        ASSERT_GT(menuPanel_, 0);
        frontPanel().mainMenuBar = GetPanelMenuBar(menuPanel_);
        frontPanel().instrConnected = 1;
    }
    void TearDown() override {
        DiscardPanel(menuPanel_);
        FrontPanelTest::TearDown();
    }
    // Lists the dimmed entries in this fixed order; value is reset for each entry, so an entry
    // whose read fails counts as not dimmed.
    static std::vector<std::string> dimmedEntries() {
        std::vector<std::string> dimmed;
        // OtherEntry belongs to neither group and is never expected to be dimmed.
        for (const char* entry :
             {"TriggerMenuEntry", "OutputRangeMenuEntry", "CalibrationMenuEntry", "ScanListMenuEntry",
              "AdvancedClockMenuEntry", "OutputTriggerMenuEntry", "FifoMenuEntry", "SharedMenuEntry",
              "ArbSegmentsEntry", "ArbSequenceEntry", "ArbRunEntry", "OtherEntry"}) {
            int value = 0;
            GetMenuBarAttribute(frontPanel().mainMenuBar, entry, UI_ATTR_DIMMED, &value);
            if (value == 1) dimmed.emplace_back(entry);
        }
        return dimmed;
    }

private:
    int menuPanel_ = 0;
};

// The configuration group is the first eight entries; with no module connected, every one but
// SharedMenuEntry stays dimmed after EnableCfgMenu.
TEST_F(FullMenuBarTest, TheConfigurationGroupDimsAndEnablesAsAWhole) {
    DisableCfgMenu();
    EXPECT_THAT(
        dimmedEntries(),
        ElementsAre("TriggerMenuEntry", "OutputRangeMenuEntry", "CalibrationMenuEntry", "ScanListMenuEntry",
                    "AdvancedClockMenuEntry", "OutputTriggerMenuEntry", "FifoMenuEntry", "SharedMenuEntry"));
    EnableCfgMenu();
    EXPECT_THAT(dimmedEntries(), IsEmpty());

    // Without a module the entries that need one stay dimmed.
    frontPanel().instrConnected = 0;
    DisableCfgMenu();
    EnableCfgMenu();
    EXPECT_THAT(
        dimmedEntries(),
        ElementsAre("TriggerMenuEntry", "OutputRangeMenuEntry", "CalibrationMenuEntry", "ScanListMenuEntry",
                    "AdvancedClockMenuEntry", "OutputTriggerMenuEntry", "FifoMenuEntry"));
}

// DisableArbMenuItems dims SharedMenuEntry and the three arb entries. EnableArbMenuItems then
// undims Segments in every case and Sequence once there are segments. Run is undimmed with 2
// segments and 3 steps, but not with 0 steps.
TEST_F(FullMenuBarTest, TheArbEntriesKeepTheOrderSegmentsSequenceRun) {
    struct Case {
        int segments;
        int steps;
        std::vector<std::string> dimmedAfterEnable;
    };
    const Case cases[] = {
        {0, 0, {"ArbSequenceEntry", "ArbRunEntry"}},
        {2, 0, {"ArbRunEntry"}},
        {2, 3, {}},
    };
    for (const Case& c : cases) {
        // A fresh definition per case keeps earlier counts out.
        arbDefinition() = ArbDefinition{};
        arbDefinition().segmentCount = c.segments;
        arbDefinition().stepCount = c.steps;
        DisableArbMenuItems();
        EXPECT_THAT(dimmedEntries(),
                    ElementsAre("SharedMenuEntry", "ArbSegmentsEntry", "ArbSequenceEntry", "ArbRunEntry"));
        EnableArbMenuItems();
        EXPECT_EQ(dimmedEntries(), c.dimmedAfterEnable) << c.segments << " segments, " << c.steps << " steps";
    }
}

// On the real main menu bar, SharedMenuEntry follows both groups, each of which dims and undims
// it, and ExitMenuEntry stays usable.
TEST_F(FrontPanelTest, TheGroupsActOnTheEntriesTheMainMenuBarHasNow) {
    ASSERT_EQ(start(), VI_SUCCESS);
    const int menuBar = frontPanel().mainMenuBar;
    int dimmed = 0;
    DisableCfgMenu();
    GetMenuBarAttribute(menuBar, layout::kSharedMenuEntry, UI_ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, 1);
    EXPECT_EQ(OperateMenuItem(menuBar, layout::kSharedMenuEntry), UI_ERR_NOT_OPERABLE);
    EnableCfgMenu();
    GetMenuBarAttribute(menuBar, layout::kSharedMenuEntry, UI_ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, 0);
    DisableArbMenuItems();
    GetMenuBarAttribute(menuBar, layout::kSharedMenuEntry, UI_ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, 1);
    EnableArbMenuItems();
    GetMenuBarAttribute(menuBar, layout::kSharedMenuEntry, UI_ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, 0);
    GetMenuBarAttribute(menuBar, "ExitMenuEntry", UI_ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, 0);
}

}  // namespace
}  // namespace sfptest
