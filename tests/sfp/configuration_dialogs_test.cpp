// The configuration dialogs: trigger, output range, advanced clock and output trigger, with the
// configuration menu group they dim, and every dialog's form failing to load.
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>

#include "advanced_clock_panel.h"
#include "arb_example.h"
#include "command_console.h"
#include "dialog_test_support.h"
#include "form_directory.h"
#include "front_panel_fixture.h"
#include "front_panel_state.h"
#include "kqsim/mainframe_in_use.h"
#include "kqvisa/fault_injection.h"
#include "output_range_panel.h"
#include "output_trigger_panel.h"
#include "panel_layout.h"
#include "status_panel.h"
#include "trigger_panel.h"
#include "ui_operator.h"
#include "ui_popup_capture.h"

namespace sfptest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace tp = trigger_panel;
namespace ac = advanced_clock;
namespace ot = output_trigger;

// The entries of the group the main menu bar has so far.
const std::vector<std::string> kWholeGroup(layout::kConfigurationMenuGroup.begin(),
                                           layout::kConfigurationMenuGroup.end());

class ConfigurationDialogTest : public FrontPanelTest {
protected:
    // Operates the named entry of the main menu bar and returns the UI status code of that
    // operation, which the tests compare with UI_SUCCESS.
    static int menu(const char* entry) { return OperateMenuItem(frontPanel().mainMenuBar, entry); }
    // Matches whole commands exactly, unlike positionOf, which matches only the start of each
    // command.
    static bool contains(const std::vector<std::string>& commands, const std::string& wanted) {
        return std::ranges::find(commands, wanted) != commands.end();
    }
    // The position of the first command starting with `prefix`, or -1.
    static int positionOf(const std::vector<std::string>& commands, const std::string& prefix) {
        // Scans in sending order, so the earliest match wins. For example, with {"tim 0.0000100",
        // "TRIG:SOUR TIM"}, the prefix "tim " gives 0 and "TRIG" gives 1. The match is
        // case-sensitive, so "tim " never matches "TRIG:SOUR TIM".
        for (std::size_t i = 0; i < commands.size(); ++i)
            if (commands[i].starts_with(prefix)) return static_cast<int>(i);
        // An empty command list also gives -1, so a test that expects -1 passes when nothing at
        // all was written.
        return -1;
    }
};

// ----- Trigger -----

TEST_F(ConfigurationDialogTest, TheTriggerPanelShowsTheModulesSettingsAndCancelSendsNothing) {
    ASSERT_EQ(start(), VI_SUCCESS);
    // Sets the module directly through the driver, so the dialog has to read these values when it
    // opens instead of showing its defaults.
    ASSERT_EQ(
        kq7120_configTriggerParams(frontPanel().instrHandle, kq7120_TRIG_SRC_TTLTRG3, kq7120_SLOPE_NEGATIVE),
        VI_SUCCESS);
    // Opens the dialog from the main panel button rather than the menu entry. The expectations
    // below show that this path dims the main panel but leaves the configuration menu group alone.
    OperateCommit(mainPanel(), "TriggerButton");
    const int panel = triggerDialogPanel();
    ASSERT_GT(panel, 0);
    // The test expects TTLTRG3 to appear as ring index 5 and the negative slope as slope index 0.
    EXPECT_EQ(intValue(panel, tp::kTriggerSource), 5);
    EXPECT_EQ(intValue(panel, tp::kTriggerSlope), 0);
    // With a non-timer source, only the timer period is dimmed and the slope stays operable.
    EXPECT_THAT(dimmedControls(panel, {tp::kTriggerSlope, tp::kTimerPeriod}), ElementsAre(tp::kTimerPeriod));
    EXPECT_EQ(panelDimmed(mainPanel()), 1);
    EXPECT_THAT(dimmedConfigurationEntries(), IsEmpty()) << "the main panel command leaves the group alone";

    // Empties the command trace, so commandsSent() afterwards holds only what the selection and
    // Cancel wrote.
    kqvisa::clearTrace();
    // Choosing ring entry 0 dims both the slope and the period at once. The dimming follows the
    // selection live and writes nothing to the module.
    OperateSelect(panel, tp::kTriggerSource, 0);
    EXPECT_THAT(dimmedControls(panel, {tp::kTriggerSlope, tp::kTimerPeriod}),
                ElementsAre(tp::kTriggerSlope, tp::kTimerPeriod));
    // Cancel closes the dialog and undims the main panel without sending the changed selection.
    OperateCommit(panel, tp::kCancelButton);
    EXPECT_THAT(commandsSent(), IsEmpty());
    EXPECT_EQ(triggerDialogPanel(), 0);
    EXPECT_EQ(panelDimmed(mainPanel()), 0);
}

TEST_F(ConfigurationDialogTest, TheTimerSourceShowsItsPeriodAndApplySendsThePeriodFirst) {
    ASSERT_EQ(start(), VI_SUCCESS);
    // The return code is not asserted here. The ring value checked below shows whether the timer
    // source took effect.
    kq7120_configTriggerParams(frontPanel().instrHandle, kq7120_TRIG_SRC_TIMER, kq7120_SLOPE_POSITIVE);
    // Unlike the button path, the menu entry dims every entry of the configuration group while the
    // dialog is open.
    ASSERT_EQ(menu("TriggerMenuEntry"), UI_SUCCESS);
    const int panel = triggerDialogPanel();
    ASSERT_GT(panel, 0);
    EXPECT_EQ(intValue(panel, tp::kTriggerSource), tp::kTimer);
    EXPECT_EQ(attribute(panel, tp::kTimerPeriod, UI_ATTR_DIMMED), 0);
    EXPECT_EQ(dimmedConfigurationEntries(), kWholeGroup);

    kqvisa::clearTrace();
    // 0.000025 s lies inside the 10 us to 429.49 s range the timer field accepts.
    ASSERT_EQ(OperateEnterValue(panel, tp::kTimerPeriod, "0.000025"), UI_SUCCESS);
    OperateCommit(panel, tp::kApplyButton);
    const auto commands = commandsSent();
    const int timer = positionOf(commands, "tim ");
    const int source = positionOf(commands, "TRIG:SOUR TIM");
    ASSERT_GE(timer, 0) << testing::PrintToString(commands);
    // The period must be written before the source command. If the source command is missing,
    // source is -1 and this check fails too.
    EXPECT_LT(timer, source);
    ViReal64 period = 0.0;
    // Reads the period back from the simulated module, with a 1e-9 tolerance, to confirm that
    // Apply really set it.
    kq7120_queryTimer(frontPanel().instrHandle, &period);
    EXPECT_NEAR(period, 0.000025, 1e-9);
    // A successful Apply closes the dialog and restores both the menu group and the main panel.
    EXPECT_EQ(triggerDialogPanel(), 0);
    EXPECT_THAT(dimmedConfigurationEntries(), IsEmpty());
    EXPECT_EQ(panelDimmed(mainPanel()), 0);
}

TEST_F(ConfigurationDialogTest, AKq7110RefusesTheUpperChannelsAsTriggerSources) {
    struct Case {
        const char* what;
        kqsim::ModuleKind first;
        // Runs between start() and opening the dialog, so a case can change the front-panel record
        // the dialog consults.
        std::function<void()> afterStart;
        bool refused;
    };
    const Case cases[] = {
        {"first module a KQ7110", kqsim::ModuleKind::KQ7110, [] {}, true},
        {"first module a KQ7120", kqsim::ModuleKind::KQ7120, [] {}, false},
        {"no module chosen, 8 channels connected", kqsim::ModuleKind::KQ7120,
         [] {
             // A KQ7120 is installed here, yet the case expects a refusal. With no module selected
             // and 8 channels connected, this front-panel state alone decides the refusal.
             frontPanel().selectedModule = -1;
             frontPanel().channelCount = 8;
         },
         true},
    };
    for (const Case& c : cases) {
        // Each case installs its own single-module chassis before start(), so the kind of the
        // first module differs per case.
        kqsim::installChassis(chassis({module(c.first, 24, 2)}));
        ASSERT_EQ(start(), VI_SUCCESS) << c.what;
        c.afterStart();
        OperateCommit(mainPanel(), "TriggerButton");
        const int panel = triggerDialogPanel();
        kqvisa::clearTrace();
        // Index 21 is a channel in the 9-16 band named by the refusal message.
        OperateSelect(panel, tp::kTriggerSource, 21);  // internal channel 12
        if (c.refused) {
            EXPECT_THAT(popups(),
                        ElementsAre("Message: Channels 9-16 are invalid trigger sources for a KQ7110 Model"))
                << c.what;
            // A refused choice puts the ring back to entry 0.
            EXPECT_EQ(intValue(panel, tp::kTriggerSource), 0) << c.what;
        } else {
            EXPECT_THAT(popups(), IsEmpty()) << c.what;
            EXPECT_EQ(intValue(panel, tp::kTriggerSource), 21) << c.what;
        }
        // Whether refused or accepted, changing the source ring never writes to the module by
        // itself.
        EXPECT_THAT(commandsSent(), IsEmpty()) << c.what;
        // Runs between cases, so each case starts on its own chassis and session.
        startOver();
    }
}

TEST_F(ConfigurationDialogTest, TriggerFailuresAreReportedAndThePanelStays) {
    ASSERT_EQ(start(), VI_SUCCESS);
    OperateCommit(mainPanel(), "TriggerButton");
    const int panel = triggerDialogPanel();
    kqvisa::clearTrace();
    // Trigger Now writes exactly one command.
    OperateCommit(panel, tp::kTriggerNowButton);
    EXPECT_THAT(commandsSent(), ElementsAre("*TRG"));

    // A failure is armed right before each of the two operations, and each one produces one of the
    // two popups checked below.
    kqvisa::failCall(kqvisa::Op::Write, VI_ERROR_IO);
    OperateCommit(panel, tp::kTriggerNowButton);
    kqvisa::failCall(kqvisa::Op::Write, VI_ERROR_IO);
    OperateCommit(panel, tp::kApplyButton);
    EXPECT_THAT(popups(), ElementsAre("ERROR: Error Configuring the Trigger Parameters",
                                      "ERROR: Error Configuring the Trigger Parameters"));
    // After a failed Apply the dialog stays open and the main panel's error indicator reads 1.
    EXPECT_EQ(triggerDialogPanel(), panel);
    EXPECT_EQ(intValue(mainPanel(), layout::kErrorIndicator), 1);
    // The dialog is closed so that the menu entry below opens it afresh.
    OperateCommit(panel, tp::kCancelButton);

    // A failed query at opening shows no panel and dims nothing.
    ClearCapturedPopups();
    // Here the armed write failure hits the query the dialog makes while opening. That is why the
    // message says querying, and why no panel or dimming is left behind.
    kqvisa::failCall(kqvisa::Op::Write, VI_ERROR_IO);
    menu("TriggerMenuEntry");
    EXPECT_THAT(popups(), ElementsAre("ERROR: Error querying the Trigger Parameters"));
    EXPECT_EQ(triggerDialogPanel(), 0);
    EXPECT_EQ(panelDimmed(mainPanel()), 0);
    EXPECT_THAT(dimmedConfigurationEntries(), IsEmpty());
}

// ----- Output range -----

TEST_F(ConfigurationDialogTest, ARangeChangeIsSentAndSetsTheMainPanelLimits) {
    ASSERT_EQ(start(), VI_SUCCESS);
    // Record index 5 is channel 6. The dialog shows this record, not the module's range, as
    // selector value 1.
    frontPanel().channelRange[5] = kq7120_10VOLT_RANGE;
    ASSERT_EQ(menu("OutputRangeMenuEntry"), UI_SUCCESS);
    const int panel = outputRangeDialogPanel();
    ASSERT_GT(panel, 0);
    EXPECT_EQ(intValue(panel, "ChannelRangeSelector6"), 1) << "shows the panel's own record";
    EXPECT_EQ(dimmedConfigurationEntries(), kWholeGroup);
    // With the default module, none of the range selectors is dimmed.
    EXPECT_THAT(dimmedControls(panel, {output_range::kChannelRangeSelector.begin(),
                                       output_range::kChannelRangeSelector.end()}),
                IsEmpty());

    struct Case {
        int index;
        const char* command;
        double minimum;
        double maximum;
    };
    // Selector 3 maps to channelRange[2] and to "(@3)" in the command. Index 1 gives the 10 V
    // command with limits -10 to 9.99984, and index 0 gives the 20 V command with limits -20 to
    // 19.99969. The exact double comparisons need precisely these computed limits.
    for (const Case& c :
         {Case{1, "VOLT:RANG 10V,(@3)", -10.0, 9.99984}, Case{0, "VOLT:RANG 20V,(@3)", -20.0, 19.99969}}) {
        kqvisa::clearTrace();
        OperateSelect(panel, "ChannelRangeSelector3", c.index);
        EXPECT_THAT(commandsSent(), ElementsAre(c.command));
        EXPECT_EQ(frontPanel().channelRange[2], c.index);
        double minimum = 0.0;
        double maximum = 0.0;
        GetCtrlAttribute(mainPanel(), "ChannelVoltage3", UI_ATTR_MIN_VALUE, &minimum);
        GetCtrlAttribute(mainPanel(), "ChannelVoltage3", UI_ATTR_MAX_VALUE, &maximum);
        EXPECT_EQ(minimum, c.minimum);
        EXPECT_EQ(maximum, c.maximum);
    }
    // Done closes the range dialog and undims the menu group and the main panel.
    OperateCommit(panel, output_range::kDoneButton);
    EXPECT_EQ(outputRangeDialogPanel(), 0);
    EXPECT_THAT(dimmedConfigurationEntries(), IsEmpty());
    EXPECT_EQ(panelDimmed(mainPanel()), 0);
}

TEST_F(ConfigurationDialogTest, RangeFailuresAreSilentAndTheLimitsStillFollow) {
    ASSERT_EQ(start(), VI_SUCCESS);
    OperateCommit(mainPanel(), "OutputRangeButton");
    const int panel = outputRangeDialogPanel();
    // The write failure is armed before the selection, so the range command fails.
    kqvisa::failCall(kqvisa::Op::Write, VI_ERROR_IO);
    OperateSelect(panel, "ChannelRangeSelector16", 1);
    // Range write failures raise no popup, but the main panel limit still switches to the 10 V
    // maximum.
    EXPECT_THAT(popups(), IsEmpty());
    double maximum = 0.0;
    GetCtrlAttribute(mainPanel(), "ChannelVoltage16", UI_ATTR_MAX_VALUE, &maximum);
    EXPECT_EQ(maximum, 9.99984);
    // The direct driver call succeeds, so the single armed failure did not last beyond the
    // selector's write.
    EXPECT_EQ(setChannelRange(15, kq7120_10VOLT_RANGE), VI_SUCCESS);
    // Also with no session at all.
    kq7120_close(frontPanel().instrHandle);
    // A zero handle means no session exists. The selection must still update the record and the
    // limits, and show no popup.
    frontPanel().instrHandle = 0;
    OperateSelect(panel, "ChannelRangeSelector1", 1);
    GetCtrlAttribute(mainPanel(), "ChannelVoltage1", UI_ATTR_MAX_VALUE, &maximum);
    EXPECT_EQ(maximum, 9.99984);
    EXPECT_EQ(frontPanel().channelRange[0], 1);
    EXPECT_THAT(popups(), IsEmpty());
}

TEST_F(ConfigurationDialogTest, AFirstFoundKq7110DimsTheUpperRangeSelectors) {
    kqsim::installChassis(chassis({module(kqsim::ModuleKind::KQ7110, 24, 2)}));
    ASSERT_EQ(start(), VI_SUCCESS);
    menu("OutputRangeMenuEntry");
    const auto& selectors = output_range::kChannelRangeSelector;
    // When the first module found is a KQ7110, exactly selectors 9 to 16 are dimmed.
    EXPECT_THAT(dimmedControls(outputRangeDialogPanel(), {selectors.begin(), selectors.end()}),
                ElementsAre("ChannelRangeSelector9", "ChannelRangeSelector10", "ChannelRangeSelector11",
                            "ChannelRangeSelector12", "ChannelRangeSelector13", "ChannelRangeSelector14",
                            "ChannelRangeSelector15", "ChannelRangeSelector16"));
}

// ----- Advanced clock -----

TEST_F(ConfigurationDialogTest, TheClockDialogShowsTheModulesSource) {
    ASSERT_EQ(start(), VI_SUCCESS);
    struct Case {
        ViInt16 source;
        const char* button;
        // Lists which of the line selector and the timer period field are left undimmed for that
        // source.
        std::vector<std::string> operable;  // of the line selector and the timer field
    };
    const Case cases[] = {
        {3, ac::kTtlButton, {ac::kTtlLineSelector}},
        {kq7120_ROSC_TIMER, ac::kTimerButton, {ac::kTimerPeriodField}},
        {kq7120_ROSC_INTERNAL, ac::kInternalButton, {}},
        {kq7120_ROSC_EXTCLK, ac::kExtClkButton, {}},
    };
    for (const Case& c : cases) {
        // The module is reconfigured before every opening, so the dialog has to read the source
        // again each time.
        ASSERT_EQ(kq7120_setupClock(frontPanel().instrHandle, c.source, kq7120_SLOPE_NEGATIVE), VI_SUCCESS);
        ASSERT_EQ(menu("AdvancedClockMenuEntry"), UI_SUCCESS);
        const int panel = advancedClockDialogPanel();
        ASSERT_GT(panel, 0);
        EXPECT_EQ(dimmedConfigurationEntries(), kWholeGroup);
        std::vector<std::string> on;
        // Exactly one of the source buttons should read 1, namely the one matching the module's
        // source.
        for (const char* button : ac::kSourceButtons)
            if (intValue(panel, button) == 1) on.emplace_back(button);
        EXPECT_THAT(on, ElementsAre(c.button)) << c.source;
        std::vector<std::string> operable;
        for (const char* control : {ac::kTtlLineSelector, ac::kTimerPeriodField})
            if (attribute(panel, control, UI_ATTR_DIMMED) == 0) operable.emplace_back(control);
        EXPECT_EQ(operable, c.operable) << c.source;
        if (c.source == 3) {
            EXPECT_EQ(intValue(panel, ac::kTtlLineSelector), 3);
        }
        // The negative slope set above shows as selector index 0.
        EXPECT_EQ(intValue(panel, ac::kSlopeSelector), 0);

        // A period nobody changed is not sent back.
        kqvisa::clearTrace();
        OperateCommit(panel, ac::kDoneButton);
        // Closing with a period nobody edited writes no "tim " command.
        EXPECT_EQ(positionOf(commandsSent(), "tim "), -1) << c.source;
        EXPECT_THAT(dimmedConfigurationEntries(), IsEmpty());
        EXPECT_EQ(panelDimmed(mainPanel()), 0);
    }
}

TEST_F(ConfigurationDialogTest, ClockChangesAreSentAtOnceWithTheRecordedSource) {
    ASSERT_EQ(start(), VI_SUCCESS);
    const ViSession handle = frontPanel().instrHandle;
    // Source 6 with positive slope becomes the recorded clock, so the TTL line selector starts at
    // 6.
    ASSERT_EQ(kq7120_setupClock(handle, 6, kq7120_SLOPE_POSITIVE), VI_SUCCESS);
    menu("AdvancedClockMenuEntry");
    const int panel = advancedClockDialogPanel();
    // Queries the module's clock. The sentinels -1 and 9 make an unwritten output visible.
    const auto clock = [handle] {
        ViInt16 source = -1;
        ViUInt16 slope = 9;
        kq7120_queryClockParms(handle, &source, &slope);
        return std::pair<int, int>(source, slope);
    };

    OperateCommit(panel, ac::kInternalButton);
    // The internal source reads back as 8, and the slope stays positive (1) from the setup call.
    EXPECT_EQ(clock(), std::make_pair(8, 1));
    EXPECT_EQ(advancedClockState().clockSource, kq7120_ROSC_INTERNAL);
    // Changing only the slope sends the recorded source again, together with slope 0.
    OperateSelect(panel, ac::kSlopeSelector, 0);
    EXPECT_EQ(clock(), std::make_pair(8, 0)) << "the slope re-sends the source the button chose";

    OperateCommit(panel, ac::kTtlButton);
    EXPECT_EQ(clock(), std::make_pair(6, 0)) << "the TTL button sends the line its selector shows";
    // A line change is sent at once with the current slope.
    OperateSelect(panel, ac::kTtlLineSelector, 2);
    EXPECT_EQ(clock(), std::make_pair(2, 0));

    OperateCommit(panel, ac::kTimerButton);
    // Choosing the timer source is sent immediately, unlike the period.
    EXPECT_EQ(clock(), std::make_pair(11, 0));
    kqvisa::clearTrace();
    OperateEnterValue(panel, ac::kTimerPeriodField, "0.000015");
    EXPECT_THAT(commandsSent(), IsEmpty()) << "the period waits for Done";
    OperateCommit(panel, ac::kDoneButton);
    // The period goes out only on Done, formatted with seven decimals.
    EXPECT_THAT(commandsSent(), ElementsAre("tim 0.0000150"));
    EXPECT_EQ(advancedClockState().timerPeriod, 0.000015);
}

// Both timer fields take the driver's periods, 10 us to 429.49 s, show the seven decimals it sends,
// and send nothing for a period the operator left alone.
struct TimerDialog {
    const char* name;
    const char* menuEntry;
    // Returns the dialog's open panel handle. Earlier tests show it returns 0 once the dialog has
    // closed.
    int (*panel)();
    const char* field;
    // The button that closes the dialog and sends a changed period.
    const char* closeButton;
};

class TimerFieldTest : public ConfigurationDialogTest, public ::testing::WithParamInterface<TimerDialog> {};

TEST_P(TimerFieldTest, ThePeriodIsShownAsSentAndOnlyAChangedOneGoesOut) {
    const TimerDialog& d = GetParam();
    ASSERT_EQ(start(), VI_SUCCESS);
    const ViSession handle = frontPanel().instrHandle;
    // Both trigger and clock use the timer source, so each dialog's timer field is operable
    // whichever one is under test.
    ASSERT_EQ(kq7120_configTriggerParams(handle, kq7120_TRIG_SRC_TIMER, kq7120_SLOPE_POSITIVE), VI_SUCCESS);
    ASSERT_EQ(kq7120_setupClock(handle, kq7120_ROSC_TIMER, kq7120_SLOPE_POSITIVE), VI_SUCCESS);
    ASSERT_EQ(kq7120_setupTimer(handle, 0.0000125), VI_SUCCESS);
    const auto modulePeriod = [handle] {
        ViReal64 period = 0.0;
        kq7120_queryTimer(handle, &period);
        return period;
    };

    ASSERT_EQ(menu(d.menuEntry), UI_SUCCESS);
    int panel = d.panel();
    // On opening, the field shows the period read from the module.
    EXPECT_DOUBLE_EQ(doubleValue(panel, d.field), 0.0000125);
    kqvisa::clearTrace();
    ASSERT_EQ(OperateCommit(panel, d.closeButton), UI_SUCCESS);
    // Closing with the period untouched writes no "tim " command and leaves the module's period as
    // it was.
    EXPECT_EQ(positionOf(commandsSent(), "tim "), -1);
    EXPECT_DOUBLE_EQ(modulePeriod(), 0.0000125);

    ASSERT_EQ(menu(d.menuEntry), UI_SUCCESS);
    panel = d.panel();
    // 0.000009 and 0.00000125 are below 10 us and 430 is above 429.49 s. Each is refused and the
    // field keeps 0.0000125, although OperateEnterValue still returns UI_SUCCESS.
    for (const char* refused : {"0.000009", "430", "0.00000125"}) {
        ASSERT_EQ(OperateEnterValue(panel, d.field, refused), UI_SUCCESS);
        EXPECT_DOUBLE_EQ(doubleValue(panel, d.field), 0.0000125) << refused;
    }
    // Exactly the 10 us minimum is accepted. It is sent first, as "tim 0.0000100".
    ASSERT_EQ(OperateEnterValue(panel, d.field, "0.00001"), UI_SUCCESS);
    kqvisa::clearTrace();
    ASSERT_EQ(OperateCommit(panel, d.closeButton), UI_SUCCESS);
    EXPECT_EQ(positionOf(commandsSent(), "tim 0.0000100"), 0);
    EXPECT_DOUBLE_EQ(modulePeriod(), 0.00001);
    EXPECT_THAT(popups(), IsEmpty());
}

// Each instance is named after its dialog's name field.
INSTANTIATE_TEST_SUITE_P(Dialogs, TimerFieldTest,
                         ::testing::Values(TimerDialog{"Trigger", "TriggerMenuEntry", triggerDialogPanel,
                                                       tp::kTimerPeriod, tp::kApplyButton},
                                           TimerDialog{"AdvancedClock", "AdvancedClockMenuEntry",
                                                       advancedClockDialogPanel, ac::kTimerPeriodField,
                                                       ac::kDoneButton}),
                         [](const auto& info) { return std::string(info.param.name); });

// ----- Output trigger -----

TEST_F(ConfigurationDialogTest, TheOutputTriggerDialogSendsAllThreeSettingsOnEachChange) {
    ASSERT_EQ(start(), VI_SUCCESS);
    ASSERT_EQ(kq7120_setupOutput(frontPanel().instrHandle, kq7120_OUT_TRIG_MARKER, 5, kq7120_SLOPE_NEGATIVE),
              VI_SUCCESS);
    ASSERT_EQ(menu("OutputTriggerMenuEntry"), UI_SUCCESS);
    const int panel = outputTriggerDialogPanel();
    ASSERT_GT(panel, 0);
    EXPECT_EQ(intValue(panel, ot::kSourceSelector), 2);
    EXPECT_EQ(intValue(panel, ot::kLineSelector), 5);
    EXPECT_EQ(intValue(panel, ot::kMarkerSlopeSelector), 0);
    EXPECT_EQ(dimmedConfigurationEntries(), kWholeGroup);

    kqvisa::clearTrace();
    OperateSelect(panel, ot::kLineSelector, 7);
    const auto first = commandsSent();
    ViInt16 source = 0;
    ViInt16 line = 0;
    ViUInt16 slope = 1;
    kq7120_queryOutput(frontPanel().instrHandle, &source, &line, &slope);
    EXPECT_EQ(source, kq7120_OUT_TRIG_MARKER);
    EXPECT_EQ(line, 7);
    EXPECT_EQ(slope, 0);
    EXPECT_FALSE(first.empty());
    OperateCommit(panel, ot::kExitButton);
    EXPECT_THAT(dimmedConfigurationEntries(), IsEmpty());

    // A failed query at opening shows the first entries.
    kqvisa::failCall(kqvisa::Op::Write, VI_ERROR_IO);
    menu("OutputTriggerMenuEntry");
    const int again = outputTriggerDialogPanel();
    EXPECT_EQ(intValue(again, ot::kSourceSelector), 0);
    EXPECT_EQ(intValue(again, ot::kLineSelector), 0);
    EXPECT_EQ(intValue(again, ot::kMarkerSlopeSelector), 0);
    EXPECT_THAT(popups(), IsEmpty());
}

// ----- The forms -----

TEST_F(ConfigurationDialogTest, EveryDialogFormHasTheControlsItsCodeAddresses) {
    ASSERT_EQ(start(), VI_SUCCESS);
    namespace sp = status_panel;
    namespace ax = example_panel;
    namespace orp = output_range;
    // The status form's controls, including its per-bit arrays, are gathered into one list.
    std::vector<const char*> status = {
        sp::kStatusByteValue,   sp::kEventRegisterValue, sp::kContinuousPoll, sp::kServiceRequestEnable,
        sp::kEventStatusEnable, sp::kOperationEnable,    sp::kErrorText,      sp::kDoneButton};
    status.insert(status.end(), sp::kStatusBit.begin(), sp::kStatusBit.end());
    status.insert(status.end(), sp::kEventBit.begin(), sp::kEventBit.end());
    status.insert(status.end(), sp::kPollDimmed.begin(), sp::kPollDimmed.end());
    std::vector<const char*> example = {ax::kArbChannel,    ax::kSampleCount,  ax::kSamplePeriod,
                                        ax::kWaveShape,     ax::kDcChannel,    ax::kLoopCount,
                                        ax::kLoopPeriod,    ax::kMarkerEnable, ax::kSegmentDwell,
                                        ax::kOutputVoltage, ax::kStopLoop,     ax::kExitButton};
    example.insert(example.end(), ax::kRunCommands.begin(), ax::kRunCommands.end());
    std::vector<const char*> range(orp::kChannelRangeSelector.begin(), orp::kChannelRangeSelector.end());
    range.push_back(orp::kDoneButton);
    std::vector<const char*> clock(ac::kSourceButtons.begin(), ac::kSourceButtons.end());
    clock.insert(clock.end(),
                 {ac::kTtlLineSelector, ac::kTimerPeriodField, ac::kSlopeSelector, ac::kDoneButton});
    // Each form is paired with the controls its dialog code addresses.
    const std::pair<const char*, std::vector<const char*>> forms[] = {
        {console::kForm,
         {console::kCommandText, console::kResponseBox, console::kErrorHistory, console::kSendButton,
          console::kCloseButton}},
        {sp::kForm, status},
        {ax::kForm, example},
        {tp::kForm,
         {tp::kTriggerSource, tp::kTriggerSlope, tp::kTimerPeriod, tp::kApplyButton, tp::kTriggerNowButton,
          tp::kCancelButton}},
        {orp::kForm, range},
        {ac::kForm, clock},
        {ot::kForm, {ot::kSourceSelector, ot::kLineSelector, ot::kMarkerSlopeSelector, ot::kExitButton}},
    };
    for (const auto& [form, controls] : forms) {
        // Each form is loaded under the main panel. A positive handle means the form was found.
        const int panel = LoadPanel(mainPanel(), form);
        ASSERT_GT(panel, 0) << form;
        for (const char* control : controls) {
            int dimmed = 0;
            // Reading the dimmed attribute serves as a probe: the test requires UI_SUCCESS for
            // every listed control, and the value read is not used.
            EXPECT_EQ(GetCtrlAttribute(panel, control, UI_ATTR_DIMMED, &dimmed), UI_SUCCESS)
                << form << " " << control;
        }
        // Each loaded panel is discarded before the next form is loaded.
        DiscardPanel(panel);
    }
    // The trigger source ring lists the 29 sources in the driver's order.
    const int trigger = LoadPanel(mainPanel(), tp::kForm);
    int sources = 0;
    GetNumListItems(trigger, tp::kTriggerSource, &sources);
    // The ring must hold every source from AUTO to NONE inclusive.
    EXPECT_EQ(sources, kq7120_TRIG_SRC_NONE - kq7120_TRIG_SRC_AUTO + 1);
    DiscardPanel(trigger);
}

// ----- Every dialog of this group whose form cannot be read -----

TEST_F(ConfigurationDialogTest, ADialogWhoseFormCannotBeLoadedSaysSoAndDimsNothing) {
    ASSERT_EQ(start(), VI_SUCCESS);
    struct Case {
        // One way to open the dialog, either through a menu entry or through a main panel button.
        std::function<void()> open;
        const char* message;
    };
    const Case cases[] = {
        {[] { menu("TriggerMenuEntry"); }, "ERROR: Error loading the Trigger Panel"},
        {[] { menu("OutputRangeMenuEntry"); }, "ERROR: Error loading the Voltage Range Panel"},
        {[] { menu("AdvancedClockMenuEntry"); }, "ERROR: Error loading the Voltage Advance Clock Panel"},
        {[] { menu("OutputTriggerMenuEntry"); }, "ERROR: Error loading the Output Trigger Panel"},
        {[] { OperateCommit(mainPanel(), "ConsoleButton"); }, "ERROR: Error loading the Command Console"},
        {[] { OperateCommit(mainPanel(), "StatusButton"); }, "ERROR: Error loading the Status Panel"},
        {[] { OperateCommit(mainPanel(), "ArbExampleButton"); },
         "ERROR: Error loading the Programming Example Panel"},
    };
    // Points the form lookup at a directory with no forms. The loop uses only EXPECT checks, so
    // the directory is always restored at the end.
    SetFormDirectory("/nonexistent");
    for (const Case& c : cases) {
        // Clearing the popups for each case means each case sees only its own message.
        ClearCapturedPopups();
        c.open();
        EXPECT_THAT(popups(), ElementsAre(c.message));
        EXPECT_EQ(panelDimmed(mainPanel()), 0) << c.message;
        EXPECT_EQ(menuBarDimmed(), 0) << c.message;
        // A failed load must leave the main panel, the menu bar and the configuration group all
        // undimmed.
        EXPECT_THAT(dimmedConfigurationEntries(), IsEmpty()) << c.message;
    }
    SetFormDirectory(frontPanelFormDirectory().c_str());
}

}  // namespace
}  // namespace sfptest
