/*
 * Reads and writes a control's value, default, text color, dimmed state and label, branching on
 * the kind kindOf reports. A value is a ControlValue holding either a double or a QString. Text
 * kinds take only strings and every other valued kind takes only numbers; a mismatch returns
 * UI_ERR_WRONG_TYPE. Defaults, the chosen text color and a numeric display's blank state are kept
 * as dynamic Qt properties on the widget itself. Writes block the widget's signals, so a value set
 * from code raises no change or commit event.
 */
#include "control_values.h"

#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextEdit>
#include <cmath>

#include "accessibility.h"
#include "control_kind.h"
#include "label_text.h"
#include "led_indicator.h"
#include "list_items.h"
#include "ui_codes.h"

namespace sfpui {

namespace {

// Property names stored on each control, so every control carries its own default and color.
constexpr const char* kDefaultProperty = "sfpui_default";
constexpr const char* kTextColorProperty = "sfpui_textColor";
// Set while a numeric display shows no number.
constexpr const char* kBlankProperty = "sfpui_blank";

// Non-finite input gives 0; other values are clamped to the int range before lround, which rounds
// halves away from zero: 2.5 gives 3, -2.5 gives -3, 1e12 gives 2147483647.
int roundToInt(double value) {
    if (!std::isfinite(value)) return 0;
    return static_cast<int>(std::lround(std::clamp(value, -2147483648.0, 2147483647.0)));
}

// Matches on the item's value, not its position; with duplicate values the first item wins, and -1
// means no item has the value.
int indexOfValue(const QWidget* list, int value) {
    for (int i = 0; i < itemCount(list); ++i)
        if (itemValue(list, i) == value) return i;
    return -1;
}

// Only called for the TextBox kind, which is always one of these two classes.
QString plainText(const QWidget* control) {
    if (const auto* box = qobject_cast<const QPlainTextEdit*>(control)) return box->toPlainText();
    return static_cast<const QTextEdit*>(control)->toPlainText();
}

// The labels in the control's window whose buddy is the control.
QList<QLabel*> buddyLabels(const QWidget* control) {
    // Searches the whole window, not only the control's parent, so a buddy label placed anywhere
    // in the window counts.
    QList<QLabel*> labels;
    for (QLabel* label : control->window()->findChildren<QLabel*>())
        if (label->buddy() == control) labels.append(label);
    return labels;
}

}  // namespace

// Toggles and LEDs read as 1 or 0. A list reads as the value of its selected item, and
// UI_ERR_INDEX_OUT_OF_RANGE when nothing is selected.
int readValue(QWidget* control, ControlValue* value) {
    const ControlKind kind = kindOf(control);
    switch (kind) {
        case ControlKind::Toggle:
            *value = static_cast<QAbstractButton*>(control)->isChecked() ? 1.0 : 0.0;
            return UI_SUCCESS;
        case ControlKind::Numeric:
            // The Numeric kind covers every QAbstractSpinBox; only the double and int spin boxes
            // hold a number, so any other spin box gives UI_ERR_WRONG_TYPE.
            if (const auto* spin = qobject_cast<QDoubleSpinBox*>(control))
                *value = spin->value();
            else if (const auto* intSpin = qobject_cast<QSpinBox*>(control))
                *value = static_cast<double>(intSpin->value());
            else
                return UI_ERR_WRONG_TYPE;
            return UI_SUCCESS;
        case ControlKind::NumericDisplay:
            *value = control->property(kBlankProperty).toBool() ? std::nan("")
                                                                : static_cast<QLCDNumber*>(control)->value();
            return UI_SUCCESS;
        case ControlKind::Led:
            *value = static_cast<LedIndicator*>(control)->isOn() ? 1.0 : 0.0;
            return UI_SUCCESS;
        case ControlKind::TextEntry:
            *value = static_cast<QLineEdit*>(control)->text();
            return UI_SUCCESS;
        case ControlKind::TextMessage:
            *value = static_cast<QLabel*>(control)->text();
            return UI_SUCCESS;
        case ControlKind::TextBox:
            *value = plainText(control);
            return UI_SUCCESS;
        case ControlKind::ListBox:
        case ControlKind::Ring: {
            const int index = selectedIndex(control);
            if (index < 0) return UI_ERR_INDEX_OUT_OF_RANGE;
            *value = static_cast<double>(itemValue(control, index));
            return UI_SUCCESS;
        }
        case ControlKind::Command:
        case ControlKind::None:
            break;
    }
    return UI_ERR_WRONG_TYPE;
}

int writeValue(QWidget* control, const ControlValue& value) {
    const ControlKind kind = kindOf(control);
    // Checks the variant against the kind before touching the widget: SetCtrlVal with 5 on a line
    // edit, or with text on a spin box, fails here.
    if (kind == ControlKind::Command || kind == ControlKind::None ||
        isTextKind(kind) != std::holds_alternative<QString>(value))
        return UI_ERR_WRONG_TYPE;
    // Blocking signals keeps the valueChanged, activated and currentRowChanged handlers from
    // firing, so no callback sees a value written in code.
    const QSignalBlocker blocker(control);
    if (isTextKind(kind)) {
        const QString& text = std::get<QString>(value);
        if (auto* entry = qobject_cast<QLineEdit*>(control))
            entry->setText(text);
        else if (auto* label = qobject_cast<QLabel*>(control))
            label->setText(text);
        else if (auto* box = qobject_cast<QPlainTextEdit*>(control))
            box->setPlainText(text);
        else
            static_cast<QTextEdit*>(control)->setPlainText(text);
        return UI_SUCCESS;
    }
    const double number = std::get<double>(value);
    switch (kind) {
        case ControlKind::Toggle:
            // Any nonzero number checks it, so 0.5 checks the button.
            static_cast<QAbstractButton*>(control)->setChecked(number != 0.0);
            return UI_SUCCESS;
        case ControlKind::Numeric:
            if (auto* spin = qobject_cast<QDoubleSpinBox*>(control))
                spin->setValue(number);
            else if (auto* intSpin = qobject_cast<QSpinBox*>(control))
                intSpin->setValue(roundToInt(number));
            else
                return UI_ERR_WRONG_TYPE;
            return UI_SUCCESS;
        case ControlKind::NumericDisplay:
            // NaN blanks the display, and the property remembers that so readValue returns NaN and
            // not what the empty display would report.
            control->setProperty(kBlankProperty, std::isnan(number));
            if (std::isnan(number))
                static_cast<QLCDNumber*>(control)->display(QString());
            else
                static_cast<QLCDNumber*>(control)->display(number);
            return UI_SUCCESS;
        case ControlKind::Led:
            static_cast<LedIndicator*>(control)->setOn(number != 0.0);
            return UI_SUCCESS;
        case ControlKind::ListBox:
        case ControlKind::Ring: {
            // The number is rounded and then matched against item values: 2.6 selects the first
            // item whose value is 3.
            const int index = indexOfValue(control, roundToInt(number));
            if (index < 0) return UI_ERR_INDEX_OUT_OF_RANGE;
            selectIndex(control, index);
            return UI_SUCCESS;
        }
        default:
            return UI_ERR_WRONG_TYPE;
    }
}

// Captures the present value as the default. If the read fails (a command, or a list with no
// selection), no default is stored and readDefault will report none.
void recordDefault(QWidget* control) {
    ControlValue value;
    if (readValue(control, &value) == UI_SUCCESS) {
        if (const auto* number = std::get_if<double>(&value))
            control->setProperty(kDefaultProperty, *number);
        else
            control->setProperty(kDefaultProperty, std::get<QString>(value));
    }
}

// Stores the default without changing what the control shows, under the same number-or-text rule
// as writeValue; a list default is not checked against the items here.
int setDefault(QWidget* control, const ControlValue& value) {
    const ControlKind kind = kindOf(control);
    if (kind == ControlKind::Command || kind == ControlKind::None ||
        isTextKind(kind) != std::holds_alternative<QString>(value))
        return UI_ERR_WRONG_TYPE;
    if (const auto* number = std::get_if<double>(&value))
        control->setProperty(kDefaultProperty, *number);
    else
        control->setProperty(kDefaultProperty, std::get<QString>(value));
    return UI_SUCCESS;
}

// With no stored default a command reports UI_ERR_WRONG_TYPE and any other control
// UI_ERR_INDEX_OUT_OF_RANGE. The stored type alone decides whether text or a number comes back.
int readDefault(QWidget* control, ControlValue* value) {
    const QVariant stored = control->property(kDefaultProperty);
    if (!stored.isValid())
        return kindOf(control) == ControlKind::Command ? UI_ERR_WRONG_TYPE : UI_ERR_INDEX_OUT_OF_RANGE;
    if (stored.typeId() == QMetaType::QString)
        *value = stored.toString();
    else
        *value = stored.toDouble();
    return UI_SUCCESS;
}

// Goes through writeValue, so no events are raised, and a list default whose value no longer
// matches an item gives UI_ERR_INDEX_OUT_OF_RANGE.
int restoreDefault(QWidget* control) {
    ControlValue value;
    if (const int status = readDefault(control, &value); status < 0) return status;
    return writeValue(control, value);
}

void setTextColor(QWidget* control, int rgb) {
    // The raw int is kept so textColor returns exactly what was set; only the low 24 bits pick the
    // color, e.g. 0xFF0000 is red. The Disabled group is left alone, so a dimmed control keeps its
    // grey text.
    control->setProperty(kTextColorProperty, rgb);
    QPalette palette = control->palette();
    const QColor color = QColor::fromRgb(static_cast<QRgb>(rgb & 0xFFFFFF));
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            palette.setColor(group, role, color);
    control->setPalette(palette);
}

int textColor(const QWidget* control) {
    const QVariant stored = control->property(kTextColorProperty);
    // With no color ever set, the palette answers: a text message uses WindowText, other controls
    // Text, with the alpha byte masked off.
    if (stored.isValid()) return stored.toInt();
    const QPalette::ColorRole role =
        kindOf(control) == ControlKind::TextMessage ? QPalette::WindowText : QPalette::Text;
    return static_cast<int>(control->palette().color(QPalette::Active, role).rgb() & 0xFFFFFF);
}

void setDimmed(QWidget* control, bool dimmed) {
    control->setEnabled(!dimmed);
    // Buddy labels follow the control, so a dimmed field's label greys out with it.
    for (QLabel* label : buddyLabels(control)) label->setEnabled(!dimmed);
}

// WA_ForceDisabled is set only by an explicit setEnabled(false) on this widget, so a control
// disabled only through a disabled parent reads as not dimmed.
bool isDimmed(const QWidget* control) { return control->testAttribute(Qt::WA_ForceDisabled); }

// A button carries its own label; any other control uses its first buddy label, and without one
// the attribute is invalid for it.
int readLabel(QWidget* control, QString* label) {
    if (const auto* button = qobject_cast<QAbstractButton*>(control)) {
        *label = labelFromQt(button->text());
        return UI_SUCCESS;
    }
    const QList<QLabel*> labels = buddyLabels(control);
    if (labels.isEmpty()) return UI_ERR_INVALID_ATTRIBUTE;
    *label = labelFromQt(labels.first()->text());
    return UI_SUCCESS;
}

int writeLabel(QWidget* control, const QString& label) {
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(labelToQt(label));
        return UI_SUCCESS;
    }
    const QList<QLabel*> labels = buddyLabels(control);
    if (labels.isEmpty()) return UI_ERR_INVALID_ATTRIBUTE;
    labels.first()->setText(labelToQt(label));
    // After the label text changes, renameByLabel receives the text now on the label.
    renameByLabel(control, labels.first()->text());
    return UI_SUCCESS;
}

}  // namespace sfpui
