#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <cstdio>
#include <optional>

#include "file_filters.h"
#include "popup_hook.h"
#include "ui_popups.h"
#include "window_placement.h"

namespace {

PopupHook*& popupHook() {
    static PopupHook* hook = nullptr;
    return hook;
}

PopupObserver& popupObserver() {
    static PopupObserver observer = nullptr;
    return observer;
}

// A file dialog's answer from the hook: 1 with a path, 0 for "cancelled".
int hookedFileAnswer(PopupHook& hook, const char* title, std::string* path) {
    const std::optional<std::string> answer = hook.fileAnswer(title != nullptr ? title : "");
    if (!answer) return 0;
    *path = *answer;
    return path->empty() ? 0 : 1;
}

QString fromUtf8(const char* text) { return QString::fromUtf8(text != nullptr ? text : ""); }

// Gives the keyboard back to the panel a pop-up was over once it is gone: without a window manager
// to do so, no window would have it.
void giveKeyboardBack(QWidget* panel) {
    if (panel != nullptr && panel->isVisible()) panel->activateWindow();
}

// A message box over the panel the operator works in. It has no parent: a dimmed panel would grey
// out a box that belongs to it.
class PopupBox final : public QMessageBox {
public:
    PopupBox(const QString& title, const QString& text)
        : QMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::Ok), over_(sfpui::panelForPopups()) {}
    ~PopupBox() override { giveKeyboardBack(over_); }

protected:
    // The box has its final size only here, before it reaches the screen.
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        if (!over_.isNull()) sfpui::placeOver(this, over_);
    }

private:
    QPointer<QWidget> over_;
};

// A file dialog over the panel the operator works in, which has the keyboard again afterwards.
class FileDialog final : public QFileDialog {
public:
    FileDialog(const QString& title, const QString& directory)
        : QFileDialog(nullptr, title, directory), over_(sfpui::panelForPopups()) {
        if (!over_.isNull()) sfpui::placeOver(this, over_);
    }
    ~FileDialog() override { giveKeyboardBack(over_); }

private:
    QPointer<QWidget> over_;
};

}  // namespace

extern "C" int MessagePopup(const char* title, const char* message) {
    if (PopupObserver observer = popupObserver();
        observer != nullptr &&
        observer(title != nullptr ? title : "", message != nullptr ? message : "") == 0)
        return 0;
    if (PopupHook* hook = popupHook()) {
        hook->message(title != nullptr ? title : "", message != nullptr ? message : "");
        return 0;
    }
    if (qApp == nullptr) {
        std::fprintf(stderr, "%s: %s\n", title != nullptr ? title : "", message != nullptr ? message : "");
        return 0;
    }
    PopupBox box(fromUtf8(title), fromUtf8(message));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return 0;
}

int FileSelectPopup(const char* directory, const char* filePattern, const char* typeList, const char* title,
                    const char* buttonLabel, int allowCancel, std::string* path) {
    if (PopupHook* hook = popupHook()) return hookedFileAnswer(*hook, title, path);
    if (qApp == nullptr) return 0;
    FileDialog dialog(fromUtf8(title), fromUtf8(directory));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(fileDialogFilters(filePattern, typeList));
    dialog.setLabelText(QFileDialog::Accept, fromUtf8(buttonLabel));
    dialog.setWindowModality(Qt::ApplicationModal);
    while (true) {
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            *path = dialog.selectedFiles().first().toStdString();
            return 1;
        }
        if (allowCancel != 0) return 0;
    }
}

int FileSavePopup(const char* directory, const char* defaultName, const char* filePattern, const char* title,
                  std::string* path) {
    if (PopupHook* hook = popupHook()) return hookedFileAnswer(*hook, title, path);
    if (qApp == nullptr) return 0;
    FileDialog dialog(fromUtf8(title), fromUtf8(directory));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(fileDialogFilters(filePattern, ""));
    dialog.selectFile(fromUtf8(defaultName));
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return 0;
    *path = dialog.selectedFiles().first().toStdString();
    return 1;
}

void SetPopupHook(PopupHook* hook) { popupHook() = hook; }

void SetPopupObserver(PopupObserver observer) { popupObserver() = observer; }
