/*
 * Implements the panel operations on top of the registry: loading a form, showing, discarding,
 * dimming, titling, focusing and moving panels. Form paths are resolved against a settable
 * directory. Each operation that takes a handle first goes through lookUpPanel or lookUpControl
 * and returns that status unchanged on failure; LoadPanel is the exception and reports a bad
 * parent as a load failure. Child panels are windows of their own, placed over their parent when
 * first shown, and discarding a panel also discards every panel below it.
 */
#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QWindow>
#include <cstdio>
#include <filesystem>

#include "event_dispatch.h"
#include "form_loader.h"
#include "panel_registry.h"
#include "ui_codes.h"
#include "ui_panels.h"
#include "window_placement.h"

using sfpui::lookUpControl;
using sfpui::lookUpPanel;
using sfpui::PanelRecord;
using sfpui::Registry;

namespace {

// Empty until SetFormDirectory is called. An empty directory joined with a relative path leaves
// that path unchanged, so it then resolves against the working directory.
std::filesystem::path& formDirectory() {
    static std::filesystem::path directory;
    return directory;
}

// What dimming a panel greys: a main window's contents, else the whole panel. A main window's menu
// bar is dimmed with it but apart, so the items' own dimming stays as it was.
QWidget* dimmableContent(QWidget* root) {
    // A main window without a central widget falls back to dimming its whole root.
    if (auto* window = qobject_cast<QMainWindow*>(root);
        window != nullptr && window->centralWidget() != nullptr)
        return window->centralWidget();
    return root;
}

void dimPanel(QWidget* root, bool dimmed) {
    // setEnabled(false) sets WA_ForceDisabled on the content itself, which GetPanelAttribute reads
    // back. Children that were disabled on their own stay disabled when the panel is undimmed.
    dimmableContent(root)->setEnabled(!dimmed);
    if (auto* window = qobject_cast<QMainWindow*>(root); window != nullptr && window->menuWidget() != nullptr)
        window->menuWidget()->setEnabled(!dimmed);
}

// A child panel is its own window kept above its parent and, the first time, centred on it.
void placeChildWindow(const PanelRecord& record, QWidget* parentRoot) {
    QWidget* root = record.root;
    // Placement runs only while the window has no native handle or no transient parent; a window
    // that has both keeps its position on later displays.
    if (root->windowHandle() == nullptr || root->windowHandle()->transientParent() == nullptr) {
        // The window is sized first, so that placing it uses the size it will show at.
        root->adjustSize();
        sfpui::placeOver(root, parentRoot);
    }
}

}  // namespace

// A null directory clears it.
void SetFormDirectory(const char* directory) { formDirectory() = directory != nullptr ? directory : ""; }

int LoadPanel(int parent, const char* formFile) {
    if (qApp == nullptr) {
        std::fprintf(stderr, "sfp_ui: LoadPanel: no user interface is running\n");
        return UI_ERR_NO_APPLICATION;
    }
    // A bad parent is logged by lookUpPanel but returned as UI_ERR_LOAD_FAILED, not as an invalid
    // panel.
    if (parent != 0) {
        PanelRecord* parentRecord = nullptr;
        if (lookUpPanel("LoadPanel", parent, &parentRecord) < 0) return UI_ERR_LOAD_FAILED;
    }
    // A null form name becomes an empty path, which is relative and so turns into the form
    // directory itself before it is passed on.
    std::filesystem::path path(formFile != nullptr ? formFile : "");
    if (path.is_relative()) path = formDirectory() / path;
    return sfpui::loadForm(parent, path);
}

int DisplayPanel(int panel) {
    PanelRecord* record = nullptr;
    if (const int status = lookUpPanel("DisplayPanel", panel, &record); status < 0) return status;
    // Placing happens before show, so the window appears already in place.
    if (record->parent != 0) placeChildWindow(*record, Registry::instance().panel(record->parent)->root);
    record->root->show();
    // Raising and activating follow every show, so a panel that was already on screen still comes
    // to the front with the keyboard.
    record->root->raise();
    record->root->activateWindow();
    return UI_SUCCESS;
}

int DiscardPanel(int panel) {
    PanelRecord* record = nullptr;
    if (const int status = lookUpPanel("DiscardPanel", panel, &record); status < 0) return status;
    // The keyboard goes back to the parent when the operator was working in what goes away: without
    // a window manager to hand it on, no window would have it.
    const PanelRecord* parent = Registry::instance().panel(record->parent);
    // The parent's root is read after the loop through a guarded pointer. A top-level panel has
    // parent 0, which no record carries, so it has no heir.
    const QPointer<QWidget> heir = parent != nullptr ? parent->root : nullptr;
    bool hadKeyboard = false;
    // The keyboard test covers the whole tree before anything is hidden, since a hidden window is
    // no longer the active one.
    for (const int handle : Registry::instance().panelTree(panel)) {
        const PanelRecord* discarded = Registry::instance().panel(handle);
        hadKeyboard = hadKeyboard || (discarded != nullptr && discarded->root->isActiveWindow());
    }
    // Children come first in the tree, so each child leaves the registry before its parent. A
    // handle whose root is already gone is still cleared from the commit record and the registry.
    for (const int handle : Registry::instance().panelTree(panel)) {
        if (PanelRecord* discarded = Registry::instance().panel(handle)) {
            // Later: the panel may be discarded from inside one of its own event handlers.
            discarded->root->hide();
            discarded->root->deleteLater();
        }
        sfpui::forgetRecordedCommits(handle);
        Registry::instance().removePanel(handle);
    }
    // The parent takes the keyboard only if a discarded window had it and the parent is still
    // shown.
    if (hadKeyboard && !heir.isNull() && heir->isVisible()) heir->activateWindow();
    return UI_SUCCESS;
}

// A panel whose root widget was destroyed counts as not loaded even before DiscardPanel.
int IsPanelLoaded(int panel) { return Registry::instance().panel(panel) != nullptr ? 1 : 0; }

int SetPanelAttribute(int panel, int attribute, int value) {
    PanelRecord* record = nullptr;
    if (const int status = lookUpPanel("SetPanelAttribute", panel, &record); status < 0) return status;
    // Dimming is the only integer attribute that can be set; any other fails without a line on
    // standard error.
    if (attribute != UI_ATTR_DIMMED) return UI_ERR_INVALID_ATTRIBUTE;
    dimPanel(record->root, value != 0);
    return UI_SUCCESS;
}

int SetPanelAttribute(int panel, int attribute, const char* value) {
    PanelRecord* record = nullptr;
    if (const int status = lookUpPanel("SetPanelAttribute", panel, &record); status < 0) return status;
    const QString text = QString::fromUtf8(value != nullptr ? value : "");
    switch (attribute) {
        case UI_ATTR_TITLE:
            record->root->setWindowTitle(text);
            return UI_SUCCESS;
        case UI_ATTR_CLOSE_CTRL: {
            // A non-empty name must be a control of the panel, and a refused name keeps the
            // previous close control; an empty name clears it.
            if (!text.isEmpty()) {
                QWidget* control = nullptr;
                if (const int status = lookUpControl("SetPanelAttribute", panel, value, &control); status < 0)
                    return status;
            }
            record->closeControl = text;
            return UI_SUCCESS;
        }
        default:
            return UI_ERR_INVALID_ATTRIBUTE;
    }
}

int GetPanelAttribute(int panel, int attribute, int* value) {
    PanelRecord* record = nullptr;
    if (const int status = lookUpPanel("GetPanelAttribute", panel, &record); status < 0) return status;
    switch (attribute) {
        case UI_ATTR_DIMMED:
            *value = dimmableContent(record->root)->testAttribute(Qt::WA_ForceDisabled) ? 1 : 0;
            return UI_SUCCESS;
        case UI_ATTR_VISIBLE:
            *value = record->root->isVisible() ? 1 : 0;
            return UI_SUCCESS;
        default:
            return UI_ERR_INVALID_ATTRIBUTE;
    }
}

int GetPanelAttribute(int panel, int attribute, std::string* value) {
    PanelRecord* record = nullptr;
    if (const int status = lookUpPanel("GetPanelAttribute", panel, &record); status < 0) return status;
    switch (attribute) {
        case UI_ATTR_TITLE:
            *value = record->root->windowTitle().toStdString();
            return UI_SUCCESS;
        case UI_ATTR_CLOSE_CTRL:
            *value = record->closeControl.toStdString();
            return UI_SUCCESS;
        default:
            return UI_ERR_INVALID_ATTRIBUTE;
    }
}

int SetActivePanel(int panel) {
    PanelRecord* record = nullptr;
    if (const int status = lookUpPanel("SetActivePanel", panel, &record); status < 0) return status;
    record->root->raise();
    record->root->activateWindow();
    return UI_SUCCESS;
}

int SetActiveCtrl(int panel, const char* control) {
    QWidget* widget = nullptr;
    if (const int status = lookUpControl("SetActiveCtrl", panel, control, &widget); status < 0) return status;
    // In a window that is not active, the control becomes the one that gets the keyboard when that
    // window is next activated.
    widget->setFocus(Qt::OtherFocusReason);
    return UI_SUCCESS;
}

int GetActiveCtrl(int panel, std::string* control) {
    PanelRecord* record = nullptr;
    if (const int status = lookUpPanel("GetActiveCtrl", panel, &record); status < 0) return status;
    // focusWidget gives the panel's last focused child even while another window is active, so the
    // panel need not be active.
    QWidget* focus = record->root->focusWidget();
    // Focus inside a composite control, such as a spin box's own editor, maps to the marked
    // control; focus outside any control gives an empty name.
    QWidget* owner = focus != nullptr ? sfpui::controlOf(focus) : nullptr;
    *control = owner != nullptr ? owner->objectName().toStdString() : std::string();
    return UI_SUCCESS;
}

int SetPanelPos(int panel, int top, int left) {
    PanelRecord* record = nullptr;
    if (const int status = lookUpPanel("SetPanelPos", panel, &record); status < 0) return status;
    // The arguments come as top then left and are passed to move as x = left, y = top.
    record->root->move(left, top);
    return UI_SUCCESS;
}

int ProcessDrawEvents() {
    // With no application there is nothing to draw, and unlike the other operations this counts as
    // success.
    if (qApp == nullptr) return UI_SUCCESS;
    // Layouts first, so a longer text gets its room before the paint.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // repaint paints at once rather than scheduling a paint, so the screen is current when this
    // returns, even if the caller does not go back to the event loop for a while.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()) window->repaint();
    return UI_SUCCESS;
}
