// Start-up: the main panel, the chassis scan, the first module, the exit statuses.
#include "startup.h"

#include <gmock/gmock.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string_view>

#include "dac_memory_scan_dialog.h"
#include "error_log_panel.h"
#include "front_panel_fixture.h"
#include "front_panel_state.h"
#include "kqsim/mainframe_in_use.h"
#include "kqvisa/fault_injection.h"
#include "panel_layout.h"
#include "ui_operator.h"
#include "visa_attribute.h"

namespace sfptest {
namespace {

using kqsim::ModuleKind;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Returns the 16 channel voltage controls followed by the instrument commands: everything that
// depends on a connected module.
std::vector<const char*> instrumentControls() {
    std::vector<const char*> controls(layout::kChannelVoltage.begin(), layout::kChannelVoltage.end());
    controls.insert(controls.end(), layout::kInstrumentCommands.begin(), layout::kInstrumentCommands.end());
    return controls;
}

// Uses the fixture's default chassis: the module at VXI0::24 is opened and reset with "*RST", and
// all 16 channels stay operable.
TEST_F(FrontPanelTest, AKq7120FirstIsOpenedWithAllChannelsOperable) {
    kqvisa::clearTrace();
    ASSERT_EQ(StartFrontPanel(), VI_SUCCESS);
    const FrontPanelState& state = frontPanel();
    EXPECT_THAT(opened(), testing::Contains("VXI0::24::INSTR"));
    EXPECT_THAT(kqvisa::writtenMessages("VXI0::24::INSTR"), testing::Contains("*RST"));
    EXPECT_NE(state.instrHandle, 0u);
    EXPECT_EQ(state.instrConnected, 1);
    EXPECT_EQ(state.modelNumber, 7120);
    EXPECT_EQ(state.moduleCount, 2);  // the module of another maker is not listed
    EXPECT_EQ(state.channelCount, 16);
    // channelControl is indexed from 0 while the control names count channels from 1.
    EXPECT_STREQ(state.channelControl[0], "ChannelVoltage1");
    EXPECT_STREQ(state.channelControl[15], "ChannelVoltage16");

    EXPECT_EQ(intValue(mainPanel(), layout::kConnectedIndicator), 1);
    EXPECT_EQ(intValue(mainPanel(), layout::kSlotDisplay), 2);
    EXPECT_EQ(intValue(mainPanel(), layout::kErrorIndicator), 0);
    std::string title;
    GetPanelAttribute(mainPanel(), UI_ATTR_TITLE, &title);
    EXPECT_EQ(title, std::string(layout::kMainPanelTitle) + " \u2014 KQ7120 at VXI0::24::INSTR");
    EXPECT_THAT(dimmedControls(mainPanel(), instrumentControls()), IsEmpty());
    EXPECT_EQ(panelDimmed(mainPanel()), 0);
    EXPECT_THAT(popups(), IsEmpty());
}

TEST_F(FrontPanelTest, AKq7110FirstLeavesChannels9To16Dimmed) {
    // An 8-channel module sits in slot 1 ahead of a 16-channel one, so the first module opened has
    // eight channels and the upper eight controls must be dimmed.
    kqsim::installChassis(chassis({module(ModuleKind::KQ7110, 16, 1), module(ModuleKind::KQ7120, 24, 2)}));
    ASSERT_EQ(start(), VI_SUCCESS);
    EXPECT_EQ(frontPanel().modelNumber, 7110);
    EXPECT_EQ(intValue(mainPanel(), layout::kSlotDisplay), 1);
    EXPECT_THAT(dimmedControls(mainPanel(), instrumentControls()),
                ElementsAre("ChannelVoltage9", "ChannelVoltage10", "ChannelVoltage11", "ChannelVoltage12",
                            "ChannelVoltage13", "ChannelVoltage14", "ChannelVoltage15", "ChannelVoltage16"));
    // A dimmed channel rejects operator input outright. Channel 8, the module's last, still
    // accepts it.
    EXPECT_EQ(OperateEnterValue(mainPanel(), "ChannelVoltage9", "1"), UI_ERR_NOT_OPERABLE);
    EXPECT_EQ(OperateEnterValue(mainPanel(), "ChannelVoltage8", "1"), UI_SUCCESS);
    // The dialogs offer the eight channels the module has, from the start.
    EXPECT_EQ(frontPanel().channelCount, 8);
    ASSERT_EQ(OperateCommit(mainPanel(), "MemoryScanButton"), UI_SUCCESS);
    // The scan dialog's channel field tops out at the module's eight channels.
    EXPECT_EQ(attribute(dacMemoryScanDialogPanel(), dac_scan_layout::kScanChannelField, UI_ATTR_MAX_VALUE),
              8);
}

TEST_F(FrontPanelTest, AGpibVxiChassisIsOpenedThroughItsDescriptor) {
    // A GPIB-VXI chassis must be opened through a "GPIB-VXI0::" descriptor; the module's slot 5 is
    // shown.
    kqsim::installChassis(chassis({module(ModuleKind::KQ7120, 24, 5)}, kqsim::Interface::GpibVxi));
    kqvisa::clearTrace();
    ASSERT_EQ(StartFrontPanel(), VI_SUCCESS);
    EXPECT_EQ(frontPanel().moduleInterfaceType, kq7120_GPIB_VXI_CONNECTION);
    EXPECT_EQ(opened().back(), "GPIB-VXI0::24::INSTR");
    EXPECT_EQ(intValue(mainPanel(), layout::kSlotDisplay), 5);
}

TEST_F(FrontPanelTest, ADescriptorOnTheCommandLineNamesTheModuleToOpen) {
    // Each case gives the descriptor typed on the command line, the descriptor expected to be
    // opened, the slot expected on the display, and how many of channels 9-16 stay dimmed.
    struct Case {
        const char* descriptor;
        const char* opened;  // null: none
        int slot;
        std::size_t upperChannelsDimmed;
    };
    // The lower-case descriptor opens its upper-case form. Start-up still returns VI_SUCCESS when
    // nothing is opened, leaving the panel up and unconnected.
    const Case cases[] = {
        {"VXI0::40::INSTR", "VXI0::40::INSTR", 4, 8},
        {"vxi0::24::instr", "VXI0::24::INSTR", 2, 0},
        {"VXI0::32::INSTR", nullptr, 0, 8},  // a module of another maker
        {"VXI0::41::INSTR", nullptr, 0, 8},
    };
    for (const Case& c : cases) {
        // Resets the fixture so that each case starts from a fresh front panel.
        startOver();
        kqvisa::clearTrace();
        testing::internal::CaptureStderr();
        ASSERT_EQ(StartFrontPanel(c.descriptor), VI_SUCCESS) << c.descriptor;
        const std::string said = testing::internal::GetCapturedStderr();
        const FrontPanelState& state = frontPanel();
        std::string title;
        GetPanelAttribute(mainPanel(), UI_ATTR_TITLE, &title);
        // Takes channels 9 to 16, from index 8 to the end.
        const std::vector<const char*> upper(layout::kChannelVoltage.begin() + 8,
                                             layout::kChannelVoltage.end());
        EXPECT_EQ(dimmedControls(mainPanel(), upper).size(), c.upperChannelsDimmed) << c.descriptor;
        if (c.opened == nullptr) {
            EXPECT_EQ(state.instrConnected, 0) << c.descriptor;
            EXPECT_THAT(popups(), ElementsAre("ERROR: Autoconnect to first failed")) << c.descriptor;
            EXPECT_EQ(said, std::string("sfp7120_32: the chassis scan found no KQ7120/KQ7110 module at ") +
                                c.descriptor + "\n");
            EXPECT_EQ(title, layout::kMainPanelTitle);
            // With no module connected, the slot display holds NaN rather than a slot number.
            EXPECT_TRUE(std::isnan(doubleValue(mainPanel(), layout::kSlotDisplay))) << c.descriptor;
            continue;
        }
        EXPECT_EQ(state.instrConnected, 1) << c.descriptor;
        EXPECT_THAT(kqvisa::writtenMessages(c.opened), testing::Contains("*RST")) << c.descriptor;
        EXPECT_EQ(intValue(mainPanel(), layout::kSlotDisplay), c.slot) << c.descriptor;
        EXPECT_THAT(title, testing::EndsWith(std::string(" at ") + c.opened));
        EXPECT_THAT(popups(), IsEmpty()) << c.descriptor;
    }
}

// The slot display and the scan list's timeout reach the sessions of the VISA the driver loads, the
// one KQ7120_VISA_LIBRARY names (as the simulator's menu entry starts the panel) when it is set.
TEST(VisaLibraryName, IsTheDriversChoice) {
    // Saves the variable first and restores it at the end, so other tests see the environment
    // unchanged.
    const char* saved = std::getenv("KQ7120_VISA_LIBRARY");
    const std::string restore = saved != nullptr ? saved : "";
    setenv("KQ7120_VISA_LIBRARY", "/opt/vendor/lib/libvisa.so.7", 1);
    EXPECT_EQ(visaLibraryName(), "/opt/vendor/lib/libvisa.so.7");
    unsetenv("KQ7120_VISA_LIBRARY");
    // With the variable unset, the default library name is used.
    EXPECT_EQ(visaLibraryName(), "libvisa.so");
    // Only restored when it was set before; a variable that was unset stays unset.
    if (saved != nullptr) setenv("KQ7120_VISA_LIBRARY", restore.c_str(), 1);
}

TEST_F(FrontPanelTest, StartUpEndsWithTheStatusOfWhatStopsIt) {
    // Each case is something that stops start-up before the window opens. The exit status must be
    // that VISA status, and exactly one line must be written to standard error.
    struct Case {
        const char* what;
        kqsim::ChassisConfig chassis;
        bool failSearch;
        ViStatus exit;
        const char* said;  // the line on standard error
    };
    // The search-failure line is only a prefix, since more text follows the status. StartsWith is
    // therefore used for every case.
    const Case cases[] = {
        {"no resource at all: the search's status", chassis({}), false, VI_ERROR_RSRC_NFOUND,
         "sfp7120_32: no KQ7120/KQ7110 module found\n"},
        {"only a module of another maker", chassis({module(ModuleKind::Foreign, 8, 1)}), false,
         VI_ERROR_RSRC_NFOUND, "sfp7120_32: no KQ7120/KQ7110 module found\n"},
        {"the search fails", kqsim::defaultChassis(), true, VI_ERROR_SYSTEM_ERROR,
         "sfp7120_32: the chassis scan failed with status 0xBFFF0000: "},
    };
    for (const Case& c : cases) {
        startOver();
        kqsim::installChassis(c.chassis);
        // The search is made to fail even though the default chassis holds modules, so the failure
        // comes from the search and not from an empty chassis.
        if (c.failSearch) kqvisa::failCall(kqvisa::Op::FindRsrc, VI_ERROR_SYSTEM_ERROR);
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunFrontPanel(), c.exit) << c.what;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_THAT(said, testing::StartsWith(c.said)) << c.what;
        // Exactly one newline, so any extra diagnostic line fails the case.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.what << ": " << said;
        EXPECT_THAT(popups(), IsEmpty()) << c.what;
        // After such a stop, the main panel must be unloaded and no session left open.
        EXPECT_EQ(IsPanelLoaded(mainPanel()), 0) << c.what;
        EXPECT_EQ(frontPanel().instrHandle, 0u) << c.what;
    }
}

TEST_F(FrontPanelTest, AMainPanelThatCannotBeLoadedEndsTheProgramWithMinusOne) {
    // Pointing the form directory at an empty folder keeps the main panel from loading. The
    // environment variable and the folder are cleaned up before the checks run.
    const auto emptyFolder =
        std::filesystem::temp_directory_path() / ("sfp-no-forms-" + std::to_string(getpid()));
    std::filesystem::create_directories(emptyFolder);
    setenv("KQ7120_SFP_UI_DIR", emptyFolder.c_str(), 1);
    testing::internal::CaptureStderr();
    const ViStatus status = RunFrontPanel();
    testing::internal::GetCapturedStderr();
    unsetenv("KQ7120_SFP_UI_DIR");
    std::filesystem::remove(emptyFolder);
    EXPECT_EQ(status, -1);
    EXPECT_THAT(popups(), ElementsAre("ERROR: Error loading the Main Panel"));
    // An empty open list shows that the chassis scan is never reached when the main panel fails to
    // load.
    EXPECT_THAT(opened(), IsEmpty()) << "nothing is scanned";
}

TEST_F(FrontPanelTest, AFailedOpenLeavesThePanelUnconnectedAndTheEventLoopRunning) {
    kqsim::installChassis(chassis({module(ModuleKind::KQ7120, 24, 2)}));
    kqvisa::failCall(kqvisa::Op::Open, VI_ERROR_RSRC_BUSY, 2);  // the scan's open passes, the start's fails
    bool checked = false;
    // A zero-delay timer fires only once RunFrontPanel's event loop is running, so the checks see
    // the panel as start-up left it. The final Exit commit ends the loop; without it RunFrontPanel
    // would not return.
    QTimer::singleShot(0, [&] {
        const FrontPanelState& state = frontPanel();
        EXPECT_EQ(state.instrConnected, 0);
        EXPECT_EQ(state.instrHandle, 0u);
        EXPECT_EQ(intValue(mainPanel(), layout::kConnectedIndicator), 0);
        EXPECT_TRUE(std::isnan(doubleValue(mainPanel(), layout::kSlotDisplay)));
        EXPECT_EQ(intValue(mainPanel(), layout::kErrorIndicator), 1);
        // All instrument controls are dimmed, but Initialize stays enabled so that the operator
        // can still connect.
        EXPECT_EQ(dimmedControls(mainPanel(), instrumentControls()).size(), 22u);
        EXPECT_THAT(dimmedControls(mainPanel(), {"ResetButton", "CloseButton", "InitializeButton"}),
                    ElementsAre("ResetButton", "CloseButton"));
        for (const char* entry : layout::kModuleMenuEntries) {
            int dimmed = 0;
            GetMenuBarAttribute(frontPanel().mainMenuBar, entry, UI_ATTR_DIMMED, &dimmed);
            EXPECT_EQ(dimmed, 1) << entry;
        }
        EXPECT_EQ(panelDimmed(mainPanel()), 0);
        EXPECT_THAT(popups(), ElementsAre("ERROR: Autoconnect to first failed"));
        checked = true;
        OperateCommit(mainPanel(), layout::kExitButton);
    });
    EXPECT_EQ(RunFrontPanel(), VI_SUCCESS);
    // Proves that the timer body actually ran, since its expectations would otherwise never be
    // checked.
    EXPECT_TRUE(checked);
    EXPECT_EQ(IsPanelLoaded(mainPanel()), 0);
}

TEST_F(FrontPanelTest, EveryFormOfTheProgramLoadsWithTheControlsTheProgramAddresses) {
    ASSERT_EQ(start(), VI_SUCCESS);
    struct Form {
        const char* file;
        std::vector<const char*> controls;
    };
    std::vector<const char*> mainControls = instrumentControls();
    mainControls.insert(mainControls.end(), {layout::kConnectedIndicator, layout::kSlotDisplay,
                                             layout::kErrorIndicator, layout::kExitButton, "ResetButton",
                                             "CloseButton", "AboutButton", "InitializeButton"});
    const Form forms[] = {
        {layout::kMainPanelForm, mainControls},
        {layout::kAboutPanelForm,
         {layout::kDriverRevision, layout::kVisaRevision, layout::kHardwareRevision,
          layout::kInstrumentRevision}},
        {layout::kConnectionPanelForm,
         {layout::kModuleList, layout::kIdQuery, layout::kResetOnOpen, "ConnectButton",
          layout::kCancelButton}},
        {error_log_layout::kForm,
         {error_log_layout::kList, error_log_layout::kDetail, error_log_layout::kClearButton,
          error_log_layout::kCloseButton}},
    };
    for (const Form& form : forms) {
        // Each form is loaded over the main panel. GetCtrlAttribute succeeds only for a control
        // the form defines; the dimmed value itself is ignored.
        const int panel = LoadPanel(mainPanel(), form.file);
        ASSERT_GT(panel, 0) << form.file;
        for (const char* control : form.controls) {
            int dimmed = 0;
            EXPECT_EQ(GetCtrlAttribute(panel, control, UI_ATTR_DIMMED, &dimmed), UI_SUCCESS)
                << form.file << " " << control;
        }
        DiscardPanel(panel);
    }
    // The main menu bar must hold the shared entry, Exit, every module entry and the error log
    // entry.
    const int menuBar = GetPanelMenuBar(mainPanel());
    EXPECT_EQ(HasMenuItem(menuBar, layout::kSharedMenuEntry), 1);
    EXPECT_EQ(HasMenuItem(menuBar, "ExitMenuEntry"), 1);
    for (const char* entry : layout::kModuleMenuEntries) EXPECT_EQ(HasMenuItem(menuBar, entry), 1) << entry;
    EXPECT_EQ(HasMenuItem(menuBar, layout::kErrorLogEntry), 1);
}

TEST_F(FrontPanelTest, TheMainWindowIsAsLargeAsItsContentAndNoLarger) {
    ASSERT_EQ(start(), VI_SUCCESS);
    const QWidget* window = nullptr;
    // Picks the visible top-level widget whose title starts with the main title; if several match,
    // the last one wins.
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowTitle().startsWith(QLatin1String(layout::kMainPanelTitle)))
            window = widget;
    ASSERT_NE(window, nullptr);
    // A minimum size equal to the maximum size fixes the window's size, and equality with sizeHint
    // ties that size to the content.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->maximumSize(), window->sizeHint());
}

}  // namespace
}  // namespace sfptest
