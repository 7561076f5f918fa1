/*
 * Builds a panel from a Qt Designer form file. loadForm reads the file with a loader that makes
 * the program's own widget kinds and sees no plugin paths, then checks every callback the form
 * names against the program's table before anything is registered. Only a form that builds whole
 * and binds fully is added to the registry; after that, each named widget is marked as a control
 * and given the event filter, fonts, defaults and signal connections, and menu items are wired to
 * their callbacks. On any failure a message goes to stderr, UI_ERR_LOAD_FAILED is returned and the
 * unique_ptr deletes the widget tree.
 */
#include "form_loader.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QUiLoader>
#include <cstdio>
#include <memory>

#include "accessibility.h"
#include "callback_table.h"
#include "control_kind.h"
#include "control_values.h"
#include "event_dispatch.h"
#include "fixed_pitch_font.h"
#include "led_indicator.h"
#include "list_items.h"
#include "numeric_entry.h"
#include "panel_registry.h"
#include "tab_positions.h"
#include "typed_keys_only.h"
#include "ui_charts.h"
#include "ui_codes.h"

namespace sfpui {

namespace {

// Name of the dynamic property a form uses to name an object's callback.
constexpr const char* kCallbackProperty = "callback";

// The library paths, empty while this lives. QUiLoader loads every designer plugin found in them as
// it is made (one pulls in the whole of Qt Quick), and a menu bar probes every image format plugin for
// the built-in picture of its overflow button; no form needs a plugin.
class LibraryPathsEmpty {
public:
    // Bases are built in declaration order and destroyed in reverse, so FormLoader, which lists
    // this class before QUiLoader, clears the paths before QUiLoader is made and puts the saved
    // ones back only after QUiLoader is gone.
    LibraryPathsEmpty() : saved_(QApplication::libraryPaths()) { QApplication::setLibraryPaths({}); }
    LibraryPathsEmpty(const LibraryPathsEmpty&) = delete;
    LibraryPathsEmpty& operator=(const LibraryPathsEmpty&) = delete;
    ~LibraryPathsEmpty() { QApplication::setLibraryPaths(saved_); }

private:
    QStringList saved_;
};

// The form's own widgets are made here; the rest by the loader's built-in factory, without plugins.
class FormLoader : private LibraryPathsEmpty, public QUiLoader {
public:
    // The object name is set on every widget made here, because bindings and controls are later
    // found by object name. createNumericEntry returns null for any class it does not make, which
    // lets the lookup fall through to the next kind.
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        if (className == QLatin1String("LedIndicator")) {
            auto* led = new LedIndicator(parent);
            led->setObjectName(name);
            return led;
        }
        if (QWidget* entry = createNumericEntry(className, parent)) {
            entry->setObjectName(name);
            return entry;
        }
        if (className == QLatin1String("PlotControl")) {
            const ChartParts* charts = chartParts();
            if (charts == nullptr) {
                // The flag, not the null widget, is what makes loadForm refuse the form once
                // loading ends.
                chartsMissing_ = true;
                return nullptr;
            }
            QWidget* graph = charts->makePlotControl(parent);
            graph->setObjectName(name);
            return graph;
        }
        return QUiLoader::createWidget(className, parent, name);
    }

    // A plot control of the form could not be made: the form is not whole.
    bool chartsMissing() const { return chartsMissing_; }

private:
    bool chartsMissing_ = false;
};

// An object without the property yields an empty name, which every caller treats as naming no
// callback.
QString callbackName(const QObject* object) { return object->property(kCallbackProperty).toString(); }

// The callbacks a form names, checked against the program's table and the object's kind.
struct FormBindings {
    PanelCallback panel = nullptr;
    std::map<QString, ControlCallback> controls;
    std::map<QString, MenuCallback> menuItems;
};

// Always returns false, so a caller can report and fail in one return statement.
bool bindFailure(const std::filesystem::path& path, const QObject* object, const QString& callback,
                 const char* reason) {
    std::fprintf(stderr, "sfp_ui: %s: \"%s\" names callback \"%s\", %s\n", path.c_str(),
                 qUtf8Printable(object->objectName()), qUtf8Printable(callback), reason);
    return false;
}

// Stops at the first object that fails, leaving `bindings` partly filled; loadForm then drops them
// unused. The root may only name a panel callback, descendant widgets only control callbacks and
// only when their kind takes one, and actions only menu callbacks. The maps are keyed by object
// name, so with two objects of one name emplace keeps the first one's callback.
bool collectBindings(const std::filesystem::path& path, QWidget* root, FormBindings* bindings) {
    if (const QString name = callbackName(root); !name.isEmpty()) {
        const auto callback = findCallback(name.toStdString());
        if (!callback) return bindFailure(path, root, name, "which the program does not have");
        if (!std::holds_alternative<PanelCallback>(*callback))
            return bindFailure(path, root, name, "which is not a panel callback");
        bindings->panel = std::get<PanelCallback>(*callback);
    }
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        const QString name = callbackName(widget);
        if (name.isEmpty()) continue;
        const auto callback = findCallback(name.toStdString());
        if (!callback) return bindFailure(path, widget, name, "which the program does not have");
        if (!std::holds_alternative<ControlCallback>(*callback))
            return bindFailure(path, widget, name, "which is not a control callback");
        if (!takesCallback(kindOf(widget)))
            return bindFailure(path, widget, name, "but a control of its kind has no callback");
        bindings->controls.emplace(widget->objectName(), std::get<ControlCallback>(*callback));
    }
    for (QAction* action : root->findChildren<QAction*>()) {
        const QString name = callbackName(action);
        if (name.isEmpty()) continue;
        const auto callback = findCallback(name.toStdString());
        if (!callback) return bindFailure(path, action, name, "which the program does not have");
        if (!std::holds_alternative<MenuCallback>(*callback))
            return bindFailure(path, action, name, "which is not a menu callback");
        bindings->menuItems.emplace(action->objectName(), std::get<MenuCallback>(*callback));
    }
    return true;
}

// Every widget, the root and internal ones included, gets the filter and the key and font
// handling; a widget with no name or a name starting with "qt_" stops there and is neither marked
// as a control nor connected.
void prepareControls(int panel, QWidget* root, PanelEventFilter* filter) {
    root->installEventFilter(filter);
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        restrictToTypedKeys(widget);
        applyFixedPitchFont(widget);
        widget->installEventFilter(filter);
        if (widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_"))) continue;
        widget->setProperty(kControlMarker, true);
        if (isListKind(kindOf(widget))) {
            numberFormItems(widget);
            showTabPositions(widget);
        }
        // A label that names another control is part of it: its text is that control's label.
        if (const auto* label = qobject_cast<QLabel*>(widget); label == nullptr || label->buddy() == nullptr)
            recordDefault(widget);
        connectControlSignals(panel, widget);
    }
}

// Each name came from an action of this form, so findChild finds one; with duplicate names it
// finds the first. The name is captured as its own UTF-8 copy, so the pointer handed to the
// callback stays valid for the call.
void bindMenuItems(int panel, int menuBar, QWidget* root, const std::map<QString, MenuCallback>& menuItems) {
    for (const auto& [name, callback] : menuItems) {
        QAction* action = root->findChild<QAction*>(name);
        QObject::connect(action, &QAction::triggered, action,
                         [panel, menuBar, action, name = name.toUtf8(), callback] {
                             // A menu item triggered after its panel left the registry does
                             // nothing.
                             if (Registry::instance().panel(panel) == nullptr) return;
                             // For the length of the callback, this menu item on this panel is the
                             // operator action.
                             const OperatorActionScope operatorAction(panel, action);
                             callback(menuBar, name.constData(), panel);
                         });
    }
}

}  // namespace

int loadForm(int parent, const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "sfp_ui: cannot open form %s: %s\n", path.c_str(),
                     qUtf8Printable(file.errorString()));
        return UI_ERR_LOAD_FAILED;
    }
    std::unique_ptr<QWidget> root;
    {
        // The loader lives only in this block, so the library paths are restored as soon as the
        // tree is built or has failed.
        FormLoader loader;
        root.reset(loader.load(&file, nullptr));
        if (!root) {
            std::fprintf(stderr, "sfp_ui: cannot build form %s: %s\n", path.c_str(),
                         qUtf8Printable(loader.errorString()));
            return UI_ERR_LOAD_FAILED;
        }
        if (loader.chartsMissing()) {
            std::fprintf(stderr, "sfp_ui: cannot build form %s: its plots need the charts library\n",
                         path.c_str());
            return UI_ERR_LOAD_FAILED;
        }
    }
    FormBindings bindings;
    if (!collectBindings(path, root.get(), &bindings)) return UI_ERR_LOAD_FAILED;

    // A form loaded under another panel becomes a dialog window and is announced as one.
    if (parent != 0) {
        root->setWindowFlag(Qt::Dialog);
        announceAsDialog(root.get());
    }
    PanelRecord record;
    record.root = root.get();
    record.parent = parent;
    record.formFile = path.filename().string();
    record.callback = bindings.panel;
    record.controlCallbacks = std::move(bindings.controls);
    // The panel is registered before its controls are prepared, because the filter and the signal
    // connections need its number.
    const int panel = Registry::instance().addPanel(std::move(record));
    // The filter is a child of the root, so it is deleted with the form.
    prepareControls(panel, root.get(), new PanelEventFilter(panel, root.get()));
    nameControlsByLabels(root.get());

    int menuBar = 0;
    if (auto* window = qobject_cast<QMainWindow*>(root.get()); window != nullptr) {
        // A form can fix the size of its central area only; the window, menu bar included, follows it.
        if (const QWidget* central = window->centralWidget();
            central != nullptr && central->layout() != nullptr &&
            central->layout()->sizeConstraint() == QLayout::SetFixedSize)
            window->layout()->setSizeConstraint(QLayout::SetFixedSize);
        // Only the first menu bar found is registered; a window without one leaves menuBar at 0,
        // and 0 is what its menu callbacks receive.
        if (auto* bar = window->findChild<QMenuBar*>()) {
            menuBar = Registry::instance().addMenuBar({bar, panel});
            Registry::instance().panel(panel)->menuBar = menuBar;
        }
    }
    bindMenuItems(panel, menuBar, root.get(), bindings.menuItems);
    // Reached only after every step has succeeded; from here the registered panel record keeps the
    // tree.
    root.release();
    return panel;
}

}  // namespace sfpui
