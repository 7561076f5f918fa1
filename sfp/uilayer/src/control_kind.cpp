/*
 * Sorts a Qt widget into a ControlKind by testing its class in a fixed order, and answers three
 * questions about a kind: whether it holds text, whether it holds a list of valued items, and
 * whether it takes a callback. The reading, writing and signal wiring elsewhere in the layer all
 * branch on the kind kindOf returns.
 */
#include "control_kind.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "led_indicator.h"

namespace sfpui {

ControlKind kindOf(const QWidget* widget) {
    // Buttons are tested first, and checkability decides the kind, so a checkable push button
    // counts as a Toggle and not as a Command.
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->isCheckable() ? ControlKind::Toggle : ControlKind::Command;
    if (qobject_cast<const QAbstractSpinBox*>(widget) != nullptr) return ControlKind::Numeric;
    if (qobject_cast<const QLCDNumber*>(widget) != nullptr) return ControlKind::NumericDisplay;
    if (qobject_cast<const QLineEdit*>(widget) != nullptr) return ControlKind::TextEntry;
    if (qobject_cast<const QLabel*>(widget) != nullptr) return ControlKind::TextMessage;
    // Plain and rich text editors share one kind; both are read and written as plain text.
    if (qobject_cast<const QPlainTextEdit*>(widget) != nullptr ||
        qobject_cast<const QTextEdit*>(widget) != nullptr)
        return ControlKind::TextBox;
    if (qobject_cast<const LedIndicator*>(widget) != nullptr) return ControlKind::Led;
    if (qobject_cast<const QListWidget*>(widget) != nullptr) return ControlKind::ListBox;
    if (qobject_cast<const QComboBox*>(widget) != nullptr) return ControlKind::Ring;
    // Any widget that matches no test, including a null pointer (qobject_cast yields null for it),
    // is None.
    return ControlKind::None;
}

bool isTextKind(ControlKind kind) {
    return kind == ControlKind::TextEntry || kind == ControlKind::TextMessage || kind == ControlKind::TextBox;
}

bool isListKind(ControlKind kind) { return kind == ControlKind::ListBox || kind == ControlKind::Ring; }

// The kinds that only show something (numeric display, text message, text box) and None return
// false.
bool takesCallback(ControlKind kind) {
    switch (kind) {
        case ControlKind::Command:
        case ControlKind::Toggle:
        case ControlKind::Numeric:
        case ControlKind::TextEntry:
        case ControlKind::ListBox:
        case ControlKind::Ring:
        case ControlKind::Led:  // clicks
            return true;
        default:
            return false;
    }
}

}  // namespace sfpui
