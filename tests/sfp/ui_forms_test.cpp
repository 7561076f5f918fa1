// Loading forms: binding by callback name, and the ways a form can be unusable.
#include <gmock/gmock.h>

#include <QFont>
#include <QFontMetricsF>

#include "fixed_pitch_font.h"
#include "qt_application.h"
#include "ui_fixture.h"
#include "ui_operator.h"

namespace sfptest {
namespace {

using ::testing::HasSubstr;

TEST_F(UiLayerTest, EveryTestFormLoadsWithItsCallbacksBound) {
    for (const char* form : {"controls.ui", "clickable.ui", "menu_window.ui"})
        EXPECT_GT(show(form), 0) << form;
}

TEST_F(UiLayerTest, UnusableFormsFailToLoadWithTheReasonOnStderr) {
    struct Case {
        const char* form;
        const char* reason;
    };
    // Each reason is matched as a substring of everything printed to stderr during that load, and
    // every load must return UI_ERR_LOAD_FAILED rather than a handle.
    const Case cases[] = {
        {"missing.ui", "cannot open form"},
        {"broken.ui", "cannot build form"},
        {"unknown_callback.ui",
         "\"Apply\" names callback \"NoSuchCallback\", which the program does not have"},
        {"wrong_kind_callback.ui",
         "\"Apply\" names callback \"MenuPicked\", which is not a control callback"},
    };
    for (const Case& c : cases) {
        // Capture starts afresh for each case, so one form's message cannot satisfy another form's
        // check.
        testing::internal::CaptureStderr();
        EXPECT_EQ(LoadPanel(0, c.form), UI_ERR_LOAD_FAILED) << c.form;
        EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(c.reason)) << c.form;
    }
}

TEST_F(UiLayerTest, AChildOfAnUnknownPanelDoesNotLoad) {
    testing::internal::CaptureStderr();
    // A parent handle that names no loaded panel makes loading fail, and the message repeats the
    // handle.
    EXPECT_EQ(LoadPanel(999, "controls.ui"), UI_ERR_LOAD_FAILED);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("no panel with handle 999"));
}

TEST_F(UiLayerTest, AnUnknownControlNameIsAnErrorNamingIt) {
    const int panel = show("controls.ui");
    testing::internal::CaptureStderr();
    EXPECT_EQ(SetCtrlVal(panel, "Nonexistent", 1), UI_ERR_INVALID_CONTROL);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("has no control \"Nonexistent\""));
}

TEST_F(UiLayerTest, DiscardingAPanelDiscardsItsChildren) {
    const int parent = show("controls.ui");
    const int child = show("clickable.ui", parent);
    ASSERT_EQ(DiscardPanel(parent), UI_SUCCESS);
    // Queries on discarded handles print errors; stderr is captured only to keep them out of the
    // test log, and what was captured is dropped.
    testing::internal::CaptureStderr();
    int visible = 0;
    // The child is invalid even though only the parent was discarded.
    EXPECT_EQ(GetPanelAttribute(child, UI_ATTR_VISIBLE, &visible), UI_ERR_INVALID_PANEL);
    EXPECT_EQ(GetPanelAttribute(parent, UI_ATTR_VISIBLE, &visible), UI_ERR_INVALID_PANEL);
    testing::internal::GetCapturedStderr();
    finishDiscards();
}

TEST_F(UiLayerTest, ACallbackMayDiscardItsOwnPanel) {
    recorder().discardOnCommit = "Done";
    const int panel = show("menu_window.ui");
    EXPECT_EQ(OperateCommit(panel, "Done"), UI_SUCCESS);
    // The discard asked for inside the Done callback is completed here, before the handle is
    // checked.
    finishDiscards();
    testing::internal::CaptureStderr();
    int visible = 0;
    EXPECT_EQ(GetPanelAttribute(panel, UI_ATTR_VISIBLE, &visible), UI_ERR_INVALID_PANEL);
    testing::internal::GetCapturedStderr();
}

// Loading the same form again after a discard must give a new handle, so an old handle never
// reaches a new panel.
TEST_F(UiLayerTest, PanelHandlesAreNeverReused) {
    const int first = show("clickable.ui");
    DiscardPanel(first);
    const int second = show("clickable.ui");
    EXPECT_NE(first, second);
}

// A control the form marks fixedPitch starts from the system's fixed font; when that one has
// characters of different widths on a machine, another family takes its place.
TEST(FixedPitchFontTest, AProportionalFontIsReplacedByOneWithEqualWidthsAtItsSize) {
    QFont proportional(QStringLiteral("Sans Serif"));
    proportional.setPointSizeF(13);
    const QFont chosen = sfpui::fixedPitchFont(proportional);
    // The chosen font keeps the 13-point size, and each line of eight equal characters, narrow or
    // wide, must measure exactly as wide as eight W's.
    EXPECT_EQ(chosen.pointSizeF(), 13);
    const QFontMetricsF metrics(chosen);
    for (const char* text : {"iiiiiiii", "........", "||||||||", "mmmmmmmm"})
        EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QString::fromLatin1(text)),
                         metrics.horizontalAdvance(QStringLiteral("WWWWWWWW")))
            << text;
}

}  // namespace
}  // namespace sfptest
