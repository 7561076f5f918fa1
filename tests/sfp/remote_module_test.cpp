// The front panel on a module of a chassis served by VXI-11: opened from the command line and from a
// descriptor typed into the connection dialog, with the host in the title and the chassis note, and
// driven like a module of the chassis.
#include <gmock/gmock.h>

#include <memory>
#include <string>

#include "connection_dialog.h"
#include "front_panel_fixture.h"
#include "front_panel_state.h"
#include "panel_layout.h"
#include "startup.h"
#include "ui_operator.h"
#include "visa.h"
#include "vxi11_server_process.h"

namespace sfptest {
namespace {

using ::testing::HasSubstr;

// Reads a control's string value from a panel.
std::string textOf(int panel, const char* control) {
    std::string text;
    GetCtrlVal(panel, control, &text);
    return text;
}

// Reads the main panel's current title.
std::string title() {
    std::string text;
    GetPanelAttribute(frontPanel().mainPanel, UI_ATTR_TITLE, &text);
    return text;
}

// The level of a channel as the module tells it over a session of the test's own.
double moduleLevel(const char* descriptor, int channel) {
    // Opens a separate session, so the value comes from the module itself and not from what the
    // panel shows. -99.0 stays in place when the query fails, so the later comparison fails
    // visibly. Closing the resource manager also closes the session opened under it.
    ViSession resourceManager = VI_NULL;
    ViSession session = VI_NULL;
    EXPECT_EQ(viOpenDefaultRM(&resourceManager), VI_SUCCESS);
    EXPECT_EQ(viOpen(resourceManager, descriptor, VI_NULL, VI_NULL, &session), VI_SUCCESS);
    double level = -99.0;
    EXPECT_EQ(viQueryf(session, "SOUR:VOLT? (@%d)\n", "%lf", channel, &level), VI_SUCCESS);
    viClose(resourceManager);
    return level;
}

// Starts a VXI-11 server process after the base setup, and stops the test with the server's log if
// the server is not ready. TearDown runs in reverse order: the front panel fixture is torn down
// first, while the server is still up, then the portmapper override, then the server.
class RemoteModuleTest : public FrontPanelTest {
protected:
    void SetUp() override {
        FrontPanelTest::SetUp();
        server_ = std::make_unique<kqvisatest::Vxi11ServerProcess>();
        ASSERT_TRUE(server_->ready()) << server_->log();
        portmapper_ = std::make_unique<kqvisatest::UseVxi11Portmapper>(server_->portmapper);
    }
    void TearDown() override {
        FrontPanelTest::TearDown();
        portmapper_.reset();
        server_.reset();
    }

    std::unique_ptr<kqvisatest::Vxi11ServerProcess> server_;
    std::unique_ptr<kqvisatest::UseVxi11Portmapper> portmapper_;
};

TEST_F(RemoteModuleTest, CommandLineOpensAModuleOnTheNetwork) {
    constexpr const char* kModule = "TCPIP::127.0.0.1::vxi0,40::INSTR";
    ASSERT_EQ(StartFrontPanel(kModule), VI_SUCCESS);
    const FrontPanelState& state = frontPanel();
    EXPECT_EQ(state.instrConnected, 1);
    EXPECT_EQ(state.modelNumber, 7110);
    EXPECT_EQ(state.channelCount, 8);
    EXPECT_EQ(intValue(mainPanel(), layout::kSlotDisplay), 4);
    EXPECT_EQ(title(), std::string(layout::kMainPanelTitle) + " \u2014 KQ7110 at " + kModule);
    EXPECT_EQ(textOf(mainPanel(), layout::kSimulatedChassisNote), "Simulated chassis (host 127.0.0.1)");
    EXPECT_EQ(panelDimmed(mainPanel()), 0);

    // kChannelVoltage is indexed from 0 while SCPI channel lists count from 1, so index 2 is
    // channel 3, which is the channel read back below.
    ASSERT_EQ(OperateEnterValue(mainPanel(), layout::kChannelVoltage[2], "1.25"), UI_SUCCESS);
    EXPECT_NEAR(moduleLevel(kModule, 3), 1.25, 1e-3);
}

TEST_F(RemoteModuleTest, ConnectionDialogOpensADescriptorTypedByHand) {
    // Starts on the default chassis, which the title shows, before switching to the network module
    // through the dialog.
    ASSERT_EQ(start(), VI_SUCCESS);
    EXPECT_THAT(title(), HasSubstr("VXI0::24::INSTR"));
    ASSERT_EQ(OperateCommit(mainPanel(), "InitializeButton"), UI_SUCCESS);
    const int dialog = connectionDialogPanel();
    ASSERT_NE(dialog, 0);
    // Both the descriptor field and the connect command are reached through the dialog's access
    // keys, so the keyboard path is exercised as well.
    ASSERT_EQ(OperateAccessKey(dialog, 'd'), UI_SUCCESS);
    ASSERT_EQ(OperateType(dialog, layout::kTypedDescriptor, "TCPIP::localhost::vxi0,24::INSTR"), UI_SUCCESS);
    ASSERT_EQ(OperateAccessKey(dialog, 'c'), UI_SUCCESS);

    // A successful connect must close the dialog, which is why its panel handle is 0 afterwards.
    EXPECT_EQ(connectionDialogPanel(), 0);
    EXPECT_EQ(frontPanel().instrConnected, 1);
    EXPECT_EQ(frontPanel().channelCount, 16);
    EXPECT_THAT(title(), HasSubstr("KQ7120 at TCPIP::localhost::vxi0,24::INSTR"));
    EXPECT_EQ(textOf(mainPanel(), layout::kSimulatedChassisNote), "Simulated chassis (host localhost)");
    EXPECT_THAT(popups(), testing::IsEmpty());
}

}  // namespace
}  // namespace sfptest
