/*
 * Carries out the shared fixture. SetUp returns the program state, the arb definition, pop-up
 * capture, injected faults, the simulated chassis and the bus trace to their starting point.
 * TearDown closes any session and main panel a test left, drains a pending quit and clears faults.
 * The read helpers wrap the user-interface getters and seed each output with -12345, so a failed
 * read shows as that value beside the failed expectation. The trace helpers filter the kqvisa
 * trace recorded since the last clear.
 */
#include "front_panel_fixture.h"

#include "arb_definition.h"
#include "front_panel_state.h"
#include "kqsim/mainframe_in_use.h"
#include "kqvisa/fault_injection.h"
#include "qt_application.h"
#include "startup.h"
#include "ui_popup_capture.h"

namespace sfptest {

// Designated initialisers leave every other ModuleConfig field at its default.
kqsim::ModuleConfig module(kqsim::ModuleKind kind, std::uint16_t logicalAddress, std::uint16_t slot) {
    return {.kind = kind, .logicalAddress = logicalAddress, .slot = slot};
}

kqsim::ChassisConfig chassis(std::vector<kqsim::ModuleConfig> modules, kqsim::Interface interface) {
    return {.interface = interface, .modules = std::move(modules)};
}

void FrontPanelTest::SetUp() {
    frontPanel() = FrontPanelState{};
    arbDefinition() = ArbDefinition{};
    SetPopupCapture(true);
    ClearCapturedPopups();
    kqvisa::resetFaults();
    // Every test starts on the default chassis; a test that wants another one installs it before
    // calling start.
    kqsim::installChassis(kqsim::defaultChassis());
    kqvisa::clearTrace();
}

void FrontPanelTest::TearDown() {
    FrontPanelState& state = frontPanel();
    // A zero handle means no session is open, so close is only called for an open one.
    if (state.instrHandle != 0) kq7120_close(state.instrHandle);
    if (IsPanelLoaded(state.mainPanel) == 1) DiscardPanel(state.mainPanel);
    // A quit that a test's Exit asked for must not end a later test's event loop.
    QuitUserInterface(0);
    RunUserInterface();
    kqvisa::resetFaults();
    finishDiscards();
}

ViStatus FrontPanelTest::start() {
    const ViStatus status = StartFrontPanel();
    kqvisa::clearTrace();
    return status;
}

// TearDown runs here without SetUp after it, so a chassis the test installed stays in place while
// the state and pop-ups start fresh.
void FrontPanelTest::startOver() {
    TearDown();
    frontPanel() = FrontPanelState{};
    ClearCapturedPopups();
}

int FrontPanelTest::mainPanel() { return frontPanel().mainPanel; }

int FrontPanelTest::intValue(int panel, const char* control) {
    int value = -12345;
    EXPECT_EQ(GetCtrlVal(panel, control, &value), UI_SUCCESS) << control;
    return value;
}

double FrontPanelTest::doubleValue(int panel, const char* control) {
    double value = -12345.0;
    EXPECT_EQ(GetCtrlVal(panel, control, &value), UI_SUCCESS) << control;
    return value;
}

int FrontPanelTest::attribute(int panel, const char* control, int attribute) {
    int value = -12345;
    EXPECT_EQ(GetCtrlAttribute(panel, control, attribute, &value), UI_SUCCESS) << control;
    return value;
}

int FrontPanelTest::panelDimmed(int panel) {
    int value = -12345;
    EXPECT_EQ(GetPanelAttribute(panel, UI_ATTR_DIMMED, &value), UI_SUCCESS);
    return value;
}

std::vector<std::string> FrontPanelTest::dimmedControls(int panel, const std::vector<const char*>& controls) {
    std::vector<std::string> dimmed;
    for (const char* control : controls)
        if (attribute(panel, control, UI_ATTR_DIMMED) == 1) dimmed.emplace_back(control);
    return dimmed;
}

std::vector<std::string> FrontPanelTest::popups() {
    std::vector<std::string> shown;
    for (const CapturedPopup& popup : CapturedPopups()) shown.push_back(popup.title + ": " + popup.text);
    return shown;
}

// Walks the written messages once. A level or range query is dropped, and if the next message is
// *ESR? it is dropped too. For {"*RST", "*ESR?", "SOUR:VOLT:LEV? 1", "*ESR?"} it returns {"*RST",
// "*ESR?"} and counts 1 level.
std::vector<std::string> FrontPanelTest::writtenBesideReadBacks(int* readBacks) {
    std::vector<std::string> messages;
    int levels = 0;
    bool checkFollows = false;
    for (const std::string& message : kqvisa::writtenMessages()) {
        const bool level = message.starts_with("SOUR:VOLT:LEV? ");
        if (level || message.starts_with("volt:rang?")) {
            levels += level ? 1 : 0;
            checkFollows = true;
            continue;
        }
        if (checkFollows && message == "*ESR?") {
            checkFollows = false;
            continue;
        }
        // Any other message ends the pairing, so an *ESR? that does not follow a read-back is
        // kept.
        checkFollows = false;
        messages.push_back(message);
    }
    // Range read-backs are dropped but not counted.
    if (readBacks != nullptr) *readBacks = levels;
    return messages;
}

std::vector<std::string> FrontPanelTest::opened() {
    std::vector<std::string> descriptors;
    for (const kqvisa::TraceRecord& record : kqvisa::trace())
        if (record.op == kqvisa::Op::Open) descriptors.push_back(record.data);
    return descriptors;
}

// Close records that carry no resource name are skipped.
std::vector<std::string> FrontPanelTest::closed() {
    std::vector<std::string> resources;
    for (const kqvisa::TraceRecord& record : kqvisa::trace())
        if (record.op == kqvisa::Op::Close && !record.resource.empty()) resources.push_back(record.resource);
    return resources;
}

}  // namespace sfptest
