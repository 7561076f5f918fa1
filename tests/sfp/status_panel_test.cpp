// The status panel: bit colours, masks, the error query, and continuous polling with its two ends.
#include "status_panel.h"

#include <gmock/gmock.h>

#include <QTimer>
#include <algorithm>

#include "dialog_test_support.h"
#include "front_panel_fixture.h"
#include "front_panel_state.h"
#include "kqvisa/fault_injection.h"
#include "panel_layout.h"
#include "ui_operator.h"

namespace sfptest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace sp = status_panel;

class StatusPanelTest : public FrontPanelTest {
protected:
    // Starts the front panel and opens the status dialog with its button. EXPECT lets the caller
    // go on even when start-up fails.
    int open() {
        EXPECT_EQ(start(), VI_SUCCESS);
        EXPECT_EQ(OperateCommit(mainPanel(), "StatusButton"), UI_SUCCESS);
        return statusDialogPanel();
    }
    // The colours of bits 0-7 of one row.
    static std::vector<int> colours(int panel, const std::array<const char*, 8>& bits) {
        // Collects the text colour of each of the eight bit indicators, bit 0 first.
        std::vector<int> shown;
        for (const char* bit : bits) shown.push_back(attribute(panel, bit, UI_ATTR_TEXT_COLOR));
        return shown;
    }
    // Each poll sends exactly one "*STB?", so this counts the polls made since the trace was last
    // cleared.
    static long polls() { return std::ranges::count(commandsSent(), std::string("*STB?")); }
};

// Colour of a set bit.
constexpr int R = sp::kSetBitColor;
// Colour of a clear bit.
constexpr int G = sp::kClearBitColor;

TEST_F(StatusPanelTest, APollShowsBothRegistersAndColoursTheirBits) {
    const int panel = open();
    ASSERT_GT(panel, 0);
    // The dialog dims the main panel while it is open, and every bit starts out clear.
    EXPECT_EQ(panelDimmed(mainPanel()), 1);
    EXPECT_THAT(colours(panel, sp::kStatusBit), ElementsAre(G, G, G, G, G, G, G, G));
    EXPECT_THAT(colours(panel, sp::kEventBit), ElementsAre(G, G, G, G, G, G, G, G));

    kqvisa::scriptReply("*STB?", "33\n");
    kqvisa::scriptReply("*ESR?", "129\n", "", -1);  // the error checks read it too: no error bits
    OperateCommit(panel, sp::kPollButton);
    // 33 is binary 00100001, so bits 0 and 5 of the status byte show as set. 129 is binary
    // 10000001, so bits 0 and 7 of the event register show as set.
    EXPECT_EQ(intValue(panel, sp::kStatusByteValue), 33);
    EXPECT_EQ(intValue(panel, sp::kEventRegisterValue), 129);
    EXPECT_THAT(colours(panel, sp::kStatusBit), ElementsAre(R, G, G, G, G, R, G, G));
    EXPECT_THAT(colours(panel, sp::kEventBit), ElementsAre(R, G, G, G, G, G, G, R));
    // Clears the scripted replies so that they do not carry over to the failing poll below.
    kqvisa::resetFaults();

    kqvisa::failCall(kqvisa::Op::Write, VI_ERROR_IO);
    OperateCommit(panel, sp::kPollButton);
    EXPECT_THAT(popups(), ElementsAre("ERROR: Error querying device status register"));

    OperateCommit(panel, sp::kDoneButton);
    EXPECT_EQ(statusDialogPanel(), 0);
    EXPECT_EQ(panelDimmed(mainPanel()), 0);
}

TEST_F(StatusPanelTest, UpdateByItsAccessKeySendsTheMaskJustTyped) {
    const int panel = open();
    kqvisa::clearTrace();
    // The mask is only typed, not committed; the access key 'U' must still send the typed value.
    ASSERT_EQ(OperateType(panel, sp::kServiceRequestEnable, "16"), UI_SUCCESS);
    ASSERT_EQ(OperateAccessKey(panel, 'U'), UI_SUCCESS);
    EXPECT_THAT(commandsSent(), testing::Contains("*SRE 16"));
    ViInt32 enabled = 0;
    // Reads the mask back through the driver, which confirms the module now holds 16.
    ASSERT_EQ(kq7120_queryDeviceStatusReg(frontPanel().instrHandle, kq7120_SERVICE_REQUEST_ENABLE, &enabled),
              VI_SUCCESS);
    EXPECT_EQ(enabled, 16);
}

TEST_F(StatusPanelTest, MasksAreReadSentClearedAndReadAgain) {
    ASSERT_EQ(start(), VI_SUCCESS);
    char answer[kq7120_READ_BUFF_SIZE + 1] = {};
    // Sets the module's masks to 48, 7 and 3 before the dialog opens, so the values it shows can
    // only have come from reading the module.
    ASSERT_EQ(kq7120_directIO(frontPanel().instrHandle, "*SRE 48;*ESE 7;:STAT:OPER:ENAB 3", answer),
              VI_SUCCESS);
    kqvisa::clearTrace();
    ASSERT_EQ(OperateCommit(mainPanel(), "StatusButton"), UI_SUCCESS);
    const int panel = statusDialogPanel();
    // Opening the dialog sends the three mask queries in exactly this order.
    EXPECT_THAT(commandsSent(), ElementsAre("*SRE?", "*ESE?", "STAT:OPER:ENAB?"));
    const int held[] = {intValue(panel, sp::kServiceRequestEnable), intValue(panel, sp::kEventStatusEnable),
                        intValue(panel, sp::kOperationEnable)};
    EXPECT_THAT(held, ElementsAre(48, 7, 3)) << "the module's masks, not the form's";

    SetCtrlVal(panel, sp::kServiceRequestEnable, 16);
    SetCtrlVal(panel, sp::kEventStatusEnable, 36);
    SetCtrlVal(panel, sp::kOperationEnable, 1);
    kqvisa::clearTrace();
    OperateCommit(panel, sp::kMaskUpdateButton);
    const auto update = commandsSent();
    ASSERT_FALSE(update.empty());

    // This edit is never sent, so the following Default must show the module's 1 and not 99.
    SetCtrlVal(panel, sp::kOperationEnable, 99);  // an edit not sent
    kqvisa::clearTrace();
    OperateCommit(panel, sp::kDefaultButton);
    EXPECT_THAT(commandsSent(), ElementsAre("*SRE?", "*ESE?", "STAT:OPER:ENAB?"))
        << "Default reads, sets nothing";
    const int reread[] = {intValue(panel, sp::kServiceRequestEnable), intValue(panel, sp::kEventStatusEnable),
                          intValue(panel, sp::kOperationEnable)};
    EXPECT_THAT(reread, ElementsAre(16, 36, 1));

    kqvisa::clearTrace();

    OperateCommit(panel, sp::kMaskClearButton);
    const auto cleared = commandsSent();
    // Clear sends one command for each mask that Update set, and every one of them sets 0.
    EXPECT_EQ(cleared.size(), update.size());
    for (const std::string& command : cleared) EXPECT_THAT(command, testing::EndsWith(" 0"));
    const int zeros[] = {intValue(panel, sp::kServiceRequestEnable), intValue(panel, sp::kEventStatusEnable),
                         intValue(panel, sp::kOperationEnable)};
    EXPECT_THAT(zeros, ElementsAre(0, 0, 0));
    EXPECT_THAT(popups(), IsEmpty());

    kqvisa::failCall(kqvisa::Op::Write, VI_ERROR_IO);
    OperateCommit(panel, sp::kMaskUpdateButton);
    kqvisa::failCall(kqvisa::Op::Write, VI_ERROR_IO);
    OperateCommit(panel, sp::kMaskClearButton);
    // The two messages differ only in the case of "Setting", which tells which button raised each
    // one.
    EXPECT_THAT(popups(),
                ElementsAre("ERROR: Error Setting the Status Mask", "ERROR: Error setting the Status Mask"));
}

TEST_F(StatusPanelTest, TheErrorQueryShowsNumberAndText) {
    const int panel = open();
    // Only the first query is scripted. The first answer is shown with a space after the comma;
    // the second, unscripted answer starts with "0, ".
    kqvisa::scriptReply("SYST:ERR?", "-113,\"Undefined header\"\n");
    OperateCommit(panel, sp::kErrorQueryButton);
    EXPECT_EQ(textValue(panel, sp::kErrorText), "-113, \"Undefined header\"");
    OperateCommit(panel, sp::kErrorQueryButton);
    EXPECT_THAT(textValue(panel, sp::kErrorText), testing::StartsWith("0, "));
}

TEST_F(StatusPanelTest, ContinuousPollingRunsUntilSwitchedOff) {
    const int panel = open();
    // Committing the toggle runs polling inside the call. This timer fires during that polling,
    // checks that five controls are dimmed, and switches the toggle off, which ends the polling
    // and lets the commit return.
    QTimer::singleShot(300, [panel] {
        EXPECT_THAT(dimmedControls(panel, {sp::kPollDimmed.begin(), sp::kPollDimmed.end()}),
                    testing::SizeIs(5));
        OperateCommit(panel, sp::kContinuousPoll);
    });
    ASSERT_EQ(OperateCommit(panel, sp::kContinuousPoll), UI_SUCCESS);
    EXPECT_EQ(intValue(panel, sp::kContinuousPoll), 0);
    EXPECT_GT(polls(), 1);
    EXPECT_THAT(dimmedControls(panel, {sp::kPollDimmed.begin(), sp::kPollDimmed.end()}), IsEmpty());

    kqvisa::clearTrace();
    int from = 0;
    std::string control;
    // Processing events once more must produce no event and send no "*STB?", which shows that no
    // poll timer is left running.
    EXPECT_EQ(GetUserEvent(0, &from, &control), UI_EVENT_NONE);
    EXPECT_EQ(polls(), 0) << "nothing polls after the switch is off";
}

TEST_F(StatusPanelTest, ClosingThePanelEndsContinuousPolling) {
    const int panel = open();
    // Closing the dialog during polling must end the polling, undim the main panel and its menu
    // bar, and raise no popup.
    QTimer::singleShot(300, [panel] { OperateClosePanel(panel); });
    ASSERT_EQ(OperateCommit(panel, sp::kContinuousPoll), UI_SUCCESS);
    EXPECT_EQ(statusDialogPanel(), 0);
    EXPECT_EQ(panelDimmed(mainPanel()), 0);
    EXPECT_EQ(menuBarDimmed(), 0);
    EXPECT_THAT(popups(), IsEmpty());
}

TEST_F(StatusPanelTest, AFailedPollEndsContinuousPollingWithItsMessageAndLeavesThePanelUsable) {
    const int panel = open();
    // A later write fails, so polling runs for a while and then stops on the error. The panel must
    // be left with the toggle off and its controls undimmed.
    kqvisa::failCall(kqvisa::Op::Write, VI_ERROR_IO, 5);
    ASSERT_EQ(OperateCommit(panel, sp::kContinuousPoll), UI_SUCCESS);
    EXPECT_THAT(popups(), ElementsAre("ERROR: Error querying device status register"));
    EXPECT_EQ(intValue(panel, sp::kContinuousPoll), 0);
    EXPECT_THAT(dimmedControls(panel, {sp::kPollDimmed.begin(), sp::kPollDimmed.end()}), IsEmpty());
}

}  // namespace
}  // namespace sfptest
