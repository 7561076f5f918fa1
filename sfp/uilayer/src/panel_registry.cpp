/*
 * Keeps one process-wide registry of loaded panels and menu bars and turns handles and names into
 * widgets for the operations. Each entry sits under an int handle handed out in increasing order
 * from 1. A panel's root and a menu bar's bar are held through guarded pointers, so an entry whose
 * widget was destroyed elsewhere reads as absent although it stays in the map until removePanel. A
 * menu bar also reads as absent once its panel does. The look-ups check for a running application,
 * then the handle, then the name, and at the first failure return a UI_ERR status with one line on
 * standard error.
 */
#include "panel_registry.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <cstdio>

#include "ui_codes.h"

namespace sfpui {

// A function-local static, made on first use and shared by every operation.
Registry& Registry::instance() {
    static Registry registry;
    return registry;
}

// Handles are never reused, because the counter only grows: with panels 1 and 2 loaded and 2
// removed, the next panel gets 3, so a stale handle stays invalid.
int Registry::addPanel(PanelRecord record) {
    const int handle = nextPanel_++;
    panels_.emplace(handle, std::move(record));
    return handle;
}

int Registry::addMenuBar(MenuBarRecord record) {
    const int handle = nextMenuBar_++;
    menuBars_.emplace(handle, std::move(record));
    return handle;
}

// A record whose root was destroyed outside the registry reads as absent, but it stays in the map
// until removePanel.
PanelRecord* Registry::panel(int handle) {
    const auto found = panels_.find(handle);
    if (found == panels_.end() || found->second.root.isNull()) return nullptr;
    return &found->second;
}

// A bar also counts as gone when its panel does, so no item is looked up through the window of a
// panel that is no longer loaded.
MenuBarRecord* Registry::menuBar(int handle) {
    const auto found = menuBars_.find(handle);
    if (found == menuBars_.end() || found->second.bar.isNull() || panel(found->second.panel) == nullptr)
        return nullptr;
    return &found->second;
}

// Recursive walk over the parent links, with descendants before their parent and the handle itself
// last; panel 1 with children 2 and 3, and 4 under 2, gives 4, 2, 3, 1. An unknown handle gives
// just itself.
std::vector<int> Registry::panelTree(int handle) const {
    std::vector<int> tree;
    for (const auto& [child, record] : panels_) {
        if (record.parent == handle) {
            const auto below = panelTree(child);
            tree.insert(tree.end(), below.begin(), below.end());
        }
    }
    tree.push_back(handle);
    return tree;
}

bool Registry::isPanelRoot(const QWidget* widget) const {
    return std::any_of(panels_.begin(), panels_.end(),
                       [widget](const auto& entry) { return entry.second.root == widget; });
}

// Reverse map order visits the highest handle first, so the last loaded panel is the largest
// handle whose root still exists and is visible.
QWidget* Registry::lastShownRoot() const {
    for (auto entry = panels_.rbegin(); entry != panels_.rend(); ++entry)
        if (!entry->second.root.isNull() && entry->second.root->isVisible()) return entry->second.root;
    return nullptr;
}

// This also drops the panel's menu bar record. A panel without a bar has menuBar 0, which is no
// bar's key because bar handles start at 1. Child panels are left for the caller to remove.
void Registry::removePanel(int handle) {
    const auto found = panels_.find(handle);
    if (found == panels_.end()) return;
    menuBars_.erase(found->second.menuBar);
    panels_.erase(found);
}

// With no application, *record is left untouched; with a bad handle it is set to null.
int lookUpPanel(const char* operation, int panel, PanelRecord** record) {
    if (qApp == nullptr) {
        std::fprintf(stderr, "sfp_ui: %s: no user interface is running\n", operation);
        return UI_ERR_NO_APPLICATION;
    }
    *record = Registry::instance().panel(panel);
    if (*record == nullptr) {
        std::fprintf(stderr, "sfp_ui: %s: no panel with handle %d\n", operation, panel);
        return UI_ERR_INVALID_PANEL;
    }
    return UI_SUCCESS;
}

int lookUpControl(const char* operation, int panel, const char* control, QWidget** widget) {
    PanelRecord* record = nullptr;
    if (const int status = lookUpPanel(operation, panel, &record); status < 0) return status;
    // A null control name becomes empty, which skips the search below and is reported as an
    // invalid control.
    const QString name = QString::fromUtf8(control != nullptr ? control : "");
    // A control found before is taken while it is still there; controls keep the names they are
    // loaded with.
    if (const auto found = record->foundControls.find(name);
        found != record->foundControls.end() && !found->second.isNull()) {
        *widget = found->second;
        return UI_SUCCESS;
    }
    *widget = name.isEmpty() ? nullptr : record->root->findChild<QWidget*>(name);
    // A widget found by the name but lacking the load-time marker is refused in the same way as no
    // widget at all.
    if (*widget == nullptr || !(*widget)->property(kControlMarker).toBool()) {
        std::fprintf(stderr, "sfp_ui: %s: panel %d (%s) has no control \"%s\"\n", operation, panel,
                     record->formFile.c_str(), qUtf8Printable(name));
        return UI_ERR_INVALID_CONTROL;
    }
    // Only successful look-ups are stored, so a bad name is searched for again on every call.
    record->foundControls[name] = *widget;
    return UI_SUCCESS;
}

int lookUpMenuItem(const char* operation, int menuBar, const char* item, QAction** action) {
    if (qApp == nullptr) {
        std::fprintf(stderr, "sfp_ui: %s: no user interface is running\n", operation);
        return UI_ERR_NO_APPLICATION;
    }
    MenuBarRecord* record = Registry::instance().menuBar(menuBar);
    if (record == nullptr) {
        std::fprintf(stderr, "sfp_ui: %s: no menu bar with handle %d\n", operation, menuBar);
        return UI_ERR_INVALID_MENU_BAR;
    }
    const QString name = QString::fromUtf8(item != nullptr ? item : "");
    // Items are searched in the whole window that holds the bar, not just under the bar itself.
    QWidget* window = record->bar->window();
    *action = name.isEmpty() ? nullptr : window->findChild<QAction*>(name);
    // When no action has the name, a menu with that name stands for its own menu action, so a
    // submenu can be addressed as an item.
    if (*action == nullptr && !name.isEmpty()) {
        if (auto* menu = window->findChild<QMenu*>(name)) *action = menu->menuAction();
    }
    if (*action == nullptr) {
        std::fprintf(stderr, "sfp_ui: %s: menu bar %d has no item \"%s\"\n", operation, menuBar,
                     qUtf8Printable(name));
        return UI_ERR_INVALID_MENU_ITEM;
    }
    return UI_SUCCESS;
}

QWidget* controlOf(QWidget* widget) {
    // Walks up from the widget itself and stops after the first window, so a marked widget in an
    // enclosing window is never returned.
    for (QWidget* w = widget; w != nullptr; w = w->isWindow() ? nullptr : w->parentWidget())
        if (w->property(kControlMarker).toBool()) return w;
    return nullptr;
}

}  // namespace sfpui
