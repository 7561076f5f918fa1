// The calibration dialog, its password dialog and the change-password dialog on the simulated
// chassis (factory calibration password "KQ7120").
#include <gmock/gmock.h>

#include <QApplication>
#include <QClipboard>

#include "calibration_dialog.h"
#include "calibration_password_dialog.h"
#include "change_password_dialog.h"
#include "dialog_test_support.h"
#include "front_panel_state.h"
#include "kqvisa/fault_injection.h"
#include "masked_entry.h"
#include "panel_layout.h"
#include "qt_application.h"
#include "ui_operator.h"
#include "ui_popup_capture.h"

namespace sfptest {
namespace {

using kqsim::ModuleKind;
using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace cal = calibration_layout;
namespace pw = password_layout;
namespace cpw = change_password_layout;

// The password the simulated module accepts until
// ChangingThePasswordRetriesTheSamePairAfterAFailure sets another; loadDistinctConstants also uses
// it to write to the driver directly.
constexpr const char* kFactoryPassword = "KQ7120";

class CalibrationDialogTest : public DialogTest {
protected:
    // Each test starts on the default chassis; restart, endProgram and startOn in single tests
    // replace or renew it.
    void SetUp() override {
        DialogTest::SetUp();
        startOn(kqsim::defaultChassis());
    }

    // The trace and captured popups are cleared after opening, so later checks see only the writes
    // and messages that come after.
    static int openDialog() {
        EXPECT_EQ(OperateMenuItem(frontPanel().mainMenuBar, "CalibrationMenuEntry"), UI_SUCCESS);
        kqvisa::clearTrace();
        ClearCapturedPopups();
        return calibrationDialogPanel();
    }

    // Each character is one key press; the unsigned char cast keeps bytes above 127 from becoming
    // negative key codes.
    static void type(int panel, const char* control, const std::string& text) {
        for (const char c : text)
            ASSERT_EQ(OperateKey(panel, control, static_cast<unsigned char>(c)), UI_SUCCESS);
    }

    // Types the password into the open password dialog and presses Enter.
    static void enterPassword(const std::string& password) {
        const int dialog = passwordDialogPanel();
        ASSERT_GT(dialog, 0);
        type(dialog, pw::kEntry, password);
        ASSERT_EQ(OperateKey(dialog, pw::kEntry, UI_KEY_ENTER), UI_SUCCESS);
        // finishDiscards follows each action that can close a dialog, before callers check which
        // dialogs are still open.
        finishDiscards();
    }

    // Calibrate opens the password prompt, which is then answered.
    static void send(int calPanel, const std::string& password) {
        ASSERT_EQ(OperateCommit(calPanel, cal::kCalibrateButton), UI_SUCCESS);
        enterPassword(password);
    }

    static std::string text(int panel, const char* control) {
        std::string value;
        EXPECT_EQ(GetCtrlVal(panel, control, &value), UI_SUCCESS);
        return value;
    }

    // One row per channel, read in list order.
    static std::vector<std::string> rows(int panel) {
        int count = 0;
        GetNumListItems(panel, cal::kConstantsList, &count);
        std::vector<std::string> labels(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            GetLabelFromIndex(panel, cal::kConstantsList, i, &labels[static_cast<std::size_t>(i)]);
        return labels;
    }

    // Writes constants straight to the module: gain of channel c in range r = 10·r + c,
    // offset = -(10·r + c).
    static void loadDistinctConstants() {
        // Gains sit at 0–31 and offsets at 32–63, 16 per range; the +1 makes the values 1-based
        // per channel, so channel 1 in range 1 gets gain 11 and offset -11, and channel 16 in
        // range 0 gets 16 and -16.
        ViInt16 block[kq7120_CAL_DATA_SIZE] = {};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 16; ++c) {
                block[r * 16 + c] = static_cast<ViInt16>(10 * r + c + 1);
                block[32 + r * 16 + c] = static_cast<ViInt16>(-(10 * r + c + 1));
            }
        // Goes straight through the driver with the factory password, so the dialog's tables are
        // not involved.
        ASSERT_EQ(kq7120_calibrationDataBlock(frontPanel().instrHandle, kFactoryPassword, block), VI_SUCCESS);
    }
};

// --- Masked entry: the same rules in all three password fields ----------------------------------

struct PasswordField {
    const char* name;
    const char* control;
    // The buffer that keeps what was typed into this field; the prompt and the current-password
    // field share passwordText.
    PasswordBuffer& (*buffer)();
    int (*open)(int calPanel);  // opens the field's dialog, returns it
};

// Calibrate opens the prompt; the click's result is not checked here, and tests check the returned
// panel instead.
int openSendPrompt(int calPanel) {
    OperateCommit(calPanel, cal::kCalibrateButton);
    return passwordDialogPanel();
}

int openChangeCurrent(int calPanel) {
    OperateCommit(calPanel, cal::kChangePasswordButton);
    return changePasswordDialogPanel();
}

// The new-password field stays dimmed until Enter in the current field, so Enter on an empty
// current entry opens it.
int openChangeNew(int calPanel) {
    const int dialog = openChangeCurrent(calPanel);
    OperateKey(dialog, cpw::kCurrentEntry, UI_KEY_ENTER);
    return dialog;
}

const PasswordField kPasswordFields[] = {
    {"PasswordEntry", pw::kEntry, passwordText, openSendPrompt},
    {"CurrentPasswordEntry", cpw::kCurrentEntry, passwordText, openChangeCurrent},
    {"NewPasswordEntry", cpw::kNewEntry, newPasswordText, openChangeNew},
};

// The masked-entry test runs once for each of the three fields in kPasswordFields.
class MaskedEntryTest : public CalibrationDialogTest, public ::testing::WithParamInterface<PasswordField> {};

TEST_P(MaskedEntryTest, KeepsTwelveTypedCharactersAndShowsOnlyAsterisks) {
    const PasswordField& field = GetParam();
    const int dialog = field.open(openDialog());
    ASSERT_GT(dialog, 0);
    // Beeps are counted from here, so beeps from opening the dialog don't matter.
    const long long beepsBefore = BeepCount();
    ASSERT_EQ(OperateKey(dialog, field.control, UI_KEY_BACKSPACE), UI_SUCCESS);  // nothing to remove
    EXPECT_EQ(BeepCount(), beepsBefore + 1);
    // "pass word-13" is exactly 12 characters, space included, so no beep; the 13th character
    // beeps and is dropped.
    type(dialog, field.control, "pass word-13");
    EXPECT_EQ(BeepCount(), beepsBefore + 1);
    type(dialog, field.control, "X");  // the 13th
    EXPECT_EQ(BeepCount(), beepsBefore + 2);
    EXPECT_STREQ(field.buffer().text, "pass word-13");
    EXPECT_EQ(text(dialog, field.control), std::string(12, '*'));

    // Two backspaces remove "13", leaving ten characters and ten asterisks.
    OperateKey(dialog, field.control, UI_KEY_BACKSPACE);
    OperateKey(dialog, field.control, UI_KEY_BACKSPACE);
    EXPECT_STREQ(field.buffer().text, "pass word-");
    EXPECT_EQ(text(dialog, field.control), std::string(10, '*'));

    // Caret keys, clicks and shortcuts do nothing: what follows is still appended at the end.
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    for (const int key : {UI_KEY_LEFT, UI_KEY_HOME, UI_KEY_RIGHT, UI_KEY_END, 'v' | UI_KEY_CONTROL_MODIFIER,
                          UI_KEY_INSERT, 'a' | UI_KEY_CONTROL_MODIFIER})
        ASSERT_EQ(OperateKey(dialog, field.control, key), UI_SUCCESS) << key;
    ASSERT_EQ(OperateClick(dialog, field.control), UI_SUCCESS);
    ASSERT_EQ(OperateDoubleClick(dialog, field.control), UI_SUCCESS);
    type(dialog, field.control, "Z");
    EXPECT_STREQ(field.buffer().text, "pass word-Z");
    EXPECT_EQ(text(dialog, field.control), std::string(11, '*'));
}

// Each instance is named after field.name.
INSTANTIATE_TEST_SUITE_P(AllPasswordFields, MaskedEntryTest, ::testing::ValuesIn(kPasswordFields),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Sending the constants -----------------------------------------------------------------------

TEST_F(CalibrationDialogTest, SendingWithAnEmptyOrWrongPasswordKeepsThePromptOpen) {
    const int calPanel = openDialog();
    ASSERT_GT(calPanel, 0);
    // An empty password is refused before any CAL: command; the prompt stays open with a blank
    // status line.
    send(calPanel, "");
    EXPECT_THAT(popups(), ElementsAre("ERROR: Invalid password string"));
    EXPECT_THAT(writesStartingWith("CAL:"), IsEmpty());
    const int dialog = passwordDialogPanel();
    ASSERT_GT(dialog, 0);
    EXPECT_EQ(text(dialog, pw::kStatusText), "");

    ClearCapturedPopups();
    // A wrong password gives the module's -203 error and then the dialog's own; the prompt stays
    // with its entry and buffer emptied, and the calibration panel and Save stay dimmed.
    enterPassword("WRONG");
    ASSERT_EQ(popups().size(), 2u);
    EXPECT_EQ(popups()[0], "Error: Instrument Error : -203, \"Command protected\"\n");
    EXPECT_EQ(popups()[1],
              "Error: Error calibrating gain and offset\nThe module did not take the calibration "
              "password: type it again.");
    EXPECT_EQ(passwordDialogPanel(), dialog);
    EXPECT_EQ(text(dialog, pw::kEntry), "");
    EXPECT_EQ(passwordText().length, 0) << "the typed password is gone after a failure";
    EXPECT_EQ(panelDimmed(calPanel), 1);
    EXPECT_EQ(attribute(calPanel, cal::kSaveButton, UI_ATTR_DIMMED), 1);
}

TEST_F(CalibrationDialogTest, AConstantOutsideTheModulesLimitsIsNotTaken) {
    const int calPanel = openDialog();
    // Values outside -128..127 are clamped to the nearer limit with no popup: 128 shows 127, -129
    // shows -128.
    for (const auto& [typed, shown] :
         {std::pair{"127", 127}, std::pair{"128", 127}, std::pair{"-128", -128}, std::pair{"-129", -128}}) {
        ASSERT_EQ(OperateEnterValue(calPanel, cal::kValueField, typed), UI_SUCCESS);
        EXPECT_EQ(intValue(calPanel, cal::kValueField), shown) << typed;
    }
    EXPECT_THAT(popups(), IsEmpty());
}

TEST_F(CalibrationDialogTest, SendingWithTheRightPasswordWritesTheEditedTablesAndEnablesSave) {
    const int calPanel = openDialog();
    // Channel 2's gain in the 20 V range becomes 5.
    ASSERT_EQ(OperateSelect(calPanel, cal::kKindSelector, 1), UI_SUCCESS);
    ASSERT_EQ(OperateEnterValue(calPanel, cal::kChannelField, "2"), UI_SUCCESS);
    ASSERT_EQ(OperateEnterValue(calPanel, cal::kValueField, "5"), UI_SUCCESS);
    std::string row;
    GetLabelFromIndex(calPanel, cal::kConstantsList, 1, &row);
    EXPECT_EQ(row, "2\033p100l5\033p200l0");

    // PaintedTexts records each text painted into the status control, so the progress text counts
    // even though the prompt is gone when send returns.
    PaintedTexts painted(pw::kStatusText);
    send(calPanel, kFactoryPassword);
    EXPECT_THAT(popups(), IsEmpty());
    EXPECT_THAT(painted.texts, Contains("    Calibration in progress..."))
        << "painted before the call returned";
    EXPECT_EQ(passwordDialogPanel(), 0);
    EXPECT_EQ(panelDimmed(calPanel), 0);
    EXPECT_EQ(attribute(calPanel, cal::kSaveButton, UI_ATTR_DIMMED), 0);
    EXPECT_EQ(passwordText().length, 0);
    const auto constants = kqModule().calibrationConstants();
    // Index 1 is channel 2's gain in the 20 V range under the layout used by
    // loadDistinctConstants.
    EXPECT_EQ(constants[1], 5);
    EXPECT_EQ(kqModule().calibrationCount(), 0) << "sending does not store";
}

// --- Storing -------------------------------------------------------------------------------------

struct StoreCase {
    const char* name;
    // The reply scripted for CAL:COUNT?; closes says whether the store prompt goes away.
    const char* count;
    bool closes;
};

class StoreCountTest : public CalibrationDialogTest, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(StoreCountTest, AStoreBeyondTenThousandCyclesWarnsAndKeepsThePrompt) {
    const int calPanel = openDialog();
    send(calPanel, kFactoryPassword);
    ASSERT_EQ(OperateCommit(calPanel, cal::kSaveButton), UI_SUCCESS);
    EXPECT_EQ(attribute(calPanel, cal::kSaveButton, UI_ATTR_DIMMED), 1) << "dimmed while the prompt is up";
    // Scripted before the password is entered so that the store's count query gets this reply,
    // which then shows in the count display.
    kqvisa::scriptReply("CAL:COUNT?", std::string(GetParam().count) + "\n");
    PaintedTexts painted(pw::kStatusText);
    const int dialog = passwordDialogPanel();
    enterPassword(kFactoryPassword);
    EXPECT_THAT(painted.texts, Contains("Storing to NVRAM in progress..."));
    EXPECT_EQ(attribute(calPanel, cal::kSaveButton, UI_ATTR_DIMMED), 1);
    // 10000 still closes the prompt and shows the count; 10001 warns and leaves the prompt as a
    // Done dialog with its entry dimmed, the count not updated and Save dimmed after Done.
    EXPECT_EQ(panelDimmed(calPanel), GetParam().closes ? 0 : 1) << "usable again once the prompt is gone";
    if (GetParam().closes) {
        EXPECT_THAT(popups(), IsEmpty());
        EXPECT_EQ(passwordDialogPanel(), 0);
        EXPECT_EQ(intValue(calPanel, cal::kCountDisplay), 10000);
    } else {
        EXPECT_THAT(popups(), ElementsAre("Error: Guaranteed minimum of 10K cycles exceeded"));
        EXPECT_EQ(passwordDialogPanel(), dialog);
        EXPECT_EQ(text(dialog, pw::kStatusText), "Storing to NVRAM complete");
        std::string label;
        GetCtrlAttribute(dialog, pw::kCancelButton, UI_ATTR_LABEL_TEXT, &label);
        EXPECT_EQ(label, "__Done");
        EXPECT_EQ(attribute(dialog, pw::kEntry, UI_ATTR_DIMMED), 1);
        EXPECT_EQ(intValue(calPanel, cal::kCountDisplay), 0) << "the count shown is not updated";
        ASSERT_EQ(OperateCommit(dialog, pw::kCancelButton), UI_SUCCESS);
        EXPECT_EQ(passwordDialogPanel(), 0);
        EXPECT_EQ(panelDimmed(calPanel), 0);
        EXPECT_EQ(attribute(calPanel, cal::kSaveButton, UI_ATTR_DIMMED), 1)
            << "Done after a store keeps Save dimmed";
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, StoreCountTest,
                         ::testing::Values(StoreCase{"Exactly10000", "10000", true},
                                           StoreCase{"Above10000", "10001", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalibrationDialogTest, AFailedStoreGivesSaveBackAndStoredConstantsSurviveARestart) {
    int calPanel = openDialog();
    // -7 goes into the value field for channel 1's zero in the 20 V range.
    ASSERT_EQ(OperateEnterValue(calPanel, cal::kValueField, "-7"), UI_SUCCESS);  // channel 1 zero, 20 V
    send(calPanel, kFactoryPassword);
    OperateCommit(calPanel, cal::kSaveButton);
    // A wrong password at the store prompt enables Save again; the right one at the still-open
    // prompt stores, and the count becomes 1.
    enterPassword("WRONG");
    EXPECT_THAT(popups(), Contains("Error: Error saving calibrated data\nThe module did not take the "
                                   "calibration password: type it again."));
    EXPECT_EQ(attribute(calPanel, cal::kSaveButton, UI_ATTR_DIMMED), 0);
    ClearCapturedPopups();
    enterPassword(kFactoryPassword);
    EXPECT_THAT(popups(), IsEmpty());
    EXPECT_EQ(intValue(calPanel, cal::kCountDisplay), 1);

    // After a restart the stored zero of -7 and the count of 1 come back from the module.
    restart();
    calPanel = openDialog();
    ASSERT_GT(calPanel, 0);
    EXPECT_EQ(intValue(calPanel, cal::kValueField), -7);
    EXPECT_EQ(intValue(calPanel, cal::kCountDisplay), 1);
}

// Save's state after each way of leaving a prompt, with Save enabled by a send beforehand.
struct LeaveCase {
    const char* name;
    const char* opener;
    bool byEscape;
    // Expected dimmed state of Save after leaving the prompt.
    int saveDimmed;
};

class LeavePromptTest : public CalibrationDialogTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeavePromptTest, SaveFollowsTheWayThePromptWasLeft) {
    const int calPanel = openDialog();
    send(calPanel, kFactoryPassword);
    ASSERT_EQ(OperateCommit(calPanel, GetParam().opener), UI_SUCCESS);
    const int dialog = passwordDialogPanel();
    type(dialog, pw::kEntry, "abc");
    if (GetParam().byEscape)
        ASSERT_EQ(OperateKey(dialog, pw::kEntry, UI_KEY_ESC), UI_SUCCESS);
    else
        ASSERT_EQ(OperateCommit(dialog, pw::kCancelButton), UI_SUCCESS);
    finishDiscards();
    EXPECT_EQ(passwordDialogPanel(), 0);
    EXPECT_EQ(panelDimmed(calPanel), 0);
    EXPECT_EQ(attribute(calPanel, cal::kSaveButton, UI_ATTR_DIMMED), GetParam().saveDimmed);
    // Every byte of the buffer must be zero, not just the bytes up to its length.
    EXPECT_THAT(std::string(passwordText().text, sizeof passwordText().text), Each('\0')) << "buffer zeroed";
}

// Only Cancel after Calibrate dims Save; Escape after Calibrate, and either way out of the Save
// prompt, leave it enabled.
INSTANTIATE_TEST_SUITE_P(Ways, LeavePromptTest,
                         ::testing::Values(LeaveCase{"SaveThenCancel", cal::kSaveButton, false, 0},
                                           LeaveCase{"SaveThenEscape", cal::kSaveButton, true, 0},
                                           LeaveCase{"CalibrateThenCancel", cal::kCalibrateButton, false, 1},
                                           LeaveCase{"CalibrateThenEscape", cal::kCalibrateButton, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Changing the password -----------------------------------------------------------------------

TEST_F(CalibrationDialogTest, ChangingThePasswordRetriesTheSamePairAfterAFailure) {
    const int calPanel = openDialog();
    ASSERT_EQ(OperateCommit(calPanel, cal::kChangePasswordButton), UI_SUCCESS);
    const int dialog = changePasswordDialogPanel();
    ASSERT_GT(dialog, 0);
    // The calibration panel is dimmed; the new-password field and Apply wait for Enter in the
    // field before each.
    EXPECT_EQ(panelDimmed(calPanel), 1);
    EXPECT_EQ(attribute(dialog, cpw::kNewEntry, UI_ATTR_DIMMED), 1);
    EXPECT_EQ(attribute(dialog, cpw::kApplyButton, UI_ATTR_DIMMED), 1);
    type(dialog, cpw::kCurrentEntry, "WRONG");
    OperateKey(dialog, cpw::kCurrentEntry, UI_KEY_ENTER);
    EXPECT_EQ(attribute(dialog, cpw::kNewEntry, UI_ATTR_DIMMED), 0);
    type(dialog, cpw::kNewEntry, "NEWCODE");
    OperateKey(dialog, cpw::kNewEntry, UI_KEY_ENTER);
    ASSERT_EQ(attribute(dialog, cpw::kApplyButton, UI_ATTR_DIMMED), 0);

    // A wrong current password gives the error, the new field shows one space, and both buffers
    // keep their text; the second Apply resends the same pair, so "#15WRONG" (a one-digit length
    // of 5, then the five bytes) appears in two writes.
    ASSERT_EQ(OperateCommit(dialog, cpw::kApplyButton), UI_SUCCESS);
    EXPECT_THAT(
        popups(),
        Contains("Error: Error changing the password\nThe module did not take the current password."));
    EXPECT_EQ(text(dialog, cpw::kNewEntry), " ");
    EXPECT_STREQ(passwordText().text, "WRONG");
    EXPECT_STREQ(newPasswordText().text, "NEWCODE");
    ASSERT_EQ(OperateCommit(dialog, cpw::kApplyButton), UI_SUCCESS);
    EXPECT_EQ(writesStartingWith("CAL:SEC:STAT 0,#15WRONG").size(), 2u) << "the same pair, tried twice";
    EXPECT_EQ(changePasswordDialogPanel(), dialog);

    // Back to the calibration dialog and in again with the right current password.
    ASSERT_EQ(OperateCommit(dialog, cpw::kCancelButton), UI_SUCCESS);
    finishDiscards();
    EXPECT_EQ(panelDimmed(calPanel), 0);
    EXPECT_EQ(passwordText().length, 0);
    EXPECT_EQ(newPasswordText().length, 0);
    ClearCapturedPopups();
    const int again = openChangeCurrent(calPanel);
    type(again, cpw::kCurrentEntry, kFactoryPassword);
    OperateKey(again, cpw::kCurrentEntry, UI_KEY_ENTER);
    type(again, cpw::kNewEntry, "NEWCODE");
    OperateKey(again, cpw::kNewEntry, UI_KEY_ENTER);
    ASSERT_EQ(OperateCommit(again, cpw::kApplyButton), UI_SUCCESS);
    finishDiscards();
    // On success the change dialog closes and the calibration panel is usable, while the main
    // panel stays dimmed because the calibration dialog is still open.
    EXPECT_THAT(popups(), ElementsAre("Message: Password has been changed"));
    EXPECT_EQ(changePasswordDialogPanel(), 0);
    EXPECT_EQ(panelDimmed(calPanel), 0);
    EXPECT_EQ(panelDimmed(mainPanel()), 1);

    ClearCapturedPopups();
    // No popup means the module took the new password.
    send(calPanel, "NEWCODE");
    EXPECT_THAT(popups(), IsEmpty()) << "the new password is the one the module takes";
}

TEST_F(CalibrationDialogTest, AnEmptyNewPasswordIsAnInvalidString) {
    const int calPanel = openDialog();
    const int dialog = openChangeNew(calPanel);
    // Enter on the empty new field enables Apply; Apply then refuses the empty password before any
    // CAL: write.
    OperateKey(dialog, cpw::kNewEntry, UI_KEY_ENTER);
    ASSERT_EQ(OperateCommit(dialog, cpw::kApplyButton), UI_SUCCESS);
    EXPECT_THAT(popups(), ElementsAre("Error: Invalid password string"));
    EXPECT_THAT(writesStartingWith("CAL:"), IsEmpty());
}

// --- Ranges, rows and models ---------------------------------------------------------------------

TEST_F(CalibrationDialogTest, TheRangeSelectorRefillsTheListAndRewritesEveryChannelRange) {
    loadDistinctConstants();
    // With channel 1 kept at 10 V, opening sets the selector to 1 and every channel to 10 V; the
    // rows show range 1 constants, and the value field shows channel 1's zero of -11.
    frontPanel().channelRange[0] = kq7120_10VOLT_RANGE;  // kept for channel 1 by the range dialog
    const int calPanel = openDialog();
    // At opening the selector, the list and the value shown all follow the kept range.
    EXPECT_EQ(intValue(calPanel, cal::kRangeSelector), 1);
    EXPECT_THAT(frontPanel().channelRange, Each(kq7120_10VOLT_RANGE));
    EXPECT_EQ(rows(calPanel)[0], "1\033p100l11\033p200l-11");
    EXPECT_EQ(intValue(calPanel, cal::kValueField), -11);

    // Selecting 0 (20 V) rewrites the range of all 16 channels and refills the rows with range 0
    // values 1..16.
    ASSERT_EQ(OperateSelect(calPanel, cal::kRangeSelector, 0), UI_SUCCESS);
    EXPECT_THAT(frontPanel().channelRange, Each(kq7120_20VOLT_RANGE));
    const auto labels = rows(calPanel);
    ASSERT_EQ(labels.size(), 16u);
    EXPECT_EQ(labels[0], "1\033p100l1\033p200l-1");
    EXPECT_EQ(labels[15], "16\033p100l16\033p200l-16");

    // Picking a row shows that channel's constant; the kind selector switches zero and gain.
    ASSERT_EQ(OperateSelect(calPanel, cal::kConstantsList, 4), UI_SUCCESS);
    EXPECT_EQ(intValue(calPanel, cal::kChannelField), 5);
    EXPECT_EQ(intValue(calPanel, cal::kValueField), -5);
    ASSERT_EQ(OperateSelect(calPanel, cal::kKindSelector, 1), UI_SUCCESS);
    EXPECT_EQ(intValue(calPanel, cal::kValueField), 5);
    std::string label;
    GetCtrlAttribute(calPanel, cal::kValueField, UI_ATTR_LABEL_TEXT, &label);
    EXPECT_EQ(label, "Gain Value");
}

TEST_F(CalibrationDialogTest, AKq7110ShowsEightRowsAndStillSendsAllSixtyFourConstants) {
    // The default chassis is replaced by one holding a KQ7110, and the program connects to it.
    endProgram();
    startOn(chassis({module(ModuleKind::KQ7110, 40, 4)}));
    connectTo(0);
    ASSERT_EQ(frontPanel().channelCount, 8);
    const int calPanel = openDialog();
    EXPECT_EQ(rows(calPanel).size(), 8u);
    EXPECT_EQ(attribute(calPanel, cal::kChannelField, UI_ATTR_MAX_VALUE), 8);
    send(calPanel, kFactoryPassword);
    EXPECT_THAT(popups(), IsEmpty());
    // The "#264" header announces 64 data bytes, so all 64 constants go out at one byte each even
    // though only 8 rows are shown.
    const auto blocks = writesStartingWith("CAL:DATA#264");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_GE(blocks[0].size(), std::string("CAL:DATA#264").size() + 64);
}

// --- Closing -------------------------------------------------------------------------------------

TEST_F(CalibrationDialogTest, ClosingEnablesTheConfigurationMenuAgain) {
    const int calPanel = openDialog();
    // While the calibration dialog is open, ScanListMenuEntry and the main panel are dimmed;
    // closing it enables both.
    int dimmed = -1;
    GetMenuBarAttribute(frontPanel().mainMenuBar, "ScanListMenuEntry", UI_ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, 1);
    EXPECT_EQ(panelDimmed(mainPanel()), 1);
    ASSERT_EQ(OperateCommit(calPanel, cal::kCloseButton), UI_SUCCESS);
    finishDiscards();
    EXPECT_EQ(calibrationDialogPanel(), 0);
    EXPECT_EQ(panelDimmed(mainPanel()), 0);
    GetMenuBarAttribute(frontPanel().mainMenuBar, "ScanListMenuEntry", UI_ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, 0);
}

}  // namespace
}  // namespace sfptest
