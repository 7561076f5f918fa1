/*
 * A window that lists the error log, one line per entry, with the chosen entry shown in full in a
 * detail box. It opens from the main menu or the error indicator, and a second open only brings it
 * to the front. While it is open, fillList is the log's listener, so each new entry rebuilds the
 * list and chooses the newest entry. Closing clears the listener before the panel is discarded and
 * resets the stored handle to 0, which errorLogPanel also reports for a handle that is no longer
 * loaded.
 */
#include "error_log_panel.h"

#include <algorithm>
#include <string>

#include "dialog_lifecycle.h"
#include "error_log.h"
#include "front_panel_state.h"
#include "user_interface.h"

namespace el = error_log_layout;

namespace {

// Handle of the open window; 0 when none has been loaded since the last close.
int logPanel = 0;

// Columns of a list entry: time, operation, message on one line.
std::string entryLabel(const ErrorLogEntry& entry) {
    // A list item holds one line, so a message that spans several lines is flattened with its
    // newlines turned into spaces.
    std::string message = entry.message;
    std::replace(message.begin(), message.end(), '\n', ' ');
    return entry.time + "\033p170l" + entry.operation + "\033p450l" + message;
}

void showChosenEntry() {
    int index = -1;
    GetCtrlIndex(logPanel, el::kList, &index);
    const auto& entries = errorLog();
    // An index of -1 (nothing chosen, as after fillList on an empty log) or one past the end
    // empties the detail box instead of reading outside the deque.
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) {
        ResetTextBox(logPanel, el::kDetail, "");
        return;
    }
    const ErrorLogEntry& entry = entries[static_cast<std::size_t>(index)];
    const std::string detail =
        entry.time + "\n" + (entry.operation.empty() ? "-" : entry.operation) + "\n" + entry.message;
    ResetTextBox(logPanel, el::kDetail, detail.c_str());
}

// The list anew from the log, the newest entry chosen.
void fillList() {
    // The listener can fire after the window is gone; without this check the list calls would go
    // to a panel that is not loaded.
    if (errorLogPanel() == 0) return;
    ClearListCtrl(logPanel, el::kList);
    int index = 0;
    for (const ErrorLogEntry& entry : errorLog()) {
        InsertListItem(logPanel, el::kList, -1, entryLabel(entry).c_str(), index);
        ++index;
    }
    // Chooses the last item; for an empty log index stays 0, so this passes -1 and showChosenEntry
    // clears the detail.
    SetCtrlIndex(logPanel, el::kList, index - 1);
    showChosenEntry();
}

void openLog() {
    if (errorLogPanel() != 0) {
        SetActivePanel(logPanel);
        return;
    }
    // A negative result means the form did not load; the handle and the listener stay as they
    // were.
    const int panel = loadDialog(el::kForm, el::kCloseButton, "Error loading the Error Log Panel");
    if (panel < 0) return;
    logPanel = panel;
    fillList();
    // The list is filled before the listener is set and before the panel is shown, so it is
    // complete on first display.
    SetErrorLogListener(fillList);
    DisplayPanel(panel);
    SetActiveCtrl(panel, el::kList);
}

}  // namespace

void mnuErrorLog(int, const char*, int) { openLog(); }

int ErrorIndicatorClick(int, const char*, int event, int, int*) {
    if (event == UI_EVENT_LEFT_CLICK) openLog();
    return 0;
}

int ErrorLogSelect(int, const char*, int event, int, int*) {
    if (event == UI_EVENT_VAL_CHANGED || event == UI_EVENT_COMMIT) showChosenEntry();
    return 0;
}

int ErrorLogClear(int, const char*, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    ClearErrorLog();
    fillList();
    return 0;
}

int ErrorLogClose(int panel, const char*, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    // Cleared first so that no entry logged from here on refills a panel that is being discarded.
    SetErrorLogListener(nullptr);
    // The log stands beside the main panel without dimming it: there is nothing to give back.
    DiscardPanel(panel);
    logPanel = 0;
    return 0;
}

int errorLogPanel() { return IsPanelLoaded(logPanel) == 1 ? logPanel : 0; }
