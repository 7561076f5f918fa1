/*
 * Implements the program-facing calls for control values, defaults and attributes. Each call finds
 * the widget through lookUpControl, passing its own name for error reports, and returns any
 * negative status unchanged before handing the widget to the sfpui value functions. Int overloads
 * widen to double, and int getters round back through toInt; string overloads turn UTF-8 into
 * QString with a null pointer taken as empty. Typed getters fail with UI_ERR_WRONG_TYPE when the
 * control holds the other kind of value.
 */
#include <QDoubleSpinBox>
#include <QSignalBlocker>
#include <QSpinBox>
#include <cmath>

#include "control_kind.h"
#include "control_values.h"
#include "panel_registry.h"
#include "ui_codes.h"
#include "ui_controls.h"

using sfpui::ControlValue;
using sfpui::lookUpControl;

namespace {

// The operation name only labels lookUpControl's error reports; the write itself is writeValue's.
int setValue(const char* operation, int panel, const char* control, const ControlValue& value) {
    QWidget* widget = nullptr;
    if (const int status = lookUpControl(operation, panel, control, &widget); status < 0) return status;
    return sfpui::writeValue(widget, value);
}

int getValue(const char* operation, int panel, const char* control, ControlValue* value) {
    QWidget* widget = nullptr;
    if (const int status = lookUpControl(operation, panel, control, &widget); status < 0) return status;
    return sfpui::readValue(widget, value);
}

// The number or the text a value holds; UI_ERR_WRONG_TYPE when it holds the other kind.
int numberOf(const ControlValue& held, double* number) {
    if (!std::holds_alternative<double>(held)) return UI_ERR_WRONG_TYPE;
    *number = std::get<double>(held);
    return UI_SUCCESS;
}

int textOf(const ControlValue& held, std::string* text) {
    if (!std::holds_alternative<QString>(held)) return UI_ERR_WRONG_TYPE;
    *text = std::get<QString>(held).toStdString();
    return UI_SUCCESS;
}

// Same rounding as the value layer: NaN and infinities give 0, -2.5 gives -3, and values beyond
// the int range clamp to its ends.
int toInt(double value) {
    return std::isfinite(value)
               ? static_cast<int>(std::lround(std::clamp(value, -2147483648.0, 2147483647.0)))
               : 0;
}

// Minimum and maximum of a numeric control.
int setLimit(QWidget* widget, int attribute, double value) {
    // Moving a limit can pull the current value inside it, which would emit valueChanged and reach
    // the control's callback; blocking keeps that change silent.
    const QSignalBlocker blocker(widget);
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(widget)) {
        // Callers pass only UI_ATTR_MIN_VALUE or UI_ATTR_MAX_VALUE, so every other attribute means
        // the maximum here.
        attribute == UI_ATTR_MIN_VALUE ? spin->setMinimum(value) : spin->setMaximum(value);
        return UI_SUCCESS;
    }
    if (auto* intSpin = qobject_cast<QSpinBox*>(widget)) {
        // An int spin box takes the rounded limit: 9.6 becomes 10.
        attribute == UI_ATTR_MIN_VALUE ? intSpin->setMinimum(toInt(value))
                                       : intSpin->setMaximum(toInt(value));
        return UI_SUCCESS;
    }
    // Only spin boxes holding a number have limits; every other control rejects the attribute.
    return UI_ERR_INVALID_ATTRIBUTE;
}

int getLimit(QWidget* widget, int attribute, double* value) {
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(widget)) {
        *value = attribute == UI_ATTR_MIN_VALUE ? spin->minimum() : spin->maximum();
        return UI_SUCCESS;
    }
    if (auto* intSpin = qobject_cast<QSpinBox*>(widget)) {
        *value = attribute == UI_ATTR_MIN_VALUE ? intSpin->minimum() : intSpin->maximum();
        return UI_SUCCESS;
    }
    return UI_ERR_INVALID_ATTRIBUTE;
}

// Shared by the int and double setters. A numeric default on a text control is refused by
// setDefault with UI_ERR_WRONG_TYPE.
int setNumericAttribute(int panel, const char* control, int attribute, double value) {
    QWidget* widget = nullptr;
    if (const int status = lookUpControl("SetCtrlAttribute", panel, control, &widget); status < 0)
        return status;
    switch (attribute) {
        case UI_ATTR_DIMMED:
            sfpui::setDimmed(widget, value != 0.0);
            return UI_SUCCESS;
        case UI_ATTR_TEXT_COLOR:
            // A color passed as a double is rounded first, e.g. 16711680.0 becomes 0xFF0000.
            sfpui::setTextColor(widget, toInt(value));
            return UI_SUCCESS;
        case UI_ATTR_DEFAULT_VALUE:
            return sfpui::setDefault(widget, value);
        case UI_ATTR_MIN_VALUE:
        case UI_ATTR_MAX_VALUE:
            return setLimit(widget, attribute, value);
        default:
            return UI_ERR_INVALID_ATTRIBUTE;
    }
}

int getNumericAttribute(int panel, const char* control, int attribute, double* value) {
    QWidget* widget = nullptr;
    if (const int status = lookUpControl("GetCtrlAttribute", panel, control, &widget); status < 0)
        return status;
    switch (attribute) {
        case UI_ATTR_DIMMED:
            *value = sfpui::isDimmed(widget) ? 1.0 : 0.0;
            return UI_SUCCESS;
        case UI_ATTR_TEXT_COLOR:
            *value = sfpui::textColor(widget);
            return UI_SUCCESS;
        case UI_ATTR_DEFAULT_VALUE: {
            ControlValue stored;
            if (const int status = sfpui::readDefault(widget, &stored); status < 0) return status;
            // A text default asked for as a number fails here with UI_ERR_WRONG_TYPE.
            return numberOf(stored, value);
        }
        case UI_ATTR_MIN_VALUE:
        case UI_ATTR_MAX_VALUE:
            return getLimit(widget, attribute, value);
        default:
            return UI_ERR_INVALID_ATTRIBUTE;
    }
}

}  // namespace

int SetCtrlVal(int panel, const char* control, int value) {
    return setValue("SetCtrlVal", panel, control, static_cast<double>(value));
}

int SetCtrlVal(int panel, const char* control, double value) {
    return setValue("SetCtrlVal", panel, control, value);
}

int SetCtrlVal(int panel, const char* control, const char* value) {
    // A null pointer is written as an empty string.
    return setValue("SetCtrlVal", panel, control, QString::fromUtf8(value != nullptr ? value : ""));
}

// Reads through the double overload and rounds: 2.5 gives 3, and a blanked display's NaN gives 0.
int GetCtrlVal(int panel, const char* control, int* value) {
    double number = 0.0;
    if (const int status = GetCtrlVal(panel, control, &number); status < 0) return status;
    *value = toInt(number);
    return UI_SUCCESS;
}

int GetCtrlVal(int panel, const char* control, double* value) {
    ControlValue read;
    if (const int status = getValue("GetCtrlVal", panel, control, &read); status < 0) return status;
    return numberOf(read, value);
}

int GetCtrlVal(int panel, const char* control, std::string* value) {
    ControlValue read;
    if (const int status = getValue("GetCtrlVal", panel, control, &read); status < 0) return status;
    // Numeric controls fail here, since they hold a double.
    return textOf(read, value);
}

int DefaultCtrl(int panel, const char* control) {
    QWidget* widget = nullptr;
    if (const int status = lookUpControl("DefaultCtrl", panel, control, &widget); status < 0) return status;
    // Writes the stored default back without raising events; a control with no default returns its
    // readDefault error.
    return sfpui::restoreDefault(widget);
}

int DefaultPanel(int panel) {
    sfpui::PanelRecord* record = nullptr;
    if (const int status = sfpui::lookUpPanel("DefaultPanel", panel, &record); status < 0) return status;
    // Controls without a default (commands, lists the program fills) are left as they are.
    for (QWidget* widget : record->root->findChildren<QWidget*>())
        if (widget->property(sfpui::kControlMarker).toBool()) sfpui::restoreDefault(widget);
    return UI_SUCCESS;
}

int SetCtrlAttribute(int panel, const char* control, int attribute, int value) {
    return setNumericAttribute(panel, control, attribute, static_cast<double>(value));
}

int SetCtrlAttribute(int panel, const char* control, int attribute, double value) {
    return setNumericAttribute(panel, control, attribute, value);
}

int SetCtrlAttribute(int panel, const char* control, int attribute, const char* value) {
    QWidget* widget = nullptr;
    if (const int status = lookUpControl("SetCtrlAttribute", panel, control, &widget); status < 0)
        return status;
    const QString text = QString::fromUtf8(value != nullptr ? value : "");
    switch (attribute) {
        case UI_ATTR_LABEL_TEXT:
            // Buttons take the text themselves; other controls need a buddy label or fail with
            // UI_ERR_INVALID_ATTRIBUTE.
            return sfpui::writeLabel(widget, text);
        case UI_ATTR_DEFAULT_VALUE:
            // A text default on a numeric control fails with UI_ERR_WRONG_TYPE.
            return sfpui::setDefault(widget, text);
        case UI_ATTR_TOOLTIP:
            widget->setToolTip(text);
            return UI_SUCCESS;
        default:
            return UI_ERR_INVALID_ATTRIBUTE;
    }
}

// Reads as a double and rounds, so a text color or limit comes back as the nearest int.
int GetCtrlAttribute(int panel, const char* control, int attribute, int* value) {
    double read = 0.0;
    if (const int status = getNumericAttribute(panel, control, attribute, &read); status < 0) return status;
    *value = toInt(read);
    return UI_SUCCESS;
}

int GetCtrlAttribute(int panel, const char* control, int attribute, double* value) {
    return getNumericAttribute(panel, control, attribute, value);
}

int GetCtrlAttribute(int panel, const char* control, int attribute, std::string* value) {
    QWidget* widget = nullptr;
    if (const int status = lookUpControl("GetCtrlAttribute", panel, control, &widget); status < 0)
        return status;
    switch (attribute) {
        case UI_ATTR_LABEL_TEXT: {
            QString label;
            if (const int status = sfpui::readLabel(widget, &label); status < 0) return status;
            *value = label.toStdString();
            return UI_SUCCESS;
        }
        case UI_ATTR_DEFAULT_VALUE: {
            ControlValue stored;
            if (const int status = sfpui::readDefault(widget, &stored); status < 0) return status;
            // A numeric default asked for as text fails here with UI_ERR_WRONG_TYPE.
            return textOf(stored, value);
        }
        case UI_ATTR_TOOLTIP:
            *value = widget->toolTip().toStdString();
            return UI_SUCCESS;
        default:
            return UI_ERR_INVALID_ATTRIBUTE;
    }
}
