/*
 * Helpers that read text boxes, control values, menu dimming and the bus trace for the dialog and
 * console tests. DialogTest gives each test a temporary folder that the simulated modules use as
 * their non-volatile memory. It starts the program on a chassis pointed at that folder, and
 * restart ends and restarts the program on the same configuration. PaintedTexts records a named
 * label's text each time it is painted, through an event filter on the whole application.
 */
#include "dialog_test_support.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMenuBar>
#include <cstdlib>

#include "connection_dialog.h"
#include "front_panel_state.h"
#include "kqsim/mainframe_in_use.h"
#include "kqvisa/bus_trace.h"
#include "panel_layout.h"
#include "qt_application.h"
#include "ui_operator.h"
#include "ui_popup_capture.h"

namespace sfptest {

// The line count is read first and each line is then fetched by index; a count of 0 gives an empty
// vector.
std::vector<std::string> textBoxLines(int panel, const char* control) {
    int count = 0;
    GetNumTextBoxLines(panel, control, &count);
    std::vector<std::string> lines(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) GetTextBoxLine(panel, control, i, &lines[static_cast<std::size_t>(i)]);
    return lines;
}

std::string textValue(int panel, const char* control) {
    std::string text;
    GetCtrlVal(panel, control, &text);
    return text;
}

std::vector<std::string> commandsSent() {
    std::vector<std::string> commands;
    // Each message is taken by value so its trailing newlines can be stripped. For example,
    // "*IDN?\n" becomes "*IDN?", while "*ESR?" is dropped.
    for (std::string message : kqvisa::writtenMessages()) {
        while (!message.empty() && message.back() == '\n') message.pop_back();
        if (message != "*ESR?") commands.push_back(message);
    }
    return commands;
}

std::vector<std::string> dimmedConfigurationEntries() {
    std::vector<std::string> dimmed;
    const int menuBar = frontPanel().mainMenuBar;
    for (const char* entry : layout::kConfigurationMenuGroup) {
        int value = 0;
        // An entry counts only if it exists, its dimmed attribute was read without error and that
        // attribute is 1.
        if (HasMenuItem(menuBar, entry) == 1 &&
            GetMenuBarAttribute(menuBar, entry, UI_ATTR_DIMMED, &value) == 0 && value == 1)
            dimmed.emplace_back(entry);
    }
    return dimmed;
}

// Returns 1 when the menu bar named mainMenuBar is disabled, 0 when it is enabled, and -1 when no
// top-level window holds such a bar.
int menuBarDimmed() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (const auto* bar = window->findChild<QMenuBar*>(QStringLiteral("mainMenuBar")))
            return bar->isEnabled() ? 0 : 1;
    return -1;
}

void DialogTest::SetUp() {
    FrontPanelTest::SetUp();
    const char* base = std::getenv("KQ7120_SIM_STATE_DIR");
    // An unset or empty KQ7120_SIM_STATE_DIR falls back to /tmp.
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/sfp-dialog-XXXXXX";
    std::filesystem::create_directories(std::filesystem::path(pattern).parent_path());
    // mkdtemp replaces the trailing XXXXXX in place, so pattern then holds the folder actually
    // created.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << pattern;
    stateFolder_ = pattern;
}

void DialogTest::TearDown() {
    FrontPanelTest::TearDown();
    // The modules go before the folder holding their non-volatile memory.
    kqsim::installChassis(kqsim::ChassisConfig{});
    std::filesystem::remove_all(stateFolder_);
}

void DialogTest::startOn(kqsim::ChassisConfig config) {
    // Every module gets the test's folder, and the configuration is kept in config_ so restart can
    // install it again.
    config.stateDirectory = stateFolder_.string();
    config_ = config;
    kqsim::installChassis(config);
    ASSERT_EQ(start(), VI_SUCCESS);
}

void DialogTest::endProgram() {
    // Not startOver(): that runs this fixture's TearDown, which removes the state folder.
    FrontPanelTest::TearDown();
    // The shared front-panel state goes back to its defaults, so the next start() begins as a
    // fresh program.
    frontPanel() = FrontPanelState{};
    ClearCapturedPopups();
}

void DialogTest::restart() {
    endProgram();
    // The empty chassis removes the modules before the same configuration is installed again, with
    // the same state folder.
    kqsim::installChassis(kqsim::ChassisConfig{});
    kqsim::installChassis(config_);
    ASSERT_EQ(start(), VI_SUCCESS);
}

void DialogTest::connectTo(int entry) {
    ASSERT_EQ(OperateCommit(mainPanel(), "InitializeButton"), UI_SUCCESS);
    const int dialog = connectionDialogPanel();
    ASSERT_GT(dialog, 0);
    ASSERT_EQ(OperateSelect(dialog, layout::kModuleList, entry), UI_SUCCESS);
    ASSERT_EQ(OperateCommit(dialog, "ConnectButton"), UI_SUCCESS);
    finishDiscards();
    // Clearing here means later checks see only traffic after the connection.
    kqvisa::clearTrace();
}

kqsim::KqModule& DialogTest::kqModule(std::uint16_t logicalAddress) {
    // The module is looked up at that logical address under the first argument 0. A runtime_error
    // is thrown if nothing is mounted there or it is not a KqModule.
    const kqsim::MountedModule* mounted = kqsim::currentMainframe()->find(0, logicalAddress);
    auto* module = mounted != nullptr ? dynamic_cast<kqsim::KqModule*>(mounted->instrument.get()) : nullptr;
    if (module == nullptr) throw std::runtime_error("no KQ module at that logical address");
    return *module;
}

std::vector<std::string> DialogTest::writesStartingWith(const std::string& prefix) {
    std::vector<std::string> writes;
    for (const kqvisa::TraceRecord& record : kqvisa::trace())
        if (record.op == kqvisa::Op::Write && record.data.starts_with(prefix)) writes.push_back(record.data);
    return writes;
}

// The filter sits on the application object, so it sees paint events for every widget until the
// destructor removes it.
PaintedTexts::PaintedTexts(QString control) : control_(std::move(control)) { qApp->installEventFilter(this); }

PaintedTexts::~PaintedTexts() { qApp->removeEventFilter(this); }

bool PaintedTexts::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched->objectName() == control_)
        if (const auto* label = qobject_cast<const QLabel*>(watched))
            texts.push_back(label->text().toStdString());
    // Returning false lets every event, paints included, go on to its widget as usual.
    return false;
}

}  // namespace sfptest
