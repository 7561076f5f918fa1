/*
 * Adds helpers for the waveform panel tests on top of the front panel fixture. SetUp fails the
 * test unless start succeeds. The helpers pick main menu entries, read list controls and captured
 * pop-ups, queue a file choice before committing a button, and read the simulated module's output.
 * module looks the module up in the current mainframe, at interface 0 and logical address 24, on
 * every call.
 */
#include "waveform_panel_fixture.h"

#include "front_panel_state.h"
#include "kqsim/mainframe_in_use.h"
#include "ui_operator.h"
#include "ui_popup_capture.h"

namespace sfptest {

void WaveformPanelTest::SetUp() {
    FrontPanelTest::SetUp();
    ASSERT_EQ(start(), VI_SUCCESS);
}

kqsim::KqModule& WaveformPanelTest::module() {
    // The reference dynamic_cast throws std::bad_cast if that instrument is not a KqModule.
    return dynamic_cast<kqsim::KqModule&>(*kqsim::currentMainframe()->find(0, 24)->instrument);
}

void WaveformPanelTest::pickMenu(const char* entry) {
    ASSERT_EQ(OperateMenuItem(frontPanel().mainMenuBar, entry), UI_SUCCESS) << entry;
}

int WaveformPanelTest::menuDimmed(const char* entry) {
    int dimmed = -1;
    EXPECT_EQ(GetMenuBarAttribute(frontPanel().mainMenuBar, entry, UI_ATTR_DIMMED, &dimmed), UI_SUCCESS);
    return dimmed;
}

std::vector<std::string> WaveformPanelTest::items(int panel, const char* list) {
    int count = 0;
    GetNumListItems(panel, list, &count);
    std::vector<std::string> entries;
    for (int i = 0; i < count; ++i) {
        std::string label;
        int value = -1;
        GetLabelFromIndex(panel, list, i, &label);
        GetValueFromIndex(panel, list, i, &value);
        entries.push_back(label + " = " + std::to_string(value));
    }
    return entries;
}

std::vector<std::string> WaveformPanelTest::messages() {
    std::vector<std::string> shown;
    for (const CapturedPopup& popup : CapturedPopups())
        if (popup.text != "file selection") shown.push_back(popup.title + ": " + popup.text);
    return shown;
}

void WaveformPanelTest::chooseFile(int panel, const char* button, const std::string& path) {
    QueueFileSelection(path);
    ASSERT_EQ(OperateCommit(panel, button), UI_SUCCESS);
}

std::vector<double> WaveformPanelTest::outputSince(int channel, kqsim::SimClock::time_point since) {
    std::vector<double> volts;
    for (const kqsim::OutputSample& sample : module().recentOutput(channel))
        if (sample.time >= since) volts.push_back(sample.volts);
    return volts;
}

}  // namespace sfptest
