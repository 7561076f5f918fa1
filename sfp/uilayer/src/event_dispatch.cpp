/*
 * Turns what the operator does on a panel into calls of the program's control and panel callbacks.
 * connectControlSignals wires each control's Qt signals by kind to dispatchControlEvent, and
 * PanelEventFilter intercepts key, mouse, shortcut and close events on the panel's widgets. Each
 * callback runs inside an OperatorActionScope, a stack that GetOperatorAction reads to learn which
 * panel and which control or window started the action. While any CommitRecorder lives, every
 * commit is queued for takeRecordedCommit. A callback may delete its control or discard the panel,
 * so QPointer guards and registry lookups are checked again after each call.
 */
#include "event_dispatch.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QShortcutEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <deque>

#include "control_kind.h"
#include "control_values.h"
#include "key_codes.h"
#include "label_text.h"
#include "numeric_entry.h"
#include "panel_registry.h"
#include "ui_codes.h"
#include "ui_events.h"

namespace sfpui {

namespace {

// One entry of the action stack. The source is a QPointer, so a source deleted during its own
// callback reads back as null.
struct ActionInProgress {
    int panel = 0;
    QPointer<QObject> source;
    long long serial = 0;
};
// Scopes nest when a callback sets off another, so the back entry is always the innermost action.
std::vector<ActionInProgress> actionsInProgress;
// Incremented for every scope and never reset, so the first action is 1 and each later one is
// larger.
long long lastActionSerial = 0;

// What the operator used, as its label shows it.
QString sourceLabel(QObject* source) {
    // A source deleted meanwhile gives an empty label.
    if (source == nullptr) return {};
    if (auto* action = qobject_cast<QAction*>(source))
        return labelFromQt(action->text()).remove(QStringLiteral("__"));
    auto* widget = qobject_cast<QWidget*>(source);
    if (widget != nullptr && widget->isWindow()) return widget->windowTitle();
    QString label;
    // A control without a label falls back to its object name.
    if (widget == nullptr || readLabel(widget, &label) != UI_SUCCESS) return source->objectName();
    label.remove(QStringLiteral("__"));
    // A field's label ends with a colon that the action's name does without.
    return label.endsWith(u':') ? label.chopped(1) : label;
}

// A count and not a flag, so nested recorders keep recording until the last one ends.
int recorders = 0;
std::deque<RecordedCommit> recordedCommits;
// Lets the key that keyPress sends in place of another pass the filter untouched, so it is not
// handed to the callback again.
bool deliveringRewrittenKey = false;

// Set when a spin box commits through its value, so Enter does not commit a second time.
constexpr const char* kCommittedByValue = "sfpui_committedByValue";

// VAL_CHANGED then COMMIT; the commit is skipped if the first callback deleted the control or
// discarded the panel.
void dispatchChange(int panel, QWidget* control) {
    const QPointer<QWidget> guard(control);
    dispatchControlEvent(panel, control, UI_EVENT_VAL_CHANGED);
    if (!guard.isNull() && Registry::instance().panel(panel) != nullptr)
        dispatchControlEvent(panel, control, UI_EVENT_COMMIT);
}

// Callbacks are looked up by the control's object name, as dispatchControlEvent does.
bool hasCallback(int panel, const QWidget* control) {
    const PanelRecord* record = Registry::instance().panel(panel);
    return record != nullptr && record->controlCallbacks.contains(control->objectName());
}

// Enter in a spin box takes the typed text and commits, also when the value stays the same. An
// entry the control refuses stays as typed, and nothing is committed.
bool enterInSpinBox(int panel, QAbstractSpinBox* spin) {
    // Enter is consumed in every case, including when takesTypedEntry reports false and nothing is
    // committed.
    if (!takesTypedEntry(spin)) return true;
    const QPointer<QAbstractSpinBox> guard(spin);
    // Cleared before interpretText: if the typed text changes the value, the valueChanged handler
    // sets it and dispatchChange has committed already. Typing 5 into a box already showing 5
    // changes nothing, so the commit is dispatched below, once.
    spin->setProperty(kCommittedByValue, false);
    spin->interpretText();
    if (!guard.isNull() && !spin->property(kCommittedByValue).toBool())
        dispatchControlEvent(panel, spin, UI_EVENT_COMMIT);
    // The whole entry is selected again so the next typing replaces it.
    if (!guard.isNull()) spin->selectAll();
    return true;
}

// Takes what the operator typed into the panel's numeric entries before `command` acts on them (a
// button used by its access key or by Enter leaves the focus in the entry, which has taken nothing
// yet). An entry the control refuses stops a command of a dialog, and the entry shows why; the
// dialog's close control still closes it, leaving the entry untaken.
bool settleTypedEntries(int panel, QWidget* command) {
    const PanelRecord* record = Registry::instance().panel(panel);
    if (record == nullptr) return false;
    // Only a child panel (parent not 0) can have a command stopped, and never by its close
    // control.
    const bool mayBeStopped = record->parent != 0 && command->objectName() != record->closeControl;
    const QPointer<QWidget> guard(command);
    QAbstractSpinBox* refused = nullptr;
    for (QAbstractSpinBox* spin : record->root->findChildren<QAbstractSpinBox*>()) {
        // Hidden and disabled entries are skipped; only the first refused entry is remembered.
        if (!spin->isEnabled() || !spin->isVisible()) continue;
        switch (typedEntryState(spin)) {
            case TypedEntryState::Settled:
                break;
            case TypedEntryState::Acceptable:
                // interpretText can emit valueChanged and so run callbacks, which may delete the
                // command or discard the panel; the check below ends the loop then.
                spin->interpretText();
                break;
            case TypedEntryState::Refused:
                if (refused == nullptr) refused = spin;
                break;
        }
        if (guard.isNull() || Registry::instance().panel(panel) == nullptr) return false;
    }
    // On a top-level panel, or for the close control, a refused entry is left as typed and the
    // command still runs.
    if (refused == nullptr || !mayBeStopped) return true;
    refused->setFocus(Qt::OtherFocusReason);
    // Called here to make the entry show why it was refused; returning false stops the command.
    takesTypedEntry(refused);
    return false;
}

// The panel's default command: a push button the form marks "default", operable now.
QPushButton* defaultCommand(QWidget* root) {
    // Takes the first match in findChildren order if several buttons are marked default.
    for (QPushButton* button : root->findChildren<QPushButton*>())
        if (button->isDefault() && button->isEnabled() && button->isVisible()) return button;
    return nullptr;
}

// Enter that no control took presses the default command, unless it committed the text entry or
// the list entry it was pressed in.
bool enterForDefault(int panel, QWidget* root, QWidget* origin) {
    QPushButton* command = defaultCommand(root);
    if (command == nullptr) return false;
    const ControlKind kind = origin != nullptr ? kindOf(origin) : ControlKind::None;
    // Enter in a text entry or list that has a callback commits that control (returnPressed,
    // itemActivated), so it does not also press the default command.
    if ((kind == ControlKind::TextEntry || kind == ControlKind::ListBox) && hasCallback(panel, origin))
        return false;
    // click emits clicked, so the command runs through its usual path: entries are settled, then
    // COMMIT is dispatched.
    command->click();
    return true;
}

}  // namespace

// Returns the callback's result, or 0 when the panel is gone or the control has no callback. A
// commit is recorded even for a control without a callback.
int dispatchControlEvent(int panel, QWidget* control, int event, int eventData1, int* eventData2) {
    PanelRecord* record = Registry::instance().panel(panel);
    if (record == nullptr) return 0;
    const QString name = control->objectName();
    if (event == UI_EVENT_COMMIT && recorders > 0) recordedCommits.push_back({panel, name});
    const auto callback = record->controlCallbacks.find(name);
    if (callback == record->controlCallbacks.end()) return 0;
    // Kept in a local so the name pointer handed to the callback stays valid for the whole call.
    const QByteArray utf8 = name.toUtf8();
    // The scope lasts exactly as long as the callback, so GetOperatorAction inside it sees this
    // control.
    const OperatorActionScope action(panel, control);
    return callback->second(panel, utf8.constData(), event, eventData1, eventData2);
}

void connectControlSignals(int panel, QWidget* control) {
    switch (kindOf(control)) {
        case ControlKind::Command:
            // A command commits only after the panel's typed entries are settled and none stops
            // it.
            QObject::connect(static_cast<QAbstractButton*>(control), &QAbstractButton::clicked, control,
                             [panel, control] {
                                 if (settleTypedEntries(panel, control))
                                     dispatchControlEvent(panel, control, UI_EVENT_COMMIT);
                             });
            break;
        case ControlKind::Toggle:
            // clicked has already flipped the toggle; if settling stops the action, the state is
            // flipped back with signals blocked, so no event follows.
            QObject::connect(static_cast<QAbstractButton*>(control), &QAbstractButton::clicked, control,
                             [panel, control] {
                                 auto* toggle = static_cast<QAbstractButton*>(control);
                                 const QPointer<QAbstractButton> guard(toggle);
                                 if (settleTypedEntries(panel, control)) {
                                     dispatchChange(panel, control);
                                 } else if (!guard.isNull()) {
                                     const QSignalBlocker blocker(toggle);
                                     toggle->setChecked(!toggle->isChecked());
                                 }
                             });
            break;
        case ControlKind::Numeric: {
            auto* spin = static_cast<QAbstractSpinBox*>(control);
            // With keyboard tracking off, valueChanged comes on Enter, focus loss or stepping, not
            // on each keystroke.
            spin->setKeyboardTracking(false);
            const auto changed = [panel, spin] {
                // Marks the commit made through the value so enterInSpinBox does not commit a
                // second time.
                spin->setProperty(kCommittedByValue, true);
                dispatchChange(panel, spin);
            };
            // Spin boxes of other classes get no connection and raise no events.
            if (auto* doubleSpin = qobject_cast<QDoubleSpinBox*>(control))
                QObject::connect(doubleSpin, &QDoubleSpinBox::valueChanged, control, changed);
            else if (auto* intSpin = qobject_cast<QSpinBox*>(control))
                QObject::connect(intSpin, &QSpinBox::valueChanged, control, changed);
            break;
        }
        case ControlKind::TextEntry: {
            auto* entry = static_cast<QLineEdit*>(control);
            // returnPressed commits; textEdited fires only for operator edits, not setText, and
            // reports each edit as VAL_CHANGED.
            QObject::connect(entry, &QLineEdit::returnPressed, control,
                             [panel, control] { dispatchControlEvent(panel, control, UI_EVENT_COMMIT); });
            QObject::connect(entry, &QLineEdit::textEdited, control, [panel, control] {
                dispatchControlEvent(panel, control, UI_EVENT_VAL_CHANGED);
            });
            break;
        }
        case ControlKind::Ring:
            // activated fires on an operator choice even if the same item is chosen again, and
            // never for selections made in code.
            QObject::connect(static_cast<QComboBox*>(control), &QComboBox::activated, control,
                             [panel, control] { dispatchChange(panel, control); });
            break;
        case ControlKind::ListBox: {
            auto* list = static_cast<QListWidget*>(control);
            // Each change of the current row is a VAL_CHANGED; only activating an item commits.
            QObject::connect(list, &QListWidget::currentRowChanged, control, [panel, control] {
                dispatchControlEvent(panel, control, UI_EVENT_VAL_CHANGED);
            });
            QObject::connect(list, &QListWidget::itemActivated, control,
                             [panel, control] { dispatchControlEvent(panel, control, UI_EVENT_COMMIT); });
            break;
        }
        default:
            break;
    }
}

bool PanelEventFilter::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Once the panel is discarded, every event passes through to Qt unfiltered.
    if (widget == nullptr || Registry::instance().panel(panel_) == nullptr) return false;
    switch (event->type()) {
        case QEvent::KeyPress:
            return keyPress(widget, event);
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return mousePress(widget, event);
        case QEvent::Shortcut:
            return labelShortcut(widget, event);
        case QEvent::Close:
            // Only a close of the panel's own window is taken over.
            if (widget != Registry::instance().panel(panel_)->root) return false;
            event->ignore();  // the panel stays; only its close control may discard it
            // Returns true, so the close never reaches Qt's default handling.
            return closeRequest(widget);
        default:
            return false;
    }
}

bool PanelEventFilter::keyPress(QWidget* watched, QEvent* event) {
    // The replacement key sent from below reaches the widget as an ordinary key.
    if (deliveringRewrittenKey) return false;
    const PanelRecord* record = Registry::instance().panel(panel_);
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const int key = keyCodeOf(*keyEvent);
    // The root sees a key only after no control accepted it and it propagated up.
    if (watched == record->root) {
        // A key no control took: Esc closes a child panel like its close box, Enter presses the
        // default command.
        if (key == UI_KEY_ESC && record->parent != 0 &&
            (!record->closeControl.isEmpty() || record->callback != nullptr))
            return closeRequest(watched);
        // The origin is taken and cleared, so a later key does not reuse a control from an earlier
        // one.
        const QPointer<QWidget> origin = keyOrigin_;
        keyOrigin_ = nullptr;
        if (key == UI_KEY_ENTER) return enterForDefault(panel_, watched, origin);
        return false;
    }
    QWidget* control = controlOf(watched);
    if (control == nullptr || (control != watched && control->focusProxy() != watched))
        return false;  // reached here by propagation, or no control
    if (kindOf(control) != ControlKind::None) keyOrigin_ = control;  // not a group it travels through
    const QPointer<QWidget> guard(control);
    // A key of 0 has no code to report, so the callback is not asked about it.
    if (key != 0 && hasCallback(panel_, control)) {
        int rewritten = key;
        // A callback returning 1 swallows the key; writing another code into eventData2 replaces
        // it, and the original is consumed while the replacement is sent.
        if (dispatchControlEvent(panel_, control, UI_EVENT_KEYPRESS, key, &rewritten) == 1 || guard.isNull())
            return true;
        if (rewritten != key) {
            const auto replacement = keyEventFor(rewritten, QEvent::KeyPress);
            deliveringRewrittenKey = true;
            // sendEvent delivers at once, so the flag covers exactly that delivery.
            QCoreApplication::sendEvent(watched, replacement.get());
            deliveringRewrittenKey = false;
            return true;
        }
    }
    if (key == UI_KEY_ENTER) {
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(control)) return enterInSpinBox(panel_, spin);
        // Enter on a command presses it, as Space does.
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            // Auto-repeat is ignored so holding Enter presses the command once.
            if (!keyEvent->isAutoRepeat()) button->click();
            return true;
        }
    }
    return false;
}

// A label's access key takes the keyboard to its numeric entry with the whole entry selected, as Tab
// does, also when the entry has the keyboard already: what the operator types then replaces it.
bool PanelEventFilter::labelShortcut(QWidget* watched, QEvent* event) {
    const auto* label = qobject_cast<QLabel*>(watched);
    auto* spin = label != nullptr ? qobject_cast<QAbstractSpinBox*>(label->buddy()) : nullptr;
    // Ambiguous shortcuts and labels without a spin box buddy are left to Qt's usual handling.
    if (spin == nullptr || static_cast<QShortcutEvent*>(event)->isAmbiguous() || !spin->isEnabled())
        return false;
    spin->setFocus(Qt::ShortcutFocusReason);
    spin->selectAll();
    return true;
}

bool PanelEventFilter::mousePress(QWidget* watched, QEvent* event) {
    auto* mouseEvent = static_cast<QMouseEvent*>(event);
    if (mouseEvent->button() != Qt::LeftButton ||
        watched->childAt(mouseEvent->position().toPoint()) != nullptr)
        return false;  // only the innermost widget under the pointer reports a click
    const int code =
        event->type() == QEvent::MouseButtonDblClick ? UI_EVENT_LEFT_DOUBLE_CLICK : UI_EVENT_LEFT_CLICK;
    const QPointer<QWidget> guard(watched);
    if (QWidget* control = controlOf(watched); control != nullptr && hasCallback(panel_, control)) {
        // A control callback returning 1 swallows the click; otherwise the panel callback is also
        // told of it.
        if (dispatchControlEvent(panel_, control, code) == 1 || guard.isNull()) return true;
    }
    const PanelRecord* record = Registry::instance().panel(panel_);
    if (record == nullptr) return true;
    if (record->callback != nullptr) {
        const OperatorActionScope action(panel_, record->root);
        record->callback(panel_, code);
        // The click is consumed only if the callback deleted the widget or discarded the panel;
        // otherwise Qt handles it too.
        return guard.isNull() || Registry::instance().panel(panel_) == nullptr;
    }
    return false;
}

bool PanelEventFilter::closeRequest(QWidget* root) {
    const PanelRecord* record = Registry::instance().panel(panel_);
    // A close control is dispatched a commit only while enabled, as if the operator had pressed
    // it; with none, the panel callback gets UI_EVENT_CLOSE.
    if (!record->closeControl.isEmpty()) {
        if (QWidget* control = root->findChild<QWidget*>(record->closeControl);
            control != nullptr && control->isEnabled())
            dispatchControlEvent(panel_, control, UI_EVENT_COMMIT);
    } else if (record->callback != nullptr) {
        const OperatorActionScope action(panel_, root);
        record->callback(panel_, UI_EVENT_CLOSE);
    }
    // Always true: the close is consumed whether or not anything was dispatched.
    return true;
}

OperatorActionScope::OperatorActionScope(int panel, QObject* source) {
    // Pushes and the destructor pops, so scopes must end in reverse order of creation, as stack
    // objects do.
    actionsInProgress.push_back({panel, source, ++lastActionSerial});
}

OperatorActionScope::~OperatorActionScope() { actionsInProgress.pop_back(); }

CommitRecorder::CommitRecorder() { ++recorders; }
CommitRecorder::~CommitRecorder() { --recorders; }

// Commits come out in the order they were dispatched.
std::optional<RecordedCommit> takeRecordedCommit() {
    if (recordedCommits.empty()) return std::nullopt;
    RecordedCommit commit = recordedCommits.front();
    recordedCommits.pop_front();
    return commit;
}

bool hasRecordedCommit() { return !recordedCommits.empty(); }

void forgetRecordedCommits(int panel) {
    // Drops only the named panel's pending commits; others stay in order.
    std::erase_if(recordedCommits, [panel](const RecordedCommit& commit) { return commit.panel == panel; });
}

void forgetRecordedCommits() { recordedCommits.clear(); }

}  // namespace sfpui

// False outside any callback. Inside, the innermost action is reported, with an empty label if its
// source was deleted.
bool GetOperatorAction(OperatorAction* action) {
    if (sfpui::actionsInProgress.empty()) return false;
    const sfpui::ActionInProgress& current = sfpui::actionsInProgress.back();
    action->panel = current.panel;
    action->label = sfpui::sourceLabel(current.source).toStdString();
    action->serial = current.serial;
    return true;
}
