// The keyboard in a dialog: a typed value taken before a command acts, a refused entry stopping
// every command but the close control, Enter on commands and the default command, and pop-ups over
// the panel the operator works in.
#include <gmock/gmock.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "panel_registry.h"
#include "ui_fixture.h"
#include "ui_operator.h"
#include "ui_popup_capture.h"

namespace sfptest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

// Adds a keyboard dialog opened as the child of a top-level panel, plus views over the shared
// Recorder: the order of commits and the focused control.
class KeyboardTest : public UiLayerTest {
protected:
    // The keyboard dialog over a top-level panel, Close its close control.
    int openDialog() {
        const int parent = show("clickable.ui");
        const int dialog = show("keyboard_dialog.ui", parent);
        // Close becomes the close control, the one command a refused entry does not stop.
        SetPanelAttribute(dialog, UI_ATTR_CLOSE_CTRL, "Close");
        // Each commit then records Mask's value at that moment, which shows whether the typed
        // value reached Mask before a command acted.
        recorder().sampledControl = "Mask";
        return dialog;
    }

    std::vector<std::string> committed() const {
        std::vector<std::string> controls;
        for (const ControlEvent& event : recorder().events)
            if (event.event == UI_EVENT_COMMIT) controls.push_back(event.control);
        return controls;
    }

    static std::string activeControl(int panel) {
        std::string control;
        GetActiveCtrl(panel, &control);
        return control;
    }
};

TEST_F(KeyboardTest, ACommandUsedByItsAccessKeyOrEnterActsOnTheValueTypedBeforeIt) {
    const int dialog = openDialog();
    ASSERT_EQ(OperateType(dialog, "Mask", "16"), UI_SUCCESS);
    ASSERT_EQ(OperateAccessKey(dialog, 'U'), UI_SUCCESS);
    // Typing alone does not commit. The access key first commits Mask with 16, and then Update
    // sees the same 16.
    EXPECT_THAT(recorder().samples, ElementsAre(Pair("Mask", 16.0), Pair("Update", 16.0)));

    // A switch likewise; Enter on a command that has the focus presses it.
    recorder().samples.clear();
    ASSERT_EQ(OperateType(dialog, "Mask", "8"), UI_SUCCESS);
    ASSERT_EQ(OperateAccessKey(dialog, 'R'), UI_SUCCESS);
    ASSERT_EQ(OperateType(dialog, "Mask", "4"), UI_SUCCESS);
    // Enter with Close focused presses it, and the typed 4 is committed first, just as with an
    // access key.
    ASSERT_EQ(OperateKey(dialog, "Close", UI_KEY_ENTER), UI_SUCCESS);
    EXPECT_THAT(recorder().samples,
                ElementsAre(Pair("Mask", 8.0), Pair("Run", 8.0), Pair("Mask", 4.0), Pair("Close", 4.0)));
}

TEST_F(KeyboardTest, ALabelsAccessKeySelectsItsEntrySoWhatIsTypedReplacesIt) {
    const int dialog = openDialog();
    ASSERT_EQ(OperateEnterValue(dialog, "Mask", "16"), UI_SUCCESS);
    ASSERT_EQ(OperateKey(dialog, "Mask", UI_KEY_END), UI_SUCCESS);  // the caret after "16", nothing selected
    ASSERT_EQ(OperateAccessKey(dialog, 'M'), UI_SUCCESS);
    EXPECT_EQ(activeControl(dialog), "Mask");
    // M on the label selected all of "16", so the 8 replaces it and the value becomes 8, not 168.
    ASSERT_EQ(OperateKey(dialog, "Mask", '8'), UI_SUCCESS);
    ASSERT_EQ(OperateKey(dialog, "Mask", UI_KEY_ENTER), UI_SUCCESS);
    int mask = 0;
    GetCtrlVal(dialog, "Mask", &mask);
    EXPECT_EQ(mask, 8);
}

TEST_F(KeyboardTest, ARefusedEntryStopsEveryCommandButTheCloseControl) {
    const int dialog = openDialog();
    // The Close sample later reads 32, so the typed 300 never became Mask's value. Neither the
    // access keys nor a direct commit get any command to commit.
    ASSERT_EQ(OperateType(dialog, "Mask", "300"), UI_SUCCESS);
    ASSERT_EQ(OperateAccessKey(dialog, 'U'), UI_SUCCESS);
    ASSERT_EQ(OperateAccessKey(dialog, 'R'), UI_SUCCESS);
    ASSERT_EQ(OperateCommit(dialog, "Update"), UI_SUCCESS);
    EXPECT_THAT(committed(), IsEmpty());
    int run = -1;
    GetCtrlVal(dialog, "Run", &run);
    EXPECT_EQ(run, 0) << "a switch that may not act stays as it was";
    EXPECT_EQ(activeControl(dialog), "Mask") << "the refused entry gets the focus back";

    // The close control still acts, and with no Mask commit before it the samples hold only Close.
    ASSERT_EQ(OperateAccessKey(dialog, 'C'), UI_SUCCESS);
    EXPECT_THAT(recorder().samples, ElementsAre(Pair("Close", 32.0)));
}

TEST_F(KeyboardTest, EnterThatNoControlTakesPressesTheDefaultCommand) {
    const int dialog = openDialog();
    // Choices does not take Enter, so the key reaches the default command, Update.
    ASSERT_EQ(OperateKey(dialog, "Choices", UI_KEY_ENTER), UI_SUCCESS);
    EXPECT_THAT(committed(), ElementsAre("Update"));

    // Enter in an entry commits the entry only.
    recorder().events.clear();
    ASSERT_EQ(OperateEnterValue(dialog, "Note", "text"), UI_SUCCESS);
    ASSERT_EQ(OperateEnterValue(dialog, "Mask", "7"), UI_SUCCESS);
    // Update, the default command, stays out, because each Enter went to its own entry.
    EXPECT_THAT(committed(), ElementsAre("Note", "Mask"));

    // A dimmed default command is not pressed.
    recorder().events.clear();
    SetCtrlAttribute(dialog, "Update", UI_ATTR_DIMMED, 1);
    ASSERT_EQ(OperateKey(dialog, "Choices", UI_KEY_ENTER), UI_SUCCESS);
    EXPECT_THAT(committed(), IsEmpty());
}

TEST_F(KeyboardTest, AMessageBoxAppearsOverThePanelTheOperatorWorksIn) {
    const int parent = show("clickable.ui");
    const int dialog = show("keyboard_dialog.ui", parent);
    QWidget* dialogWindow = sfpui::Registry::instance().panel(dialog)->root;
    QWidget* parentWindow = sfpui::Registry::instance().panel(parent)->root;
    // The windows are set far apart, so a box centred on the wrong one would miss by hundreds of
    // pixels, against the 8 allowed.
    parentWindow->move(40, 40);
    dialogWindow->move(500, 300);
    QApplication::setActiveWindow(dialogWindow);

    // With capture off, a real QMessageBox opens and MessagePopup waits in its modal loop. The
    // zero-delay timer fires inside that loop, measures the box and closes it.
    SetPopupCapture(false);
    QPoint boxCentre;
    QPoint dialogCentre;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(qobject_cast<QMessageBox*>(box), nullptr);
        boxCentre = box->frameGeometry().center();
        dialogCentre = dialogWindow->frameGeometry().center();
        static_cast<QMessageBox*>(box)->accept();
    });
    MessagePopup("Message", "Over the dialog");
    SetPopupCapture(true);
    EXPECT_LE((boxCentre - dialogCentre).manhattanLength(), 8);
}

TEST_F(KeyboardTest, TheKeyboardGoesBackToThePanelUnderADialogOrPopUpThatGoes) {
    const int parent = show("clickable.ui");
    const int dialog = show("keyboard_dialog.ui", parent);
    QWidget* parentWindow = sfpui::Registry::instance().panel(parent)->root;
    QWidget* dialogWindow = sfpui::Registry::instance().panel(dialog)->root;
    // Processing events first lets pending activation changes take effect before the active window
    // is read.
    const auto active = [] {
        QCoreApplication::processEvents();
        return QApplication::activeWindow();
    };
    dialogWindow->activateWindow();
    ASSERT_EQ(active(), dialogWindow);

    SetPopupCapture(false);
    // The box is closed at once from inside its modal loop, and the keyboard must then return to
    // the dialog, not to the parent.
    QTimer::singleShot(0, [] { static_cast<QMessageBox*>(QApplication::activeModalWidget())->accept(); });
    MessagePopup("Message", "Gone at once");
    SetPopupCapture(true);
    EXPECT_EQ(active(), dialogWindow);

    // Discarding the dialog hands activation to the parent window beneath it.
    DiscardPanel(dialog);
    EXPECT_EQ(active(), parentWindow);
}

}  // namespace
}  // namespace sfptest
