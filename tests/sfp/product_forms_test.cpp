// Every form of the program, as the operator's keyboard and a screen reader meet it: access keys
// unique within each window and each menu, every command and menu entry with one, every control
// named, and every dialog announced as a dialog.
#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "control_kind.h"
#include "form_directory.h"
#include "front_panel_callbacks.h"
#include "panel_registry.h"
#include "qt_application.h"
#include "user_interface.h"

namespace sfptest {
namespace {

using ::testing::IsEmpty;

// Lists only the top-level ".ui" files of the form directory, without descending into subfolders.
// The list is sorted because directory_iterator gives no fixed order, and sorting keeps fault
// reports in the same order from run to run.
std::vector<std::filesystem::path> productForms() {
    std::vector<std::filesystem::path> forms;
    for (const auto& entry : std::filesystem::directory_iterator(frontPanelFormDirectory()))
        if (entry.path().extension() == ".ui") forms.push_back(entry.path());
    std::sort(forms.begin(), forms.end());
    return forms;
}

// The letter a text's "&" marks, upper case; 0 for none.
QChar accessKey(const QString& text) {
    // QKeySequence::mnemonic yields Alt plus the letter after a single "&", so "&Reset" gives
    // Alt+R; a text with no marked letter gives an empty sequence.
    const QKeySequence key = QKeySequence::mnemonic(text);
    if (key.isEmpty()) return QChar();
    // key() drops the Alt modifier and leaves the key code, which for a letter equals its
    // upper-case character. toUpper makes "&a" and "&A" count as the same key, because both are
    // pressed the same way.
    return QChar(key[0].key()).toUpper();
}

// Strips every "&" so that fault messages show the text as the operator reads it, e.g. "&Reset"
// becomes "Reset".
QString plain(QString text) { return text.remove(QLatin1Char('&')); }

// Formats an object for a fault line as its object name followed by its quoted plain text, e.g.
// ResetButton "Reset".
QString describe(const QObject* object, const QString& text) {
    return object->objectName() + QStringLiteral(" \"") + plain(text) + QStringLiteral("\"");
}

// Collects the access keys of one scope (a window, or one menu) and reports the letters used twice.
class AccessKeys {
public:
    // Texts without a marked letter are dropped here, so only letters in actual use are recorded.
    // One owner may be added several times, as a tab widget is for each of its tab titles.
    void add(const QObject* owner, const QString& text) {
        const QChar key = accessKey(text);
        if (!key.isNull()) users_[key].push_back(describe(owner, text));
    }

    // Emits one fault per letter that has two or more users, naming all of them. Because the map
    // is ordered by letter, the faults come out in letter order.
    void reportDuplicates(const std::string& scope, std::vector<std::string>* faults) const {
        for (const auto& [key, users] : users_)
            if (users.size() > 1)
                faults->push_back(scope + ": Alt+" + QString(key).toStdString() + " is used by " +
                                  users.join(QStringLiteral(", ")).toStdString());
    }

private:
    // Maps each upper-case access letter to the description of every text in this scope that marks
    // it.
    std::map<QChar, QStringList> users_;
};

// The name a screen reader gets for a control: its own, its text, or the label whose buddy it is.
// A group's title names all of its controls at once and counts for none.
QString ownName(QWidget* control) {
    // Tries the sources in a fixed order: an explicit accessible name first, then a button's own
    // text, then the text of any label in the same window whose buddy is this control. A group box
    // title is never consulted, and an empty result means the control has no name.
    if (!control->accessibleName().isEmpty()) return control->accessibleName();
    if (const auto* button = qobject_cast<QAbstractButton*>(control);
        button != nullptr && !button->text().isEmpty())
        return plain(button->text());
    for (QLabel* label : control->window()->findChildren<QLabel*>())
        if (label->buddy() == control && !label->text().isEmpty()) return plain(label->text());
    return {};
}

// Decides which widgets must be named. Each of the listed control kinds must be, and the others
// only when they show values.
bool needsName(QWidget* widget) {
    switch (sfpui::kindOf(widget)) {
        case sfpui::ControlKind::Command:
        case sfpui::ControlKind::Toggle:
        case sfpui::ControlKind::Numeric:
        case sfpui::ControlKind::NumericDisplay:
        case sfpui::ControlKind::TextEntry:
        case sfpui::ControlKind::TextBox:
        case sfpui::ControlKind::Led:
        case sfpui::ControlKind::ListBox:
        case sfpui::ControlKind::Ring:
            return true;
        default:
            // Plots and progress bars show values as much as the controls do.
            return qobject_cast<QProgressBar*>(widget) != nullptr || widget->inherits("PlotControl");
    }
}

// Makes two passes. The first treats the whole window as one scope: buttons, labels, group box
// titles, tab titles and menu bar titles all compete for the same letters, because each of them
// answers to Alt+letter from the window. The second pass gives every menu a scope of its own.
std::vector<std::string> keyboardFaults(const std::string& form, QWidget* root) {
    std::vector<std::string> faults;
    AccessKeys window;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // Menus are windows themselves, so a widget whose window is a menu belongs to that menu's
        // scope and is left for the second pass.
        if (qobject_cast<QMenu*>(widget->window()) != nullptr) continue;  // a menu is a scope of its own
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            window.add(button, button->text());
            // Every QAbstractButton takes part in uniqueness, but only push buttons must carry a
            // key. Check boxes and radio buttons may have none.
            if (qobject_cast<QPushButton*>(button) != nullptr && accessKey(button->text()).isNull())
                faults.push_back(form + ": command " + describe(button, button->text()).toStdString() +
                                 " has no access key");
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            window.add(label, label->text());
            // A label's access key works by moving focus to its buddy, so a marked label with no
            // buddy gives a key that does nothing.
            if (!accessKey(label->text()).isNull() && label->buddy() == nullptr)
                faults.push_back(form + ": label " + describe(label, label->text()).toStdString() +
                                 " has an access key but names no control");
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            // QGroupBox is not a QAbstractButton, so it reaches this branch and its title's letter
            // counts in the window scope.
            window.add(group, group->title());
        } else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
            // Every tab title is recorded under the tab widget's own name, so two tabs sharing a
            // letter are both reported as that widget.
            for (int i = 0; i < tabs->count(); ++i) window.add(tabs, tabs->tabText(i));
        } else if (auto* bar = qobject_cast<QMenuBar*>(widget)) {
            // Menu titles are opened with Alt+letter from the window, so they share its scope
            // rather than any menu's.
            for (QAction* menu : bar->actions()) window.add(menu, menu->text());
        }
    }
    window.reportDuplicates(form, &faults);

    // findChildren searches recursively, so each submenu is checked as a separate scope. Its title
    // is also checked as an entry of the menu that holds it.
    for (QMenu* menu : root->findChildren<QMenu*>()) {
        AccessKeys entries;
        for (QAction* action : menu->actions()) {
            // Separators carry no text and could never hold a key, so they are skipped before the
            // missing-key check.
            if (action->isSeparator()) continue;
            entries.add(action, action->text());
            if (accessKey(action->text()).isNull())
                faults.push_back(form + ": menu entry " + describe(action, action->text()).toStdString() +
                                 " has no access key");
        }
        // The scope label names the menu by its title without "&", so each duplicate report says
        // which menu it came from.
        entries.reportDuplicates(form + " menu " + plain(menu->title()).toStdString(), &faults);
    }
    return faults;
}

// Checks only widgets that have the control marker property set and whose kind needs a name. A
// widget fails when ownName finds no source, or when its accessibility interface is missing or
// reports an empty Name. The first check covers where the name comes from, the second covers what
// a screen reader is actually given.
std::vector<std::string> namingFaults(const std::string& form, QWidget* root) {
    std::vector<std::string> faults;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->property(sfpui::kControlMarker).toBool() || !needsName(widget)) continue;
        const QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        if (ownName(widget).isEmpty() || accessible == nullptr ||
            accessible->text(QAccessible::Name).isEmpty())
            faults.push_back(form + ": control " + widget->objectName().toStdString() +
                             " has no name of its own");
    }
    return faults;
}

// SetUp sets the callback table and the form directory before any panel is loaded. TearDown
// discards every panel recorded in panels_ that is still loaded, then calls finishDiscards once
// after the loop.
class ProductFormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetCallbackTable(frontPanelCallbacks());
        SetFormDirectory(frontPanelFormDirectory().c_str());
    }
    void TearDown() override {
        for (const int panel : panels_)
            if (IsPanelLoaded(panel) == 1) DiscardPanel(panel);
        finishDiscards();
    }

    // Records each handle so that TearDown can discard it. EXPECT rather than ASSERT lets a loop
    // keep loading the remaining forms after one of them fails. The function returns nullptr in
    // that case so callers can skip the form.
    QWidget* load(const std::filesystem::path& form, int parent) {
        const int panel = LoadPanel(parent, form.c_str());
        EXPECT_GT(panel, 0) << form;
        if (panel <= 0) return nullptr;
        panels_.push_back(panel);
        return sfpui::Registry::instance().panel(panel)->root;
    }

    // Holds every handle returned by LoadPanel in this test, the dialog test's main panel
    // included.
    std::vector<int> panels_;
};

TEST_F(ProductFormsTest, EveryWindowHasUniqueAccessKeysAndEveryCommandHasOne) {
    std::vector<std::string> faults;
    // Each form is loaded as a top-level panel (parent 0). Faults from all forms are collected and
    // checked once at the end, so a single run reports every fault at once.
    for (const auto& form : productForms())
        if (QWidget* root = load(form, 0)) {
            const auto found = keyboardFaults(form.filename().string(), root);
            faults.insert(faults.end(), found.begin(), found.end());
        }
    EXPECT_THAT(faults, IsEmpty());
}

TEST_F(ProductFormsTest, EveryControlCarriesAName) {
    std::vector<std::string> faults;
    for (const auto& form : productForms())
        if (QWidget* root = load(form, 0)) {
            const auto found = namingFaults(form.filename().string(), root);
            faults.insert(faults.end(), found.begin(), found.end());
        }
    EXPECT_THAT(faults, IsEmpty());
}

TEST_F(ProductFormsTest, EveryFormOpenedOverAnotherIsAnnouncedAsADialog) {
    // The main panel is loaded first because every other form is then opened over it. Without it
    // the test cannot go on, hence the ASSERT.
    const int main = LoadPanel(0, "main_panel.ui");
    ASSERT_GT(main, 0);
    panels_.push_back(main);
    for (const auto& form : productForms()) {
        // The main panel is not itself opened over another form, so it is exempt from the dialog
        // role.
        if (form.filename() == "main_panel.ui") continue;
        QWidget* root = load(form, main);
        if (root == nullptr) continue;
        const QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(root);
        // A form with no accessibility interface stops the test here, since its role cannot be
        // read.
        ASSERT_NE(accessible, nullptr) << form;
        EXPECT_EQ(accessible->role(), QAccessible::Dialog) << form;
    }
}

}  // namespace
}  // namespace sfptest
