/*
 * Records the layer's pop-ups instead of showing them, by installing one function-local
 * PopupCapture as the pop-up hook while capture is on. A message is recorded with the titles of
 * the visible top-level windows. A file dialog is recorded and answered from a first-in, first-out
 * queue of paths. Turning capture off keeps the records and the queue, and only
 * ClearCapturedPopups empties them.
 */
#include <QApplication>
#include <QWidget>
#include <deque>

#include "popup_hook.h"
#include "ui_popup_capture.h"

namespace {

class PopupCapture final : public PopupHook {
public:
    void message(const std::string& title, const std::string& text) override {
        std::vector<std::string> shown;
        for (const QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible()) shown.push_back(window->windowTitle().toStdString());
        popups.push_back({title, text, shown});
    }

    std::optional<std::string> fileAnswer(const std::string& title) override {
        // File dialogs are recorded with fixed text and no window list.
        popups.push_back({title, "file selection", {}});
        // With nothing queued, the dialog answers as cancelled.
        if (fileSelections.empty()) return std::nullopt;
        std::string path = fileSelections.front();
        fileSelections.pop_front();
        return path;
    }

    std::vector<CapturedPopup> popups;
    std::deque<std::string> fileSelections;
};

PopupCapture& capture() {
    // This is built on first use and lives until the program exits, so records survive
    // SetPopupCapture(false).
    static PopupCapture state;
    return state;
}

}  // namespace

void SetPopupCapture(bool on) { SetPopupHook(on ? &capture() : nullptr); }

// The records are returned by value, so later pop-ups do not change a list the caller already
// holds.
std::vector<CapturedPopup> CapturedPopups() { return capture().popups; }

void ClearCapturedPopups() {
    capture().popups.clear();
    capture().fileSelections.clear();
}

void QueueFileSelection(const std::string& path) { capture().fileSelections.push_back(path); }
