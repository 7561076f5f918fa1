#include "accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QVariant>

namespace sfpui {

namespace {

constexpr const char* kDialogProperty = "sfpui_dialog";
// Set on a control whose accessible name the layer took from its label, so a new label renames it.
constexpr const char* kNamedByLabelProperty = "sfpui_namedByLabel";

QAccessibleInterface* dialogInterface(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || !widget->property(kDialogProperty).toBool()) return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Dialog);
}

// The text as read aloud: without the access key's "&" ("&&" stands for one "&").
QString spoken(const QString& label) {
    QString text;
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label[i] == u'&' && i + 1 < label.size()) ++i;
        text += label[i];
    }
    return text;
}

}  // namespace

void announceAsDialog(QWidget* root) {
    // Factories installed later are asked first, so this one comes before the widgets' own.
    static const bool installed = [] {
        QAccessible::installFactory(dialogInterface);
        return true;
    }();
    (void)installed;
    root->setProperty(kDialogProperty, true);
}

void nameControlsByLabels(QWidget* root) {
    for (QLabel* label : root->findChildren<QLabel*>()) {
        QWidget* control = label->buddy();
        if (control == nullptr || !control->accessibleName().isEmpty()) continue;
        control->setProperty(kNamedByLabelProperty, true);
        control->setAccessibleName(spoken(label->text()));
    }
}

void renameByLabel(QWidget* control, const QString& label) {
    if (control->property(kNamedByLabelProperty).toBool()) control->setAccessibleName(spoken(label));
}

}  // namespace sfpui
