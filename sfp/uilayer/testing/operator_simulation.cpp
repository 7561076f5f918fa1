/*
 * Drives panel controls as an operator would, by sending key and mouse events or emitting the
 * signals a real interaction emits. Each Operate function looks the control or panel up through
 * the registry and returns negative lookup statuses unchanged. Most also refuse a hidden or
 * disabled control with UI_ERR_NOT_OPERABLE, then dispatch on the control's kind. QPointer guards
 * stop further events from going to a widget that a callback deleted partway through an operation.
 */
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <algorithm>

#include "control_kind.h"
#include "key_codes.h"
#include "list_items.h"
#include "panel_registry.h"
#include "ui_codes.h"
#include "ui_operator.h"

using sfpui::ControlKind;

namespace {

// A failed lookup passes its negative status through. Otherwise *widget is set and must be both
// enabled and visible.
int lookUpOperable(const char* operation, int panel, const char* control, QWidget** widget) {
    if (const int status = sfpui::lookUpControl(operation, panel, control, widget); status < 0) return status;
    return (*widget)->isEnabled() && (*widget)->isVisible() ? UI_SUCCESS : UI_ERR_NOT_OPERABLE;
}

// Both events are sent synchronously, so key filters and handlers have run before this returns.
void pressKey(QWidget* widget, int key) {
    const auto press = sfpui::keyEventFor(key, QEvent::KeyPress);
    QCoreApplication::sendEvent(widget, press.get());
    const auto release = sfpui::keyEventFor(key, QEvent::KeyRelease);
    QCoreApplication::sendEvent(widget, release.get());
}

// The widget a real pointer would hit at the centre of `widget`.
int click(QWidget* widget, bool twice) {
    const QPoint centre = widget->rect().center();
    // childAt finds the deepest child under the centre point, such as a label on a panel. With
    // none, the widget itself takes the click.
    QWidget* target = widget->childAt(centre);
    if (target == nullptr) target = widget;
    // A handler run by the press may delete the target. The guard then skips the remaining events.
    const QPointer<QWidget> guard(target);
    // The event position must be in the target's own coordinates, while the global position comes
    // from the outer widget.
    const QPointF local = target->mapFrom(widget, centre);
    const QPointF global = widget->mapToGlobal(centre);
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        if (guard.isNull()) return;
        QMouseEvent event(type, local, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    // The release carries NoButton because no button is held after it. A double click repeats Qt's
    // press, release, double-click, release order.
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    if (twice) {
        send(QEvent::MouseButtonDblClick, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
    }
    return UI_SUCCESS;
}

}  // namespace

int OperateCommit(int panel, const char* control) {
    QWidget* widget = nullptr;
    if (const int status = lookUpOperable("OperateCommit", panel, control, &widget); status < 0)
        return status;
    // The static_casts below rely on kindOf matching the widget's real class for each kind.
    switch (sfpui::kindOf(widget)) {
        case ControlKind::Command:
        case ControlKind::Toggle:
            static_cast<QAbstractButton*>(widget)->click();
            return UI_SUCCESS;
        case ControlKind::Numeric:
        case ControlKind::TextEntry:
            pressKey(widget, UI_KEY_ENTER);
            return UI_SUCCESS;
        case ControlKind::Ring: {
            auto* ring = static_cast<QComboBox*>(widget);
            // Emitting activated with the current index behaves as if the operator chose the shown
            // entry again.
            Q_EMIT ring->activated(ring->currentIndex());
            return UI_SUCCESS;
        }
        case ControlKind::ListBox: {
            auto* list = static_cast<QListWidget*>(widget);
            // A list with no current item has nothing to activate.
            if (list->currentItem() == nullptr) return UI_ERR_INDEX_OUT_OF_RANGE;
            Q_EMIT list->itemActivated(list->currentItem());
            return UI_SUCCESS;
        }
        default:
            return UI_ERR_WRONG_TYPE;
    }
}

int QueueOperatorCommit(int panel, const char* control) {
    QWidget* widget = nullptr;
    // This uses lookUpControl rather than the operability check. Enabled and visible are only
    // checked by OperateCommit when the queued call runs, and its status is discarded.
    if (const int status = sfpui::lookUpControl("QueueOperatorCommit", panel, control, &widget); status < 0)
        return status;
    // The control name is copied into a QByteArray so the caller's string may go away after
    // return. Because the widget is the context object, the call is dropped if the widget is
    // destroyed first.
    QMetaObject::invokeMethod(
        widget, [panel, name = QByteArray(control)] { OperateCommit(panel, name.constData()); },
        Qt::QueuedConnection);
    return UI_SUCCESS;
}

int OperateKey(int panel, const char* control, int key) {
    QWidget* widget = nullptr;
    if (const int status = lookUpOperable("OperateKey", panel, control, &widget); status < 0) return status;
    // A compound control that forwards focus to an inner editor receives the keys on that editor.
    pressKey(widget->focusProxy() != nullptr ? widget->focusProxy() : widget, key);
    return UI_SUCCESS;
}

int OperateType(int panel, const char* control, const char* text) {
    QWidget* widget = nullptr;
    if (const int status = lookUpOperable("OperateType", panel, control, &widget); status < 0) return status;
    // Selecting everything first makes the typed text replace the old contents rather than add to
    // them.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget))
        spin->selectAll();
    else if (auto* entry = qobject_cast<QLineEdit*>(widget))
        entry->selectAll();
    else
        return UI_ERR_WRONG_TYPE;
    // Focus is set so handling that depends on the focused widget sees this control.
    widget->setFocus(Qt::OtherFocusReason);
    const QPointer<QWidget> guard(widget);
    const char* typed = text != nullptr ? text : "";
    // With empty text, Backspace deletes the selection, leaving the field empty.
    if (*typed == '\0') pressKey(widget, UI_KEY_BACKSPACE);
    // Each byte is sent as a key code. The unsigned char cast keeps bytes of 0x80 and above
    // positive. Typing stops if a key handler deleted the widget.
    for (const char* c = typed; *c != '\0' && !guard.isNull(); ++c)
        pressKey(widget, static_cast<unsigned char>(*c));
    return UI_SUCCESS;
}

int OperateEnterValue(int panel, const char* control, const char* text) {
    if (const int status = OperateType(panel, control, text); status < 0) return status;
    QWidget* widget = nullptr;
    // OperateType does not hand back the widget, so it is looked up again here.
    sfpui::lookUpControl("OperateEnterValue", panel, control, &widget);
    pressKey(widget, UI_KEY_ENTER);
    return UI_SUCCESS;
}

int OperateAccessKey(int panel, char letter) {
    sfpui::PanelRecord* record = nullptr;
    if (const int status = sfpui::lookUpPanel("OperateAccessKey", panel, &record); status < 0) return status;
    QWidget* window = record->root;
    if (!window->isVisible()) return UI_ERR_NOT_OPERABLE;
    // Shortcuts go to the active window only.
    window->activateWindow();
    // This makes Qt treat the window as active at once, without waiting for the window system to
    // confirm the activation.
    QApplication::setActiveWindow(window);
    // The key goes to the focused child if there is one, as a real key press would.
    QWidget* target = window->focusWidget() != nullptr ? window->focusWidget() : window;
    const QPointer<QWidget> guard(window);
    // The letter is mapped to a Qt key by its offset from 'A'. For example, 'c' becomes 'C', which
    // gives Key_A + 2, that is Key_C.
    QTest::keyClick(target, static_cast<Qt::Key>(Qt::Key_A + (QChar(letter).toUpper().unicode() - u'A')),
                    Qt::AltModifier);
    // A button pressed by its access key clicks once its pressed look has shown.
    QDeadlineTimer deadline(10000);
    // This is true while any button under the window is down, and false once the window is gone,
    // which ends the wait. The loop processes events in slices of at most 50 ms for up to 10 s,
    // and success is returned either way.
    const auto pressed = [&guard] {
        if (guard.isNull()) return false;
        const auto buttons = guard->findChildren<QAbstractButton*>();
        return std::any_of(buttons.begin(), buttons.end(),
                           [](const QAbstractButton* b) { return b->isDown(); });
    };
    while (pressed() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return UI_SUCCESS;
}

int OperateSelect(int panel, const char* control, int index) {
    QWidget* widget = nullptr;
    if (const int status = lookUpOperable("OperateSelect", panel, control, &widget); status < 0)
        return status;
    if (!sfpui::isListKind(sfpui::kindOf(widget))) return UI_ERR_WRONG_TYPE;
    // For example, with three entries only indexes 0 to 2 are accepted.
    if (index < 0 || index >= sfpui::itemCount(widget)) return UI_ERR_INDEX_OUT_OF_RANGE;
    if (auto* ring = qobject_cast<QComboBox*>(widget)) {
        // setCurrentIndex alone does not emit activated, because Qt emits that only for user
        // choices. So activated is emitted here as well, for handlers that listen to it.
        ring->setCurrentIndex(index);
        Q_EMIT ring->activated(index);
    } else {
        sfpui::selectIndex(widget, index);
    }
    return UI_SUCCESS;
}

int OperateClick(int panel, const char* control) {
    // A null control clicks the panel's own surface. For this, only the root's visibility is
    // checked.
    if (control == nullptr) {
        sfpui::PanelRecord* record = nullptr;
        if (const int status = sfpui::lookUpPanel("OperateClick", panel, &record); status < 0) return status;
        return record->root->isVisible() ? click(record->root, false) : UI_ERR_NOT_OPERABLE;
    }
    QWidget* widget = nullptr;
    if (const int status = lookUpOperable("OperateClick", panel, control, &widget); status < 0) return status;
    return click(widget, false);
}

int OperateDoubleClick(int panel, const char* control) {
    QWidget* widget = nullptr;
    if (const int status = lookUpOperable("OperateDoubleClick", panel, control, &widget); status < 0)
        return status;
    return click(widget, true);
}

int OperateClosePanel(int panel) {
    sfpui::PanelRecord* record = nullptr;
    if (const int status = sfpui::lookUpPanel("OperateClosePanel", panel, &record); status < 0) return status;
    // close() sends a close event, which the panel's handlers may still refuse. The return value
    // is not checked.
    record->root->close();
    return UI_SUCCESS;
}

int OperateMenuItem(int menuBar, const char* menuItem) {
    QAction* action = nullptr;
    if (const int status = sfpui::lookUpMenuItem("OperateMenuItem", menuBar, menuItem, &action); status < 0)
        return status;
    // A disabled menu bar dims every item on it, even ones that are enabled themselves.
    if (!action->isEnabled() || !sfpui::Registry::instance().menuBar(menuBar)->bar->isEnabled())
        return UI_ERR_NOT_OPERABLE;  // the item or its whole menu bar is dimmed
    // Only menus that hold the action directly are checked. If any of their menu entries is
    // disabled, the item is refused.
    for (QObject* holder : action->associatedObjects())
        if (const auto* menu = qobject_cast<QMenu*>(holder);
            menu != nullptr && !menu->menuAction()->isEnabled())
            return UI_ERR_NOT_OPERABLE;  // a dimmed menu cannot be opened
    // trigger() emits triggered, as a selection from an open menu would.
    action->trigger();
    return UI_SUCCESS;
}
