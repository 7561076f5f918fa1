// The command console: queries and commands, the error history, the command history.
#include <gmock/gmock.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QWidget>
#include <cmath>
#include <string>

#include "command_console.h"
#include "dialog_test_support.h"
#include "front_panel_fixture.h"
#include "front_panel_state.h"
#include "gcc_string_restrict.h"
#include "kqvisa/fault_injection.h"
#include "panel_layout.h"
#include "ui_operator.h"
#include "ui_popup_capture.h"

namespace sfptest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Fixture for the console. open starts the program, presses the Console button and returns the
// console panel; send enters a command into the command text control, which sends it.
class ConsoleTest : public FrontPanelTest {
protected:
    int open() {
        EXPECT_EQ(start(), VI_SUCCESS);
        EXPECT_EQ(OperateCommit(mainPanel(), "ConsoleButton"), UI_SUCCESS);
        return consolePanel();
    }
    static void send(int console, const char* command) {
        ASSERT_EQ(OperateEnterValue(console, console::kCommandText, command), UI_SUCCESS) << command;
    }
};

TEST_F(ConsoleTest, AQueryShowsItsReplyAndACommandDimsTheReplyBox) {
    const int console = open();
    ASSERT_GT(console, 0);
    // While the console is up, both the main panel and its menu bar are dimmed.
    EXPECT_EQ(panelDimmed(mainPanel()), 1);
    EXPECT_EQ(menuBarDimmed(), 1);

    send(console, "*IDN?");
    const auto reply = textBoxLines(console, console::kResponseBox);
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_THAT(reply[0], testing::MatchesRegex("[^,]+,KQ7120,[^\n]+"));
    EXPECT_EQ(attribute(console, console::kResponseBox, UI_ATTR_DIMMED), 0);
    // A query is followed by "SYST:ERR?" to read the module's error queue. commandsSent leaves out
    // each "*ESR?" and trailing newlines.
    EXPECT_THAT(commandsSent(), ElementsAre("*IDN?", "SYST:ERR?"));

    kqvisa::clearTrace();
    SetCtrlVal(console, console::kCommandText, "*RST");
    OperateCommit(console, console::kSendButton);
    EXPECT_THAT(textBoxLines(console, console::kResponseBox), IsEmpty());
    EXPECT_EQ(attribute(console, console::kResponseBox, UI_ATTR_DIMMED), 1);
    // A plain command is followed by "*ESR?", then "SYST:ERR?", then "*ESR?" again, in that order.
    EXPECT_THAT(writtenBesideReadBacks(), ElementsAre("*RST", "*ESR?", "SYST:ERR?", "*ESR?"));
    EXPECT_THAT(textBoxLines(console, console::kErrorHistory), IsEmpty()) << "no error, nothing logged";
    std::string focus;
    GetActiveCtrl(console, &focus);
    EXPECT_EQ(focus, console::kCommandText);
    EXPECT_EQ(textValue(console, console::kCommandText), "") << "ready for the next command";
    EXPECT_THAT(popups(), IsEmpty());

    OperateCommit(console, console::kCloseButton);
    EXPECT_EQ(consolePanel(), 0);
    EXPECT_EQ(panelDimmed(mainPanel()), 0);
    EXPECT_EQ(menuBarDimmed(), 0);
}

// Whether every printable ASCII character of the font the control draws with takes the same width, so
// that columns in a reply line up whatever fonts the machine has.
bool drawsEqualWidthCharacters(const QWidget& control) {
    const QFontMetricsF metrics(control.font());
    // The space's width is the reference that every other character is compared with.
    const qreal space = metrics.horizontalAdvance(QLatin1Char(' '));
    // The loop covers '!' to '~', which are all the printable ASCII characters other than the
    // space. A difference above 1/64 fails the check.
    for (char c = '!'; c <= '~'; ++c)
        if (std::abs(metrics.horizontalAdvance(QLatin1Char(c)) - space) > 1.0 / 64) return false;
    // A font whose space has no width does not count as equal-width.
    return space > 0;
}

TEST_F(ConsoleTest, TheReplyIsKeptWholeAndTheTextsLineUpInColumns) {
    const int console = open();
    const std::string longReply(1023, 'x');
    // The scripted reply is 1023 characters plus a newline, and the box must show all 1023
    // characters in one line.
    kqvisa::scriptReply("*IDN?", longReply + "\n");
    send(console, "*IDN?");
    EXPECT_THAT(textBoxLines(console, console::kResponseBox), ElementsAre(longReply));
    for (const char* name : {console::kCommandText, console::kResponseBox, console::kErrorHistory}) {
        QWidget* control = nullptr;
        // Each top-level window is searched for a child of that object name, and the last match
        // found is kept.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* found = window->findChild<QWidget*>(name)) control = found;
        ASSERT_NE(control, nullptr) << name;
        EXPECT_TRUE(drawsEqualWidthCharacters(*control))
            << name << " draws with " << QFontInfo(control->font()).family().toStdString();
    }
}

TEST_F(ConsoleTest, RejectedCommandsAreLoggedAndTheHistoryKeepsTheLast100) {
    const int console = open();
    send(console, "SOUR:BOGUS 1");
    const auto logged = textBoxLines(console, console::kErrorHistory);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_THAT(logged[0], testing::MatchesRegex("-[0-9]+, \"[^\"]+\""));
    EXPECT_THAT(popups(), IsEmpty()) << "the module's error goes to the history, not to a pop-up";

    // Indices 2 to 101 give 100 more errors on top of the first one, 101 in all. The history keeps
    // only the last 100, so the first error drops out and "Error 2" becomes the front.
    for (int i = 2; i <= 101; ++i) {
        KQ_GCC_STRING_RESTRICT_BEGIN
        kqvisa::scriptReply("SYST:ERR?",
                            "-" + std::to_string(200 + i) + ",\"Error " + std::to_string(i) + "\nmore\"\n");
        KQ_GCC_STRING_RESTRICT_END
        SetCtrlVal(console, console::kCommandText, "*CLS");
        OperateCommit(console, console::kSendButton);
    }
    const auto history = textBoxLines(console, console::kErrorHistory);
    ASSERT_EQ(history.size(), 100u);
    // For i = 2 the code is 200 + 2 = 202. Only the text before the newline embedded in the
    // scripted reply appears in the line.
    EXPECT_EQ(history.front(), "-202, \"Error 2");
    EXPECT_EQ(history.back(), "-301, \"Error 101");

    // A console opened again starts with an empty history.
    OperateCommit(console, console::kCloseButton);
    OperateCommit(mainPanel(), "ConsoleButton");
    // The error history belongs to one console opening and starts empty in the next one.
    EXPECT_THAT(textBoxLines(consolePanel(), console::kErrorHistory), IsEmpty());
}

TEST_F(ConsoleTest, AnEmptyCommandSendsNothingAndFailuresAreReported) {
    const int console = open();
    // Focus is moved to Close first, so the check below shows that pressing Send with empty text
    // puts focus back on the command text.
    SetActiveCtrl(console, console::kCloseButton);
    OperateCommit(console, console::kSendButton);
    EXPECT_THAT(commandsSent(), IsEmpty());
    std::string focus;
    GetActiveCtrl(console, &focus);
    EXPECT_EQ(focus, console::kCommandText);

    // The first write fails, so the command itself is reported as not sent.
    kqvisa::failCall(kqvisa::Op::Write, VI_ERROR_IO);
    send(console, "*RST");
    EXPECT_THAT(popups(), ElementsAre("Error: Error sending the command/query"));
    EXPECT_EQ(intValue(mainPanel(), layout::kErrorIndicator), 1);

    ClearCapturedPopups();
    kqvisa::failCall(kqvisa::Op::Write, VI_ERROR_IO,
                     3);  // the command and its check pass; the error query fails
    send(console, "*RST");
    // This time the pop-up names the error queue query as the step that failed.
    EXPECT_THAT(popups(), ElementsAre("Error: Error querying the System Error Queue"));
}

TEST_F(ConsoleTest, UpAndDownRecallTheCommandsSent) {
    const int console = open();
    send(console, "*IDN?");
    send(console, "*RST");
    const auto recalled = [console](int key) {
        OperateKey(console, console::kCommandText, key);
        return textValue(console, console::kCommandText);
    };
    EXPECT_EQ(recalled(UI_KEY_UP), "*RST");
    EXPECT_EQ(recalled(UI_KEY_UP), "*IDN?");
    EXPECT_EQ(recalled(UI_KEY_DOWN), "*RST");
    // Going Down past the newest command gives empty text.
    EXPECT_EQ(recalled(UI_KEY_DOWN), "");

    // Kept while the program runs, also across console openings.
    OperateCommit(console, console::kCloseButton);
    OperateCommit(mainPanel(), "ConsoleButton");
    // Up in a reopened console recalls the last command sent in the earlier one.
    OperateKey(consolePanel(), console::kCommandText, UI_KEY_UP);
    EXPECT_EQ(textValue(consolePanel(), console::kCommandText), "*RST");
}

}  // namespace
}  // namespace sfptest
