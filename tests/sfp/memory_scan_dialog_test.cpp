// The DAC memory and scan list dialog on the simulated chassis: both views, Apply, the scan-mode
// rules, the I/O timeout around the scan-list transfers, the plot and the voltage files.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "calibration_dialog.h"
#include "dac_memory_scan_dialog.h"
#include "dialog_test_support.h"
#include "front_panel_state.h"
#include "kqvisa/bus_trace.h"
#include "kqvisa/fault_injection.h"
#include "please_wait_panel.h"
#include "qt_application.h"
#include "ui_operator.h"
#include "ui_popup_capture.h"
#include "visa_attribute.h"

namespace sfptest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::FloatEq;
using ::testing::IsEmpty;
using ::testing::Not;

namespace dsl = dac_scan_layout;

// Drives the DAC memory and scan list dialog through the UI operator on a simulated chassis, then
// checks the module, the VISA trace and the captured pop-ups. Each test first sets up the module
// through kq7120 calls and then opens the dialog with openDialog, which clears the trace and
// pop-ups so that only the dialog's later traffic is checked. Edits stay in the dialog's working
// copy and reach the module only on Apply, and finishDiscards is called after each Apply before
// the module is inspected. Parameterized fixtures cover the scan-mode rules, the per-channel
// voltage limits and file imports. They also cover opening failures of this dialog and of the
// calibration dialog.
constexpr int kMemoryView = 1;
// These are the view switch values. The dialog opens on the memory view, as the first test shows
// by finding the scan channel field dimmed.
constexpr int kScanView = 0;

// Base fixture whose helpers read the session, drive controls and collect timeout changes from the
// bus trace.
class MemoryScanDialogTest : public DialogTest {
protected:
    // Runs the base fixture's setup first, then starts each test on the default simulated chassis.
    void SetUp() override {
        DialogTest::SetUp();
        startOn(kqsim::defaultChassis());
    }

    // The front panel's instrument session, which every kq7120 call and attribute query in these
    // tests goes through.
    static ViSession session() { return frontPanel().instrHandle; }

    // Returns the dialog's panel handle, and 0 when the dialog is not open. The trace and pop-ups
    // are cleared after the menu action, so what the dialog does while opening is not seen by
    // later checks.
    static int openDialog() {
        // EXPECT rather than ASSERT here, because gtest's ASSERT can only be used in functions
        // that return void.
        EXPECT_EQ(OperateMenuItem(frontPanel().mainMenuBar, "ScanListMenuEntry"), UI_SUCCESS);
        kqvisa::clearTrace();
        ClearCapturedPopups();
        return dacMemoryScanDialogPanel();
    }

    // ASSERT in a void helper ends only the helper. A failed entry is recorded with the control's
    // name while the calling test goes on.
    static void enter(int panel, const char* control, const char* value) {
        ASSERT_EQ(OperateEnterValue(panel, control, value), UI_SUCCESS) << control;
    }

    // Clears the pop-ups the view switch may raise, so later checks see only what follows it.
    static void showView(int panel, int view) {
        ASSERT_EQ(OperateSelect(panel, dsl::kViewSwitch, view), UI_SUCCESS);
        ClearCapturedPopups();
    }

    // Reads a control's caption. The tests use it for the limit field, whose label follows the
    // scan mode.
    static std::string labelOf(int panel, const char* control) {
        std::string label;
        GetCtrlAttribute(panel, control, UI_ATTR_LABEL_TEXT, &label);
        return label;
    }

    // value starts at 0, which the caller gets back if the query leaves it unset.
    static ViUInt32 timeout() {
        ViUInt32 value = 0;
        EXPECT_EQ(getVisaAttribute(session(), VI_ATTR_TMO_VALUE, &value), VI_SUCCESS);
        return value;
    }

    // Collects, in trace order, each value written to the timeout attribute since the trace was
    // last cleared, skipping other operations and attributes. Example: a raise to 10000 followed
    // by a restore to 3000 gives {10000, 3000}.
    static std::vector<ViAttrState> timeoutsSet() {
        std::vector<ViAttrState> values;
        for (const kqvisa::TraceRecord& record : kqvisa::trace())
            if (record.op == kqvisa::Op::SetAttribute && record.attribute == VI_ATTR_TMO_VALUE)
                values.push_back(record.value);
        return values;
    }

    // The temporary stream is flushed and closed at the end of its statement, so the file is
    // complete before the dialog reads it through QueueFileSelection.
    std::filesystem::path writeFile(const std::string& name, const std::string& contents) {
        const auto path = stateFolder_ / name;
        std::ofstream(path) << contents;
        return path;
    }
};

TEST_F(MemoryScanDialogTest, OpeningShowsArrayOneAndApplyMakesTheOutputsFollowTheEditedArray) {
    // Only channels 1 to 3 of array 1 are given. The other 13 are zero-initialized.
    const ViReal32 stored[16] = {0.5F, -1.0F, 2.0F};
    ASSERT_EQ(kq7120_memorySetup(session(), 1, stored), VI_SUCCESS);
    const int panel = openDialog();
    ASSERT_GT(panel, 0);
    // The main panel stays dimmed while the dialog is open; the Done test checks that it comes
    // back.
    EXPECT_EQ(panelDimmed(mainPanel()), 1);
    EXPECT_DOUBLE_EQ(doubleValue(panel, dsl::kMemoryVoltageField), 0.5);
    EXPECT_EQ(attribute(panel, dsl::kScanChannelField, UI_ATTR_DIMMED), 1);

    // A channel change shows that channel's value from the working copy: channel 3 of array 1
    // holds 2.0.
    enter(panel, dsl::kMemoryChannelField, "3");
    EXPECT_DOUBLE_EQ(doubleValue(panel, dsl::kMemoryVoltageField), 2.0);
    enter(panel, dsl::kMemoryVoltageField, "1.25");
    EXPECT_THAT(writesStartingWith("MEM"), IsEmpty()) << "edits stay in the working copy until Apply";

    // Collects the texts painted into the PleaseWaitText control, so the wait message shown during
    // Apply can be checked after it is gone.
    PaintedTexts painted("PleaseWaitText");
    ASSERT_EQ(OperateCommit(panel, dsl::kApplyButton), UI_SUCCESS);
    finishDiscards();
    EXPECT_THAT(popups(), IsEmpty());
    EXPECT_THAT(painted.texts, Contains("Configuring the Memory Arrays Parameters. Please Wait..."));
    // Index 2 of the array is channel 3, the one edited to 1.25.
    EXPECT_EQ(kqModule().memoryArray(1)[2], 1.25);
    // Outputs are compared to within 20/32768 V, about 0.00061 V, instead of exactly.
    constexpr double dacStep = 20.0 / 32768;
    EXPECT_NEAR(kqModule().outputVoltage(3), 1.25, dacStep);
    // Channel 1 was not edited, yet its output carries the array's 0.5 V after Apply.
    EXPECT_NEAR(kqModule().outputVoltage(1), 0.5, dacStep);
    EXPECT_EQ(intValue(panel, dsl::kMemoryChannelField), 3) << "the channel shown is kept";
    EXPECT_DOUBLE_EQ(doubleValue(panel, dsl::kMemoryVoltageField), 1.25);
}

TEST_F(MemoryScanDialogTest, ChangingTheArrayDropsTheEditsAndShowsTheNewArrayFromChannelOne) {
    // Array 2 gets -3 V on channel 1 and zeros on the rest.
    const ViReal32 second[16] = {-3.0F};
    ASSERT_EQ(kq7120_memorySetup(session(), 2, second), VI_SUCCESS);
    const int panel = openDialog();
    enter(panel, dsl::kMemoryChannelField, "2");
    enter(panel, dsl::kMemoryVoltageField, "4");
    // Switching to array 2 drops the unapplied 4 V edit on channel 2 and resets the channel field
    // to 1.
    enter(panel, dsl::kMemoryIndexField, "2");
    EXPECT_EQ(intValue(panel, dsl::kMemoryChannelField), 1);
    EXPECT_DOUBLE_EQ(doubleValue(panel, dsl::kMemoryVoltageField), -3.0);
    // Back on array 1, channel 2 shows 0 and not the dropped 4 V.
    enter(panel, dsl::kMemoryIndexField, "1");
    enter(panel, dsl::kMemoryChannelField, "2");
    EXPECT_DOUBLE_EQ(doubleValue(panel, dsl::kMemoryVoltageField), 0.0);
}

// The mode chosen against the module's mode for the channel and its trigger source.
struct ModeCase {
    const char* name;
    // The scan mode channel 1 is put in before the dialog opens.
    ViInt16 moduleMode;
    // Set after the mode and the limit, so this is the source the module has when the dialog
    // opens.
    ViInt16 triggerSource;
    // Selector index picked. The cases pair 0 with Off, 1 with Normal and 2 with Wrapped.
    int chosen;
    // Compared after an "ERROR: " prefix.
    const char* message;  // "" for none
    // A refused choice reverts to the module's mode. Example: in WrappedToNormal, 1 is refused and
    // 2 stays.
    int selectorAfter;
    // Follows the selector in every case: 1 when the selector ends on Off (0), otherwise 0.
    int limitDimmedAfter;
};

// Inherits MemoryScanDialogTest's SetUp, so each case starts on the default chassis.
class ScanModeRuleTest : public MemoryScanDialogTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ScanModeRuleTest, TheChosenModeIsCheckedAgainstTheModule) {
    const ModeCase& c = GetParam();
    const ViInt16 channel[1] = {1};
    // EXT, a source the rule message allows for Normal and Wrapped, is set before the mode and the
    // limit. The case's own source replaces it afterwards.
    ASSERT_EQ(kq7120_configTriggerParams(session(), kq7120_TRIG_SRC_EXT, 0), VI_SUCCESS);
    ASSERT_EQ(kq7120_setupScanMode(session(), c.moduleMode, channel, 1), VI_SUCCESS);
    ASSERT_EQ(kq7120_setupScanLimit(session(), 1, 40), VI_SUCCESS);
    ASSERT_EQ(kq7120_configTriggerParams(session(), c.triggerSource, 0), VI_SUCCESS);
    const int panel = openDialog();
    showView(panel, kScanView);
    // Cleared again after the view switch, so the check below sees only what the selection sends.
    kqvisa::clearTrace();

    ASSERT_EQ(OperateSelect(panel, dsl::kScanModeSelector, c.chosen), UI_SUCCESS);
    // An empty message means the choice is taken without a pop-up. Otherwise exactly one pop-up
    // with the prefixed text is expected.
    if (*c.message == '\0')
        EXPECT_THAT(popups(), IsEmpty());
    else
        EXPECT_THAT(popups(), ElementsAre(std::string("ERROR: ") + c.message));
    EXPECT_EQ(intValue(panel, dsl::kScanModeSelector), c.selectorAfter);
    EXPECT_EQ(attribute(panel, dsl::kScanLimitField, UI_ATTR_DIMMED), c.limitDimmedAfter);
    EXPECT_THAT(writesStartingWith("SOUR:LIST"), IsEmpty()) << "nothing is sent before Apply";
}

constexpr const char* kTriggerRule =
    "Trigger source should be either TTLT0-7 or EXT for Scan Mode Normal or Wrapped";

// A direct change between Normal and Wrapped is refused in both directions, and Wrapped to Off is
// accepted. From Off, the choice is checked against the trigger source. Test names come from each
// case's name, so names must be unique and valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(
    Rules, ScanModeRuleTest,
    ::testing::Values(
        ModeCase{"WrappedToNormal", kq7120_SCAN_MODE_LOOP, kq7120_TRIG_SRC_EXT, 1,
                 "Transition from LOOP(Wrapped) to ON(Normal) is prohibited", 2, 0},
        ModeCase{"NormalToWrapped", kq7120_SCAN_MODE_ON, kq7120_TRIG_SRC_TTLTRG3, 2,
                 "Transition from ON(Normal) to LOOP(Wrapped) is prohibited", 1, 0},
        ModeCase{"WrappedToOff", kq7120_SCAN_MODE_LOOP, kq7120_TRIG_SRC_EXT, 0, "", 0, 1},
        ModeCase{"OffToNormalOnTheTimer", kq7120_SCAN_MODE_OFF, kq7120_TRIG_SRC_TIMER, 1, kTriggerRule, 0, 1},
        ModeCase{"OffToWrappedOnAnInternalChannel", kq7120_SCAN_MODE_OFF, kq7120_TRIG_SRC_INT_CH2, 2,
                 kTriggerRule, 0, 1},
        ModeCase{"OffToNormalOnATtlLine", kq7120_SCAN_MODE_OFF, kq7120_TRIG_SRC_TTLTRG7, 1, "", 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoryScanDialogTest, TheScanViewShowsTheModulesSettingsAndPlotsTheList) {
    const ViInt16 channel[1] = {2};
    ViReal32 list[512] = {};
    // Entries cycle through 0, 0.5, up to 3.5 V, so list element 3 is 3 % 8 * 0.5 = 1.5 V.
    for (int i = 0; i < 512; ++i) list[i] = static_cast<ViReal32>(i % 8) * 0.5F;
    ASSERT_EQ(kq7120_configTriggerParams(session(), kq7120_TRIG_SRC_EXT, 0), VI_SUCCESS);
    ASSERT_EQ(kq7120_setupScanList(session(), 2, list, 512), VI_SUCCESS);
    ASSERT_EQ(kq7120_setupScanMode(session(), kq7120_SCAN_MODE_LOOP, channel, 1), VI_SUCCESS);
    // Channel 2 in loop mode with 24 as its limit. The dialog shows 24 as the Wrap Point and as
    // the plot's marker.
    ASSERT_EQ(kq7120_setupScanLimit(session(), 2, 24), VI_SUCCESS);
    const int panel = openDialog();
    showView(panel, kScanView);
    // In the scan view the memory controls are dimmed, just as the scan controls are in the memory
    // view.
    EXPECT_EQ(attribute(panel, dsl::kMemoryVoltageField, UI_ATTR_DIMMED), 1);
    enter(panel, dsl::kScanChannelField, "2");
    // 2 is Wrapped, the module's LOOP mode.
    EXPECT_EQ(intValue(panel, dsl::kScanModeSelector), 2);
    EXPECT_EQ(labelOf(panel, dsl::kScanLimitField), "Wrap Point");
    EXPECT_EQ(intValue(panel, dsl::kScanLimitField), 24);
    // The index field is 1-based: entry 4 is list element 3, which holds 1.5 V.
    enter(panel, dsl::kScanIndexField, "4");
    EXPECT_DOUBLE_EQ(doubleValue(panel, dsl::kScanVoltageField), 1.5);

    int points = 0;
    double value = 0.0;
    double marker = 0.0;
    GetGraphPointCount(panel, dsl::kScanPlot, &points);
    GetGraphPoint(panel, dsl::kScanPlot, 3, &value);
    GetGraphMarker(panel, dsl::kScanPlot, &marker);
    // The plot holds all 512 entries, its point 3 matches the index field, and the marker sits at
    // the wrap point.
    EXPECT_EQ(points, 512);
    EXPECT_DOUBLE_EQ(value, 1.5);
    EXPECT_DOUBLE_EQ(marker, 24.0);

    // An edit goes into the plot at once; a channel in mode Off keeps the label and dims the limit.
    enter(panel, dsl::kScanVoltageField, "-2");
    GetGraphPoint(panel, dsl::kScanPlot, 3, &value);
    EXPECT_DOUBLE_EQ(value, -2.0);
    // Channel 3 was never given a mode here and is in Off on this chassis.
    enter(panel, dsl::kScanChannelField, "3");
    EXPECT_EQ(intValue(panel, dsl::kScanModeSelector), 0);
    EXPECT_EQ(attribute(panel, dsl::kScanLimitField, UI_ATTR_DIMMED), 1);
    EXPECT_EQ(labelOf(panel, dsl::kScanLimitField), "Wrap Point");
    // With the limit dimmed, the marker goes to 0.
    GetGraphMarker(panel, dsl::kScanPlot, &marker);
    EXPECT_DOUBLE_EQ(marker, 0.0);
}

TEST_F(MemoryScanDialogTest, ApplyInTheScanViewRaisesTheTimeoutForTheTransfersOnly) {
    // A 3000 ms timeout set beforehand, so its restores can be told apart from the raised 10000.
    ASSERT_EQ(setVisaAttribute(session(), VI_ATTR_TMO_VALUE, 3000), VI_SUCCESS);
    const int panel = openDialog();
    showView(panel, kScanView);
    // Channel 1, the channel the scan view starts on, is in mode Off on this chassis, as the
    // checks below rely on.
    enter(panel, dsl::kScanIndexField, "5");
    enter(panel, dsl::kScanVoltageField, "2.5");
    kqvisa::clearTrace();
    PaintedTexts painted("PleaseWaitText");
    ASSERT_EQ(OperateCommit(panel, dsl::kApplyButton), UI_SUCCESS);
    finishDiscards();
    EXPECT_THAT(popups(), IsEmpty());
    EXPECT_THAT(painted.texts, Contains("Configuring the Scan List Array Parameters. Please Wait..."));
    // Two transfers, each wrapped by its own raise to 10000 and restore to 3000.
    EXPECT_THAT(timeoutsSet(), ElementsAre(10000, 3000, 10000, 3000));
    EXPECT_EQ(timeout(), 3000u);
    // Entry 5, as typed in the 1-based index field.
    EXPECT_DOUBLE_EQ(kqModule().scanTableEntry(1, 5), 2.5);
    EXPECT_THAT(writesStartingWith("SCAN:LIM"), IsEmpty()) << "in mode Off the dimmed limit is not sent";
    EXPECT_THAT(writesStartingWith("SCAN OFF"), IsEmpty()) << "nor the mode the channel has already";
    EXPECT_DOUBLE_EQ(doubleValue(panel, dsl::kScanVoltageField), 2.5);
}

TEST_F(MemoryScanDialogTest, AFailedScanListWriteStillRestoresTheTimeout) {
    ASSERT_EQ(setVisaAttribute(session(), VI_ATTR_TMO_VALUE, 3000), VI_SUCCESS);
    const int panel = openDialog();
    showView(panel, kScanView);
    enter(panel, dsl::kScanVoltageField, "2");
    kqvisa::clearTrace();
    kqvisa::failCall(kqvisa::Op::Write, VI_ERROR_TMO);  // the list's write: mode and limit are unchanged
    ASSERT_EQ(OperateCommit(panel, dsl::kApplyButton), UI_SUCCESS);
    finishDiscards();
    // The failed write ends Apply with exactly this pop-up, while the dialog stays loaded.
    EXPECT_THAT(popups(), ElementsAre("Error: Error Configuring Scan List"));
    EXPECT_THAT(CapturedPopups().back().windowsShown, Not(Contains("Please Wait")))
        << "the wait message ends with the operation, before its failure is shown";
    // Only one raise and restore appear, because the failure stops Apply before the second
    // transfer, yet the timeout is still put back.
    EXPECT_THAT(timeoutsSet(), ElementsAre(10000, 3000));
    EXPECT_EQ(timeout(), 3000u);
    EXPECT_EQ(dacMemoryScanDialogPanel(), panel);
    EXPECT_EQ(IsPanelLoaded(panel), 1);
}

// Each voltage field takes what its channel can put out in the range the module has it in: channel 3
// is in the ±10 V range, the others in the ±20 V range.
struct FieldCase {
    const char* name;
    // kMemoryView or kScanView.
    int view;
    // Typed into that view's channel field, counted from 1.
    const char* channel;
    // Text typed into the voltage field.
    const char* typed;
    double shownAfter;  // the typed value when taken, else the value shown before
};

class VoltageFieldLimitTest : public MemoryScanDialogTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(VoltageFieldLimitTest, AVoltageOutsideTheChannelsRangeIsNotTaken) {
    const FieldCase& c = GetParam();
    const ViInt16 third[1] = {3};
    // Set before the dialog opens.
    ASSERT_EQ(kq7120_setupVoltageRange(session(), kq7120_10VOLT_RANGE, third, 1), VI_SUCCESS);
    const int panel = openDialog();
    const bool memory = c.view == kMemoryView;
    if (!memory) showView(panel, kScanView);
    enter(panel, memory ? dsl::kMemoryChannelField : dsl::kScanChannelField, c.channel);
    const char* field = memory ? dsl::kMemoryVoltageField : dsl::kScanVoltageField;
    enter(panel, field, c.typed);
    // A refused value leaves the field showing what it held before, which is 0 in every refused
    // case.
    EXPECT_DOUBLE_EQ(doubleValue(panel, field), c.shownAfter);
    ASSERT_EQ(OperateCommit(panel, dsl::kApplyButton), UI_SUCCESS);
    finishDiscards();
    EXPECT_THAT(popups(), IsEmpty()) << "nothing refused reaches the module";
    // The memory array is indexed from 0, so channel "3" reads element 2. The scan table takes the
    // channel and a 1-based entry, and entry 1 is the one shown when the view opens.
    const double stored = memory ? kqModule().memoryArray(1)[std::stoul(c.channel) - 1]
                                 : kqModule().scanTableEntry(std::stoi(c.channel), 1);
    // Compared as floats because the typed decimals such as 19.99969 are not exact once stored as
    // a float.
    EXPECT_FLOAT_EQ(static_cast<float>(stored), static_cast<float>(c.shownAfter));
}

// Each range is probed at a value just inside its edge and one just outside. Example: 20 is
// refused on channel 1, whose top is 19.99969, and 12 is refused on channel 3, whose range is ±10
// V.
INSTANTIATE_TEST_SUITE_P(Cases, VoltageFieldLimitTest,
                         ::testing::Values(FieldCase{"MemoryTwentyVoltTop", kMemoryView, "1", "19.99969",
                                                     19.99969},
                                           FieldCase{"MemoryTwentyVoltBeyond", kMemoryView, "1", "20", 0.0},
                                           FieldCase{"MemoryTenVoltBottom", kMemoryView, "3", "-10", -10.0},
                                           FieldCase{"MemoryTenVoltBeyond", kMemoryView, "3", "12", 0.0},
                                           FieldCase{"ScanTwentyVolt", kScanView, "2", "15", 15.0},
                                           FieldCase{"ScanTwentyVoltBeyond", kScanView, "2", "25", 0.0},
                                           FieldCase{"ScanTenVoltTop", kScanView, "3", "9.99984", 9.99984},
                                           FieldCase{"ScanTenVoltBeyond", kScanView, "3", "-10.5", 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Imports: every line checked against its channel's limits, the first bad one named.
struct ImportCase {
    const char* name;
    int view;
    const char* channel;  // of the scan view
    // The file's text, one value per line.
    std::string contents;
    const char* message;  // "" when the file is taken
};

class ImportTest : public MemoryScanDialogTest, public ::testing::WithParamInterface<ImportCase> {};

// Appends a newline after each value, the last one included. Example: {"1", "2"} gives "1\n2\n".
std::string lines(std::initializer_list<const char*> values) {
    std::string text;
    for (const char* value : values) text += std::string(value) + "\n";
    return text;
}

TEST_P(ImportTest, EveryLineIsCheckedAndTheFirstBadOneNamed) {
    const ImportCase& c = GetParam();
    const ViInt16 third[1] = {3};
    ASSERT_EQ(kq7120_setupVoltageRange(session(), kq7120_10VOLT_RANGE, third, 1), VI_SUCCESS);
    const int panel = openDialog();
    if (c.view == kScanView) {
        showView(panel, kScanView);
        enter(panel, dsl::kScanChannelField, c.channel);
    }
    // Clears the pop-ups left by the view and channel changes, so only the import's pop-ups are
    // checked.
    ClearCapturedPopups();
    // The queued path answers the file dialog the import opens, which is captured as the file
    // selection pop-up.
    QueueFileSelection(writeFile("import.txt", c.contents).string());
    ASSERT_EQ(OperateCommit(panel, dsl::kImportButton), UI_SUCCESS);
    // A taken file leaves only the file selection pop-up. A refused one adds one error that names
    // the first bad line.
    if (*c.message == '\0')
        EXPECT_THAT(popups(), ElementsAre("Import Voltages: file selection"));
    else
        EXPECT_THAT(popups(),
                    ElementsAre("Import Voltages: file selection", std::string("ERROR: ") + c.message));
}

const std::string kTwelveOnTheThird =
    lines({"1", "2", "12", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"});

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportTest,
    ::testing::Values(ImportCase{"ScanListWithinTwentyVolts", kScanView, "1", lines({"-20", "19.99969", "0"}),
                                 ""},
                      ImportCase{"ScanListBeyondTwentyVolts", kScanView, "1", lines({"1", "# comment", "25"}),
                                 "Line 3: \"25\" is outside channel 1's ±20 V range, -20 to 19.99969 V"},
                      ImportCase{"ScanListBeyondTenVolts", kScanView, "3", lines({"9.99984", "-10.5"}),
                                 "Line 2: \"-10.5\" is outside channel 3's ±10 V range, -10 to 9.99984 V"},
                      ImportCase{"MemoryArrayBeyondTheThirdChannelsRange", kMemoryView, "", kTwelveOnTheThird,
                                 "Line 3: \"12\" is outside channel 3's ±10 V range, -10 to 9.99984 V"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoryScanDialogTest, AnImportReplacesTheWholeScanList) {
    ViReal32 list[512] = {};
    // Channel 1's stored list has 5 V in its first six entries and 0 in the rest.
    for (int i = 0; i < 6; ++i) list[i] = 5.0F;
    ASSERT_EQ(kq7120_setupScanList(session(), 1, list, 512), VI_SUCCESS);
    const int panel = openDialog();
    showView(panel, kScanView);
    QueueFileSelection(writeFile("three.txt", lines({"1", "2", "3"})).string());
    ASSERT_EQ(OperateCommit(panel, dsl::kImportButton), UI_SUCCESS);
    ASSERT_EQ(OperateCommit(panel, dsl::kApplyButton), UI_SUCCESS);
    finishDiscards();
    // Entries are 1-based: entry 3 holds the file's third value.
    EXPECT_DOUBLE_EQ(kqModule().scanTableEntry(1, 3), 3.0);
    EXPECT_DOUBLE_EQ(kqModule().scanTableEntry(1, 4), 0.0)
        << "no entry of the old list stays after the file's";
    EXPECT_DOUBLE_EQ(kqModule().scanTableEntry(1, 6), 0.0);
}

TEST_F(MemoryScanDialogTest, ApplyNamesAStoredValueOutsideTheRangeAndSendsNothing) {
    ViReal32 list[512] = {};
    list[4] = 15.0F;  // taken while the channel was in the ±20 V range
    ASSERT_EQ(kq7120_setupScanList(session(), 3, list, 512), VI_SUCCESS);
    const ViInt16 third[1] = {3};
    // Channel 3 then moves to the ±10 V range, leaving the earlier 15 V in its list.
    ASSERT_EQ(kq7120_setupVoltageRange(session(), kq7120_10VOLT_RANGE, third, 1), VI_SUCCESS);
    const int panel = openDialog();
    showView(panel, kScanView);
    enter(panel, dsl::kScanChannelField, "3");
    kqvisa::clearTrace();
    // The pop-up names entry 5, the 1-based number of list[4], and no command starting with SCAN
    // is written.
    ASSERT_EQ(OperateCommit(panel, dsl::kApplyButton), UI_SUCCESS);
    finishDiscards();
    EXPECT_THAT(popups(), ElementsAre("Error: Entry 5 of the scan list holds 15 V, outside channel 3's ±10 V "
                                      "range, -10 to 9.99984 V. Nothing was sent."));
    EXPECT_THAT(writesStartingWith("SCAN"), IsEmpty());
}

TEST_F(MemoryScanDialogTest, AChannelInAWaveformModeShowsItAndApplyLeavesTheModeAlone) {
    const ViInt16 second[1] = {2};
    // ARB is not one of the three modes the selector offers on other channels.
    ASSERT_EQ(kq7120_setupScanMode(session(), kq7120_SCAN_MODE_ARB, second, 1), VI_SUCCESS);
    const int panel = openDialog();
    showView(panel, kScanView);
    enter(panel, dsl::kScanChannelField, "2");
    int index = -1;
    std::string label;
    // The selector shows ARB under its own label and with the ARB value.
    GetCtrlIndex(panel, dsl::kScanModeSelector, &index);
    GetLabelFromIndex(panel, dsl::kScanModeSelector, index, &label);
    EXPECT_EQ(label, "ARB (waveform panels)");
    EXPECT_EQ(intValue(panel, dsl::kScanModeSelector), kq7120_SCAN_MODE_ARB);

    enter(panel, dsl::kScanVoltageField, "1.5");
    kqvisa::clearTrace();
    // Apply must send only scan table commands, and channel 2 stays in ARB afterwards.
    ASSERT_EQ(OperateCommit(panel, dsl::kApplyButton), UI_SUCCESS);
    finishDiscards();
    EXPECT_THAT(popups(), IsEmpty());
    for (const std::string& command : commandsSent())
        EXPECT_TRUE(command.rfind("SCAN:TABL", 0) == 0) << command << ": only the list is sent";
    EXPECT_EQ(kqModule().scanMode(2), kqsim::ScanMode::Arb);
    EXPECT_DOUBLE_EQ(kqModule().scanTableEntry(2, 1), 1.5);

    // Another channel's view offers the three scan modes only.
    enter(panel, dsl::kScanChannelField, "1");
    int entries = 0;
    GetNumListItems(panel, dsl::kScanModeSelector, &entries);
    EXPECT_EQ(entries, 3);
}

TEST_F(MemoryScanDialogTest, ImportFillsTheWorkingCopyAndABadFileChangesNothing) {
    const int panel = openDialog();
    showView(panel, kScanView);
    QueueFileSelection(writeFile("bad.txt", "1.0\n# comment\n2,5\n").string());
    ASSERT_EQ(OperateCommit(panel, dsl::kImportButton), UI_SUCCESS);
    EXPECT_THAT(popups(),
                ElementsAre("Import Voltages: file selection", "ERROR: Line 3: \"2,5\" is not a voltage"));
    double value = -1.0;
    GetGraphPoint(panel, dsl::kScanPlot, 0, &value);
    EXPECT_DOUBLE_EQ(value, 0.0);

    ClearCapturedPopups();
    // Comments, blank lines, padding spaces, a trailing comment and a leading plus with an
    // exponent are all accepted, giving the list 0.25, -1.5, 0.3.
    QueueFileSelection(writeFile("good.txt", "# ramp\n 0.25 \n\n-1.5  # second\n+3e-1\n").string());
    ASSERT_EQ(OperateCommit(panel, dsl::kImportButton), UI_SUCCESS);
    EXPECT_THAT(popups(), ElementsAre("Import Voltages: file selection"));
    EXPECT_DOUBLE_EQ(doubleValue(panel, dsl::kScanVoltageField), 0.25);
    GetGraphPoint(panel, dsl::kScanPlot, 2, &value);
    // Compared as floats because 3e-1 read as a float is not exactly 0.3 as a double.
    EXPECT_FLOAT_EQ(static_cast<float>(value), 0.3F);
    EXPECT_THAT(writesStartingWith("SOUR:LIST"), IsEmpty()) << "nothing is sent before Apply";

    // Export and import again give the same list.
    const auto exported = stateFolder_ / "exported.txt";
    QueueFileSelection(exported.string());
    ASSERT_EQ(OperateCommit(panel, dsl::kExportButton), UI_SUCCESS);
    enter(panel, dsl::kScanVoltageField, "7");
    QueueFileSelection(exported.string());
    ASSERT_EQ(OperateCommit(panel, dsl::kImportButton), UI_SUCCESS);
    EXPECT_DOUBLE_EQ(doubleValue(panel, dsl::kScanVoltageField), 0.25);
}

TEST_F(MemoryScanDialogTest, AMemoryArrayFileNeedsOneValuePerChannel) {
    const int panel = openDialog();
    // Three values are too few, since the array needs one per channel, 16 in all.
    QueueFileSelection(writeFile("short.txt", "1\n2\n3\n").string());
    ASSERT_EQ(OperateCommit(panel, dsl::kImportButton), UI_SUCCESS);
    EXPECT_THAT(popups(), Contains("ERROR: short.txt holds 3 values; a memory array needs 16"));
    std::string sixteen;
    for (int i = 1; i <= 16; ++i) sixteen += std::to_string(i) + "\n";
    // A 17th value is refused at its own line.
    QueueFileSelection(writeFile("long.txt", sixteen + "17\n").string());
    ASSERT_EQ(OperateCommit(panel, dsl::kImportButton), UI_SUCCESS);
    EXPECT_THAT(popups(), Contains("ERROR: Line 17: more than 16 values for a memory array"));
    // Neither refused file changed the working copy: channel 1 still shows 0.
    EXPECT_DOUBLE_EQ(doubleValue(panel, dsl::kMemoryVoltageField), 0.0);

    // Exactly 16 values fill channels 1 to 16 in order.
    QueueFileSelection(writeFile("full.txt", sixteen).string());
    ASSERT_EQ(OperateCommit(panel, dsl::kImportButton), UI_SUCCESS);
    EXPECT_DOUBLE_EQ(doubleValue(panel, dsl::kMemoryVoltageField), 1.0);
    enter(panel, dsl::kMemoryChannelField, "16");
    EXPECT_DOUBLE_EQ(doubleValue(panel, dsl::kMemoryVoltageField), 16.0);
}

TEST_F(MemoryScanDialogTest, DoneClosesTheDialogAndEnablesTheMenuAgain) {
    const int panel = openDialog();
    int dimmed = -1;
    // The calibration menu entry is dimmed while this dialog is open.
    GetMenuBarAttribute(frontPanel().mainMenuBar, "CalibrationMenuEntry", UI_ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, 1);
    // Done unloads the dialog: its panel handle goes back to 0, and the main panel and the menu
    // entry are enabled again.
    ASSERT_EQ(OperateCommit(panel, dsl::kDoneButton), UI_SUCCESS);
    finishDiscards();
    EXPECT_EQ(dacMemoryScanDialogPanel(), 0);
    EXPECT_EQ(panelDimmed(mainPanel()), 0);
    GetMenuBarAttribute(frontPanel().mainMenuBar, "CalibrationMenuEntry", UI_ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, 0);

    // The main panel's command opens the same dialog.
    ASSERT_EQ(OperateCommit(mainPanel(), "MemoryScanButton"), UI_SUCCESS);
    EXPECT_GT(dacMemoryScanDialogPanel(), 0);
    GetMenuBarAttribute(frontPanel().mainMenuBar, "CalibrationMenuEntry", UI_ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, 1);
}

// Opening failures of both dialogs: a pop-up, and nothing left dimmed.
struct OpeningFailure {
    const char* name;
    const char* menuEntry;
    // true points the form directory at the state folder so the dialog's form fails to load. false
    // makes the next write fail with a timeout so the opening query fails.
    bool formMissing;
    const char* popup;
};

// Derives from DialogTest and not MemoryScanDialogTest, so each case starts the chassis itself
// before setting up the failure.
class OpeningFailureTest : public DialogTest, public ::testing::WithParamInterface<OpeningFailure> {};

TEST_P(OpeningFailureTest, TheDialogStaysClosedAndNothingIsDimmed) {
    startOn(kqsim::defaultChassis());
    ClearCapturedPopups();
    if (GetParam().formMissing)
        SetFormDirectory(stateFolder_.c_str());
    else
        kqvisa::failCall(kqvisa::Op::Write, VI_ERROR_TMO);
    // The failure is set up after startOn, so the start-up itself is not affected.
    ASSERT_EQ(OperateMenuItem(frontPanel().mainMenuBar, GetParam().menuEntry), UI_SUCCESS);
    finishDiscards();
    EXPECT_THAT(popups(), Contains(GetParam().popup));
    EXPECT_EQ(calibrationDialogPanel(), 0);
    EXPECT_EQ(dacMemoryScanDialogPanel(), 0);
    // The main panel and both menu entries must be enabled again, whichever dialog failed.
    EXPECT_EQ(panelDimmed(mainPanel()), 0);
    for (const char* entry : {"CalibrationMenuEntry", "ScanListMenuEntry"}) {
        int dimmed = -1;
        GetMenuBarAttribute(frontPanel().mainMenuBar, entry, UI_ATTR_DIMMED, &dimmed);
        EXPECT_EQ(dimmed, 0) << entry;
    }
}

// Each dialog is tried with a missing form and with a failed query. The pop-up text, prefix
// included, is matched exactly as written.
INSTANTIATE_TEST_SUITE_P(Dialogs, OpeningFailureTest,
                         ::testing::Values(OpeningFailure{"CalibrationForm", "CalibrationMenuEntry", true,
                                                          "ERROR: Error loading the Calibration Panel"},
                                           OpeningFailure{
                                               "MemoryScanForm", "ScanListMenuEntry", true,
                                               "ERROR: Error loading the DAC Memory and Scan List Panel"},
                                           OpeningFailure{"CalibrationQuery", "CalibrationMenuEntry", false,
                                                          "Error: Error querying calibration settings"},
                                           OpeningFailure{"MemoryScanQuery", "ScanListMenuEntry", false,
                                                          "ERROR: Error querying the Memory Arrays"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sfptest
